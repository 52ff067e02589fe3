// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdlib>

#include "codec/hex_text.h"
#include "listing_cases.h"

namespace jrv::test {

// Turns readable fixtures into the byte vectors and listing texts that the analyser tests compare.
Bytes Hex(std::string_view text) {
    Bytes bytes;
    if (!HexTextToBytes(text, bytes)) {
        ADD_FAILURE() << "bad fixture hex: " << text;
        // A recorded failure alone would let the caller go on with a wrong packet, and tables are
        // also built outside test bodies, so the run stops here.
        std::abort();
    }
    return bytes;
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes bytes;
    for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

std::string JoinLines(std::span<const std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace jrv::test
