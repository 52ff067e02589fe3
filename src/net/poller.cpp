// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "net/poller.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace jrv {

static_assert(NET_READABLE == EPOLLIN && NET_WRITABLE == EPOLLOUT && NET_ERROR == EPOLLERR && NET_HANGUP == EPOLLHUP &&
              NET_PEER_CLOSED == EPOLLRDHUP);
static_assert(sizeof(Readiness) == sizeof(epoll_event) && offsetof(Readiness, tag) == offsetof(epoll_event, data));

CPoller::CPoller() : set_(epoll_create1(EPOLL_CLOEXEC)), wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!IsOpen()) {
        openError_ = errno;
        return;
    }
    epoll_event wanted{};
    wanted.events = EPOLLIN | EPOLLET;
    wanted.data.u64 = WAKE_TAG;
    if (epoll_ctl(set_.Get(), EPOLL_CTL_ADD, wake_.Get(), &wanted) != 0) {
        openError_ = errno;
        wake_.Close();
    }
}

bool CPoller::Watch(int descriptor, uint64_t tag, uint32_t events) {
    epoll_event wanted{};
    wanted.events = events;
    wanted.data.u64 = tag;
    return epoll_ctl(set_.Get(), EPOLL_CTL_ADD, descriptor, &wanted) == 0;
}

bool CPoller::Change(int descriptor, uint64_t tag, uint32_t events) {
    epoll_event wanted{};
    wanted.events = events;
    wanted.data.u64 = tag;
    return epoll_ctl(set_.Get(), EPOLL_CTL_MOD, descriptor, &wanted) == 0;
}

void CPoller::Unwatch(int descriptor) { epoll_ctl(set_.Get(), EPOLL_CTL_DEL, descriptor, nullptr); }

int CPoller::Wait(std::span<Readiness> ready, int timeoutMs) {
    const int count =
        epoll_wait(set_.Get(), reinterpret_cast<epoll_event*>(ready.data()), static_cast<int>(ready.size()), timeoutMs);
    // Whatever woke it, a waker from here on must ring again. An exchange, so
    // a waker's flags set before its ring are seen by the pass that follows.
    woken_.exchange(false, std::memory_order_acq_rel);
    return count < 0 ? 0 : count;
}

void CPoller::Wake() {
    if (woken_.exchange(true, std::memory_order_acq_rel)) return;  // a wake is on its way already
    WakeNow();
}

void CPoller::WakeNow() {
    woken_.store(true);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_.Get(), &one, sizeof one);
}

}  // namespace jrv
