// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The IP and TCP header sizes and numbers that reading and making frames share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jrv {

constexpr uint8_t PROTOCOL_TCP = 6;
constexpr size_t IPV4_MIN_HEADER = 20;  // without options
constexpr size_t IPV6_HEADER = 40;      // the fixed header
constexpr size_t TCP_MIN_HEADER = 20;   // without options

}  // namespace jrv
