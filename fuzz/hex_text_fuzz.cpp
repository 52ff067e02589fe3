// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// HexTextToBytes on any text; what it accepts renders back to the same bytes.
#include <string_view>
#include <vector>

#include "codec/hex_text.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> bytes;
    if (jrv::HexTextToBytes(text, bytes)) {
        FUZZ_CHECK(bytes.size() <= size / 2);
        std::vector<uint8_t> again;
        FUZZ_CHECK(jrv::HexTextToBytes(jrv::BytesToHexText(bytes), again));
        FUZZ_CHECK(again == bytes);
    } else {
        FUZZ_CHECK(bytes.empty());
    }
    // The input as packet bytes must survive the round trip too.
    const std::span<const uint8_t> raw(data, size);
    std::vector<uint8_t> back;
    FUZZ_CHECK(jrv::HexTextToBytes(jrv::BytesToHexText(raw), back));
    FUZZ_CHECK(std::equal(back.begin(), back.end(), raw.begin(), raw.end()));
    return 0;
}
