// A device for the tests: a plain blocking TCP client on 127.0.0.1 whose
// reads give up after a time-out, so a missing answer fails a test instead of
// hanging it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace jrv::test {

class TestDevice {
public:
    TestDevice() = default;
    ~TestDevice();
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

    bool Connect(int port);
    bool Send(std::span<const uint8_t> bytes);
    // Exactly n bytes, or fewer when the time-out or the end came first.
    std::vector<uint8_t> Read(size_t n);
    // True when the server closed the connection; bytes that came before
    // the end are dropped.
    bool WaitClosed();
    // True when nothing arrives within a short while (a negative check).
    bool Quiet();
    uint16_t LocalPort() const;
    void Close();
    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
};

// The process's open descriptors.
int CountOpenDescriptors();

}  // namespace jrv::test
