/*
 * Implements the test client over one descriptor, which Connect opens and Close sets back to -1.
 * Read, WaitClosed and Quiet poll before they receive, so a silent server costs a time-out and not
 * a hang. The descriptor count at the end lets tests compare before and after to find leaks.
 */
#include "test_device.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace jrv::test {

namespace {
// Applies to each poll, so a Read whose bytes trickle in may take longer in all.
constexpr int READ_TIMEOUT_MS = 5000;
constexpr int QUIET_MS = 100;
}  // namespace

TestDevice::~TestDevice() { Close(); }

bool TestDevice::Connect(int port) {
    Close();
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool TestDevice::Send(std::span<const uint8_t> bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a send into a closed connection into an error; otherwise SIGPIPE
        // would end the test process.
        const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::vector<uint8_t> TestDevice::Read(size_t n) {
    std::vector<uint8_t> bytes;
    while (bytes.size() < n) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, READ_TIMEOUT_MS) <= 0) break;
        uint8_t chunk[4096];
        // Takes no more than is still wanted, so later bytes stay for the next Read.
        const ssize_t got = recv(fd_, chunk, std::min(sizeof chunk, n - bytes.size()), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

bool TestDevice::WaitClosed() {
    for (;;) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, READ_TIMEOUT_MS) <= 0) return false;
        uint8_t chunk[4096];
        const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        // A reset counts as closed, just like an orderly end.
        if (got <= 0) return true;
    }
}

bool TestDevice::Quiet() {
    pollfd ready{fd_, POLLIN, 0};
    // A closed connection also polls as readable, so it is not quiet.
    return poll(&ready, 1, QUIET_MS) == 0;
}

uint16_t TestDevice::LocalPort() const {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    return ntohs(address.sin_port);
}

void TestDevice::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

int CountOpenDescriptors() {
    DIR* directory = opendir("/proc/self/fd");
    if (directory == nullptr) return -1;
    int count = 0;
    while (readdir(directory) != nullptr) ++count;
    closedir(directory);
    return count - 3;  // ".", ".." and the directory's own descriptor
}

}  // namespace jrv::test
