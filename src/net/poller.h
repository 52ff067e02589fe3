// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CPoller: one thread's readiness set, level-triggered, and its wake-up.
// A busy thread asks the kernel once for every ready descriptor, then spends
// one receive per ready one: no re-arming and no empty speculative read.
//
// Each watched descriptor carries a tag that comes back with its readiness;
// tag WAKE_TAG (0, a null pointer) is the wake-up's own, so a tag is a
// non-null pointer or a number from 1.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "net/descriptor.h"

namespace jrv {

// What a descriptor is watched for and what it was found ready for.
constexpr uint32_t NET_READABLE = 0x001;
constexpr uint32_t NET_WRITABLE = 0x004;
constexpr uint32_t NET_ERROR = 0x008;
constexpr uint32_t NET_HANGUP = 0x010;       // both ways
constexpr uint32_t NET_PEER_CLOSED = 0x2000;  // the peer's half: watched with reading
constexpr uint64_t WAKE_TAG = 0;

// One readiness, laid out as the system's own so a wait copies nothing.
struct
#if defined(__x86_64__)
    __attribute__((packed))
#endif
    Readiness {
    uint32_t events;
    uint64_t tag;
    void* Pointer() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(tag)); }
};

inline uint64_t TagOf(const void* pointer) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)); }

class CPoller {
public:
    // IsOpen() tells whether the set and its wake-up could be made.
    CPoller();
    CPoller(const CPoller&) = delete;
    CPoller& operator=(const CPoller&) = delete;

    bool IsOpen() const { return set_.IsOpen() && wake_.IsOpen(); }
    int OpenError() const { return openError_; }  // why it is not open
    bool Watch(int descriptor, uint64_t tag, uint32_t events);
    bool Change(int descriptor, uint64_t tag, uint32_t events);
    void Unwatch(int descriptor);
    // Readinesses into `ready`, waiting at most timeoutMs (-1: no end); 0 when
    // a signal broke the wait. A wake-up comes back with WAKE_TAG.
    int Wait(std::span<Readiness> ready, int timeoutMs);
    // Any thread: the wait in hand, or the next, returns. A wake already on
    // its way makes this one free.
    void Wake();
    // The same, whatever is on its way: for a stop.
    void WakeNow();

private:
    CDescriptor set_;
    // Edge-triggered and never read: each write is one edge, so a wake costs
    // the waker one call and the waiting thread none.
    CDescriptor wake_;
    int openError_ = 0;
    // Written by the wakers: on a line of its own, so the waiting thread's
    // reads of the set never miss for it.
    alignas(64) std::atomic<bool> woken_{false};
};

}  // namespace jrv
