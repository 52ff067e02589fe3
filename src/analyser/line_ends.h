// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Plain text output ends its lines with LF; the listing is made with CR LF.
#pragma once

#include <functional>
#include <string_view>

namespace jrv {

// Passes text on with each CR LF turned into LF, also when a CR and its LF
// come in different pieces. With keepCrLf the text passes unchanged.
class LineEndWriter {
public:
    using Sink = std::function<void(std::string_view)>;
    LineEndWriter(bool keepCrLf, Sink sink) : keepCrLf_(keepCrLf), sink_(std::move(sink)) {}
    ~LineEndWriter() { Finish(); }
    LineEndWriter(const LineEndWriter&) = delete;
    LineEndWriter& operator=(const LineEndWriter&) = delete;

    void Write(std::string_view text);
    // Passes on a CR still held back; Write may follow.
    void Finish();

private:
    const bool keepCrLf_;
    const Sink sink_;
    bool heldCr_ = false;
};

}  // namespace jrv
