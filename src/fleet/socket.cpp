#include "fleet/socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace jrv {

namespace {

bool Passing(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

bool CFleetSocket::Connect(const sockaddr* address, socklen_t length, bool& connected) {
    Close();
    connected = false;
    fd_ = ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    if (::connect(fd_, address, length) == 0) {
        connected = true;
        return true;
    }
    return errno == EINPROGRESS;
}

bool CFleetSocket::Connected() const {
    int error = 0;
    socklen_t length = sizeof error;
    return getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

void CFleetSocket::SetNoDelay() {
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

long long CFleetSocket::Send(std::span<const uint8_t> bytes) {
    const ssize_t count = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (count >= 0) return count;
    return Passing(errno) ? SOCKET_WOULD_BLOCK : SOCKET_FAILED;
}

long long CFleetSocket::Receive(std::span<uint8_t> into) {
    const ssize_t count = ::recv(fd_, into.data(), into.size(), 0);
    if (count >= 0) return count;
    return Passing(errno) ? SOCKET_WOULD_BLOCK : SOCKET_FAILED;
}

void CFleetSocket::Close() {
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);  // which also ends its watch in the epoll
    fd_ = -1;
}

CFleetPoller::CFleetPoller()
    : epoll_(epoll_create1(EPOLL_CLOEXEC)), wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (IsOpen()) Watch(wake_, nullptr, EPOLLIN);
}

CFleetPoller::~CFleetPoller() {
    if (wake_ >= 0) ::close(wake_);
    if (epoll_ >= 0) ::close(epoll_);
}

bool CFleetPoller::Watch(int fd, void* tag, uint32_t events) {
    epoll_event wanted{};
    wanted.events = events;
    wanted.data.ptr = tag;
    return epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &wanted) == 0;
}

bool CFleetPoller::Change(int fd, void* tag, uint32_t events) {
    epoll_event wanted{};
    wanted.events = events;
    wanted.data.ptr = tag;
    return epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &wanted) == 0;
}

int CFleetPoller::Wait(std::span<epoll_event> ready, int timeoutMs) {
    const int count = epoll_wait(epoll_, ready.data(), static_cast<int>(ready.size()), timeoutMs);
    if (count < 0) return 0;  // a signal came: the caller looks at its clock and waits again
    for (int i = 0; i < count; ++i) {
        if (ready[static_cast<size_t>(i)].data.ptr != nullptr) continue;
        uint64_t rings = 0;
        [[maybe_unused]] const ssize_t taken = ::read(wake_, &rings, sizeof rings);
    }
    return count;
}

void CFleetPoller::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
}

}  // namespace jrv
