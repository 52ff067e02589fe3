// The plain non-blocking sockets and the level-triggered epoll of a fleet
// thread. A busy thread asks the kernel once for every ready device, then
// spends one receive per ready device and one send per request: no empty
// receive after each answer and no re-arming, as a reactor with edge-triggered
// speculative reads would cost.
#pragma once

#include <sys/epoll.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace jrv {

// What a send or a receive came to.
constexpr long long SOCKET_WOULD_BLOCK = -1;
constexpr long long SOCKET_FAILED = -2;

class CFleetSocket {
public:
    CFleetSocket() = default;
    CFleetSocket(const CFleetSocket&) = delete;
    CFleetSocket& operator=(const CFleetSocket&) = delete;
    ~CFleetSocket() { Close(); }

    int Handle() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

    // Starts connecting: false when that failed at once. `connected` is set when
    // the connection stands already, else readiness to write tells the end.
    bool Connect(const sockaddr* address, socklen_t length, bool& connected);
    // After readiness to write: the connection stands.
    bool Connected() const;
    void SetNoDelay();
    // Bytes sent or received (0 received: the peer closed), or one of the above.
    long long Send(std::span<const uint8_t> bytes);
    long long Receive(std::span<uint8_t> into);
    void Close();

private:
    int fd_ = -1;
};

// A thread's epoll and its wake-up, which another thread may ring.
class CFleetPoller {
public:
    CFleetPoller();
    CFleetPoller(const CFleetPoller&) = delete;
    CFleetPoller& operator=(const CFleetPoller&) = delete;
    ~CFleetPoller();

    bool IsOpen() const { return epoll_ >= 0 && wake_ >= 0; }
    // events: EPOLLIN, EPOLLOUT or both; `tag` comes back with each readiness.
    bool Watch(int fd, void* tag, uint32_t events);
    bool Change(int fd, void* tag, uint32_t events);
    // Readinesses into `ready`, waiting at most timeoutMs (-1: no end). A ring
    // of the wake-up comes back as a readiness with a null tag, and is taken.
    int Wait(std::span<epoll_event> ready, int timeoutMs);
    void Wake();

private:
    int epoll_ = -1;
    int wake_ = -1;
};

}  // namespace jrv
