// Real TCP peers on 127.0.0.1 for the page tests: a cloud server for the
// debugger and a device for the simulated server. Their waits keep the Qt
// event loop running, since the pages answer on the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace jrv {

using Bytes = std::vector<uint8_t>;

// The bytes of a connect request with an API key, as a device under test sends it.
Bytes ConnectRequest(std::string_view deviceId);

// Listens on a port the system chooses, accepts one connection on its own
// thread, collects what comes and, once `replyAfter` bytes have come, sends
// `reply` once.
class CTestCloudServer {
public:
    CTestCloudServer(size_t replyAfter, Bytes reply);
    ~CTestCloudServer();

    int Port() const { return port_; }
    Bytes Received() const;
    bool Accepted() const { return accepted_; }

private:
    void Serve();

    int listener_ = -1;
    int port_ = 0;
    size_t replyAfter_;
    Bytes reply_;
    std::atomic<bool> accepted_{false};
    std::atomic<bool> stopping_{false};
    mutable std::mutex lock_;
    Bytes received_;
    std::thread thread_;
};

// A port on 127.0.0.1 whose listen queue is full: a connect to it is never answered.
class CSilentPort {
public:
    CSilentPort();
    ~CSilentPort();
    int Port() const { return port_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
};

// A device connected to 127.0.0.1:port.
class CTestDevice {
public:
    explicit CTestDevice(int port);
    ~CTestDevice();

    bool IsConnected() const { return socket_ >= 0; }
    void Send(const Bytes& bytes);
    // Collects until `count` bytes have come (running the event loop meanwhile); false at the deadline.
    bool ReceiveAtLeast(size_t count, Bytes& into, int deadlineMs = 10000);
    // True once the server closed the connection (running the event loop meanwhile).
    bool WaitForClose(int deadlineMs = 10000);
    void Close();

private:
    // Runs the event loop until `onReadable`, called whenever bytes or the close came, says done.
    bool WaitForSocket(const std::function<bool()>& onReadable, int deadlineMs);

    int socket_ = -1;
};

}  // namespace jrv
