// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "analyser/line_ends.h"

namespace jrv {

void LineEndWriter::Write(std::string_view text) {
    if (keepCrLf_) {
        sink_(text);
        return;
    }
    if (text.empty()) return;
    if (heldCr_) {
        heldCr_ = false;
        if (text.front() != '\n') sink_("\r");
    }
    size_t start = 0;
    for (size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', cr + 1)) {
        if (cr + 1 == text.size()) {
            sink_(text.substr(start, cr - start));
            heldCr_ = true;
            return;
        }
        if (text[cr + 1] != '\n') continue;
        sink_(text.substr(start, cr - start));
        start = cr + 1;
    }
    sink_(text.substr(start));
}

void LineEndWriter::Finish() {
    if (!heldCr_) return;
    heldCr_ = false;
    sink_("\r");
}

}  // namespace jrv
