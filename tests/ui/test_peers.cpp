/*
 * Blocking POSIX sockets on the loopback address play the far end of a page's connection. The
 * cloud server works on its own thread: its loop appends what it receives to a buffer under a lock
 * and answers once past a byte count, while the test reads copies of that buffer. The device lives
 * on the caller's thread, so its waits spin a nested Qt event loop and read without blocking. Both
 * sides bound their waits, by a stop flag polled every 10 ms or by a deadline.
 */
#include "test_peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>

#include "codec/device_builders.h"
#include "codec/packet_buffer.h"

namespace jrv {
namespace {

// Port 0 asks the system for a free port when bound; getsockname then tells which one it gave.
sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A hang-up or socket error also makes poll return above 0, so a close counts as readable; a
// timeout or a failed poll gives false.
bool Readable(int socket, int timeoutMs) {
    pollfd entry{socket, POLLIN, 0};
    return poll(&entry, 1, timeoutMs) > 0;
}

}  // namespace

Bytes ConnectRequest(std::string_view deviceId) {
    const PacketPtr packet = PacketConnectApiKey(deviceId, "key");
    const auto bytes = PacketBytes(*packet);
    return Bytes(bytes.begin(), bytes.end());
}

CSilentPort::CSilentPort() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 0);  // a backlog of 0 still admits one connection: the filler takes it
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    filler_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target = Loopback(port_);
    connect(filler_, reinterpret_cast<sockaddr*>(&target), sizeof target);
}

CSilentPort::~CSilentPort() {
    close(filler_);
    close(listener_);
}

CTestCloudServer::CTestCloudServer(size_t replyAfter, Bytes reply) : replyAfter_(replyAfter), reply_(std::move(reply)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, because Serve reads listener_ at once.
    thread_ = std::thread([this] { Serve(); });
}

CTestCloudServer::~CTestCloudServer() {
    stopping_ = true;
    // Joined before the listener closes, so Serve never polls a closed descriptor; the flag is
    // seen within about 10 ms.
    thread_.join();
    close(listener_);
}

Bytes CTestCloudServer::Received() const {
    std::lock_guard guard(lock_);
    return received_;
}

void CTestCloudServer::Serve() {
    int connection = -1;
    while (!stopping_ && connection < 0) {
        if (Readable(listener_, 10)) connection = accept(listener_, nullptr, nullptr);
    }
    // Stopped before anyone connected.
    if (connection < 0) return;
    accepted_ = true;
    bool replied = false;
    while (!stopping_) {
        if (!Readable(connection, 10)) continue;
        uint8_t chunk[4096];
        const ssize_t count = recv(connection, chunk, sizeof chunk, 0);
        // 0 means the client closed its side, a negative count an error; both end the collecting.
        if (count <= 0) break;
        size_t total = 0;
        {
            std::lock_guard guard(lock_);
            received_.insert(received_.end(), chunk, chunk + count);
            total = received_.size();
        }
        // The total runs over all chunks: with replyAfter_ 14, chunks of 10 and 6 bytes give 10,
        // then 16, and the reply goes out after the second. With 0 it still waits for the first
        // bytes.
        if (!replied && total >= replyAfter_) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
            // SIGPIPE that would end the test program.
            send(connection, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            replied = true;
        }
    }
    close(connection);
}

CTestDevice::CTestDevice(int port) {
    socket_ = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port);
    // The system completes the handshake from the listen queue, so this returns even though the
    // page's event loop is not running here. A refusal leaves socket_ at -1.
    if (connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) Close();
}

CTestDevice::~CTestDevice() { Close(); }

void CTestDevice::Close() {
    if (socket_ >= 0) close(socket_);
    // The -1 makes a second Close do nothing, as when the destructor follows an explicit call.
    socket_ = -1;
}

void CTestDevice::Send(const Bytes& bytes) { send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

bool CTestDevice::WaitForSocket(const std::function<bool()>& onReadable, int deadlineMs) {
    // The event loop runs (the page answers on it) and wakes when the socket has bytes.
    QEventLoop loop;
    QSocketNotifier notifier(static_cast<qintptr>(socket_), QSocketNotifier::Read);
    bool done = false;
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        if (onReadable()) {
            done = true;
            loop.quit();
        }
    });
    QTimer::singleShot(deadlineMs, &loop, &QEventLoop::quit);  // a safety net only
    // What has already arrived may be enough, and then the loop need not run. This must be checked
    // before exec, since a quit before the loop starts is lost.
    if (Readable(socket_, 0) && onReadable()) return true;
    loop.exec();
    return done;
}

bool CTestDevice::ReceiveAtLeast(size_t count, Bytes& into, int deadlineMs) {
    bool closed = false;
    const bool done = WaitForSocket(
        [&] {
            uint8_t chunk[4096];
            // MSG_DONTWAIT keeps a wake without data from blocking the UI thread.
            const ssize_t got = recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got == 0) closed = true;
            if (got > 0) into.insert(into.end(), chunk, chunk + got);
            // Bytes already in `into` count too: with 4 there and a count of 10, 6 more end the
            // wait. A close ends it early, but the method then returns false.
            return closed || into.size() >= count;
        },
        deadlineMs);
    return done && !closed;
}

bool CTestDevice::WaitForClose(int deadlineMs) {
    return WaitForSocket(
        [&] {
            uint8_t chunk[4096];
            const ssize_t got = recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
            // Pending bytes are read and thrown away, since the close shows as 0 only after them.
            // EAGAIN means nothing has come yet; other errors, such as a reset, count as closed.
            return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        },
        deadlineMs);
}

}  // namespace jrv
