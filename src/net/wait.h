// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Waits of a thread that has no event loop of its own (a command's main
// thread): on a few descriptors at once, for its stop signals, and for a
// flag another thread raises.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "net/descriptor.h"

namespace jrv {

constexpr int16_t WAIT_READABLE = 0x001;
constexpr int16_t WAIT_WRITABLE = 0x004;
constexpr int16_t WAIT_ERROR = 0x008;    // reported whatever was asked for
constexpr int16_t WAIT_HANGUP = 0x010;
constexpr int16_t WAIT_INVALID = 0x020;  // the descriptor is not open

// One descriptor of a wait; a negative one is passed over.
struct WaitItem {
    int descriptor = NO_DESCRIPTOR;
    int16_t wanted = 0;
    int16_t found = 0;
};

// Until one of the items is ready or timeoutMs has passed (-1: no end). The
// number of ready items, 0 at the time-out, -1 when the wait failed (errno
// tells why; EINTR: a signal broke it).
int WaitForAny(std::span<WaitItem> items, int timeoutMs);

// The given signals, blocked on the calling thread (and so on every thread it
// starts afterwards), as a descriptor that is readable once one came. With
// `restore`, the end takes whatever of them is still pending and unblocks
// them again (for a run inside a longer process); without, they stay blocked
// to the end of the process, so a late one cannot end it.
class CSignalDescriptor {
public:
    explicit CSignalDescriptor(std::initializer_list<int> signals, bool restore = false);
    ~CSignalDescriptor();
    CSignalDescriptor(const CSignalDescriptor&) = delete;
    CSignalDescriptor& operator=(const CSignalDescriptor&) = delete;
    int Get() const { return descriptor_.Get(); }

private:
    CDescriptor descriptor_;
    bool restore_;
    alignas(8) std::array<unsigned char, 128> taken_{};  // the set, and the mask before it
    alignas(8) std::array<unsigned char, 128> before_{};
};

// A descriptor that becomes readable, for good, once Raise is called.
class CRaisedFlag {
public:
    CRaisedFlag();
    int Get() const { return descriptor_.Get(); }
    // Any thread.
    void Raise();

private:
    CDescriptor descriptor_;
};

}  // namespace jrv
