// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Byte-size options such as --max-packet: a count of bytes, or one with a
// binary suffix (K, M, G: 1024, 1024², 1024³; KiB, MiB, GiB alike).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace CLI {
class Option;
class App;
}  // namespace CLI

namespace jrv {

// False for anything but digits with an optional suffix, or above `largest`.
bool ParseByteSize(std::string_view text, uint64_t largest, uint64_t& bytes);

// Adds the option to the command; its value lands in bytes (which must outlive
// the parse), a text that does not parse, or gives less than smallest, is a
// wrong command line.
CLI::Option* AddByteSizeOption(CLI::App& command, const std::string& name, uint64_t& bytes, uint64_t largest,
                               const std::string& description, uint64_t smallest = 0);

}  // namespace jrv
