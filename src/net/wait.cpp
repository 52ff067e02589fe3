// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "net/wait.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>

namespace jrv {

// Lets a thread wait in poll on several descriptors, and turns signals or another thread's flag
// into descriptors it can wait on. Both classes give theirs through Get, to go into the items of
// WaitForAny. The asserts tie the header's own types and constants to the system's, which the
// casts below rely on.
static_assert(WAIT_READABLE == POLLIN && WAIT_WRITABLE == POLLOUT && WAIT_ERROR == POLLERR && WAIT_HANGUP == POLLHUP &&
              WAIT_INVALID == POLLNVAL);
static_assert(sizeof(WaitItem) == sizeof(pollfd) && offsetof(WaitItem, found) == offsetof(pollfd, revents));

int WaitForAny(std::span<WaitItem> items, int timeoutMs) {
    return poll(reinterpret_cast<pollfd*>(items.data()), items.size(), timeoutMs);
}

// The header keeps both masks as raw bytes; a larger sigset_t would be written past their end.
static_assert(sizeof(sigset_t) <= 128 && alignof(sigset_t) <= 8);

CSignalDescriptor::CSignalDescriptor(std::initializer_list<int> signals, bool restore) : restore_(restore) {
    auto& set = *reinterpret_cast<sigset_t*>(taken_.data());
    sigemptyset(&set);
    for (const int number : signals) sigaddset(&set, number);
    // Blocking is needed for signalfd: an unblocked signal would still take its usual action.
    pthread_sigmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(before_.data()));
    descriptor_.Reset(signalfd(-1, &set, SFD_CLOEXEC));
}

CSignalDescriptor::~CSignalDescriptor() {
    descriptor_.Close();
    if (!restore_) return;
    const auto& set = *reinterpret_cast<const sigset_t*>(taken_.data());
    const timespec now{};
    // A zero time-out takes only what is already pending. This comes before the old mask returns,
    // since unblocking would deliver those signals.
    while (sigtimedwait(&set, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(before_.data()), nullptr);
}

CRaisedFlag::CRaisedFlag() : descriptor_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void CRaisedFlag::Raise() {
    // An eventfd takes eight-byte writes and adds them to its counter; above zero it is readable.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(descriptor_.Get(), &one, sizeof one);
}

}  // namespace jrv
