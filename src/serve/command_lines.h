// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// serve's standard input cut into command lines, in linear time however
// long a line gets.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace jrv {

// No command comes near this; a longer line is refused and skipped whole.
constexpr size_t MAX_COMMAND_LINE = size_t{64} << 10;

class CommandLineReader {
public:
    // A line without its LF; false stops the reading (quit).
    using LineHandler = std::function<bool(std::string_view line)>;
    // Told once per line that passed MAX_COMMAND_LINE.
    using TooLongHandler = std::function<void()>;

    CommandLineReader(LineHandler onLine, TooLongHandler onTooLong)
        : onLine_(std::move(onLine)), onTooLong_(std::move(onTooLong)) {}

    // Takes the next bytes read; false once a handler said stop.
    bool Feed(std::string_view bytes);
    // The input ended: a last line without LF is dropped, as before.
    void Reset();

private:
    const LineHandler onLine_;
    const TooLongHandler onTooLong_;
    std::string pending_;  // the current line's bytes so far, never past the limit
    bool skipping_ = false;
};

}  // namespace jrv
