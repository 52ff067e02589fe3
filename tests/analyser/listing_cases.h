// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Packets with their expected listings, shared by the full and the device-side tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace jrv::test {

using Bytes = std::vector<uint8_t>;

// The bytes of a hex text such as "C0 00"; a fixture error aborts the test.
Bytes Hex(std::string_view text);

// The bytes of a text, as a string field's content.
Bytes Text(std::string_view text);

Bytes Cat(std::initializer_list<Bytes> parts);

// Lines joined, each with its CR LF.
std::string JoinLines(std::span<const std::string> lines);

struct ListingCase {
    std::string name;
    Bytes packet;
    std::vector<std::string> lines;  // without their CR LF
    bool faulty;                     // the listing reports a fault
};

// Every example listing and the edge cases of the listing forms, all message types.
const std::vector<ListingCase>& ListingExamples();

}  // namespace jrv::test
