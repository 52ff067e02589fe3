// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CheckFrame on any stream front: a whole packet is whole on its own, and
// cutting its last byte makes it incomplete.
#include <span>

#include "codec/frame.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const int result = jrv::CheckFrame(bytes);
    FUZZ_CHECK(result >= jrv::FRAME_MALFORMED);
    FUZZ_CHECK(result <= static_cast<int>(size));
    if (result > 0) {
        FUZZ_CHECK(result >= 2);
        FUZZ_CHECK(jrv::CheckFrame(bytes.first(static_cast<size_t>(result))) == result);
        FUZZ_CHECK(jrv::CheckFrame(bytes.first(static_cast<size_t>(result) - 1)) == jrv::FRAME_INCOMPLETE);
    }
    if (result == jrv::FRAME_MALFORMED) FUZZ_CHECK(size >= 5);
    return 0;
}
