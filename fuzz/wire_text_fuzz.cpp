// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Wire text decoding of any bytes gives valid UTF-8 up to the first zero byte;
// typed UTF-8 survives the GBK-compatible encoding unchanged, but for the few
// private-use characters that GB18030 cannot hold.
#include <string>
#include <string_view>

#include "codec/wire_text.h"
#include "fuzz_check.h"

namespace {

bool IsValidUtf8(std::string_view text) {
    // The same rule the UTF-8 wire encoding applies, re-derived from the decoded form.
    const std::string again = jrv::FromWireText(text, jrv::WireEncoding::UTF8);
    return again == text;
}

bool HasPrivateUse(std::string_view utf8) {
    // U+E000..U+F8FF: EE 80 80 .. EF A3 BF.
    for (size_t i = 0; i + 1 < utf8.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(utf8[i]), b1 = static_cast<unsigned char>(utf8[i + 1]);
        if (b0 == 0xEE || (b0 == 0xEF && b1 <= 0xA3)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (auto encoding : {jrv::WireEncoding::GBK, jrv::WireEncoding::UTF8}) {
        const std::string shown = jrv::FromWireText(bytes, encoding);
        FUZZ_CHECK(shown.find('\0') == std::string::npos);
        FUZZ_CHECK(IsValidUtf8(shown));
    }
    const std::string typed = jrv::FromWireText(bytes, jrv::WireEncoding::UTF8);
    const std::string wire = jrv::ToWireText(typed, jrv::WireEncoding::GBK);
    const std::string back = jrv::FromWireText(wire, jrv::WireEncoding::GBK);
    if (HasPrivateUse(typed)) {
        FUZZ_CHECK(IsValidUtf8(back));
    } else {
        FUZZ_CHECK(back == typed);
    }
    return 0;
}
