// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The start of the window's application, told in one line when it fails.
// Qt reports a display it cannot open in several lines of its own and then
// aborts; while the application is being made, its messages are held, and a
// fatal one ends the process with one line on standard error and status 1.
#pragma once

namespace jrv {

class CStartMessages {
public:
    CStartMessages();
    // The held messages go out as they would have, once the start went well.
    ~CStartMessages();
    CStartMessages(const CStartMessages&) = delete;
    CStartMessages& operator=(const CStartMessages&) = delete;
};

}  // namespace jrv
