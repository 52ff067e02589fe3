// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A device for the tests: a plain blocking TCP client on 127.0.0.1 whose
// reads give up at a time limit, so a missing answer fails a test instead of
// hanging it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace jrv::test {

// How every device of the program waits until its socket has bytes or its
// end: true when it has, false at the limit. poll by default; a program whose
// server answers on its own event loop sets one that runs the loop meanwhile.
using ReadableWait = std::function<bool(int fd, std::chrono::milliseconds limit)>;
void SetReadableWait(ReadableWait wait);

// Socket sizes set before the connect; 0 keeps the system's.
struct LinkSizes {
    int receiveBuffer = 0;
    int maxSegment = 0;
};

class TestDevice {
public:
    // A safety net only: a test waits for what it expects, never this long.
    static constexpr std::chrono::milliseconds READ_LIMIT{10000};

    TestDevice() = default;
    // Connects at once; Connected() tells whether it worked.
    explicit TestDevice(int port, LinkSizes sizes = {}) { Connect(port, sizes); }
    ~TestDevice();
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

    bool Connect(int port, LinkSizes sizes = {});
    bool Connected() const { return connected_; }
    // False when the connection took fewer bytes (it was closed).
    bool Send(std::span<const uint8_t> bytes);
    // Exactly n bytes, or fewer when the limit or the end came first.
    std::vector<uint8_t> Read(size_t n, std::chrono::milliseconds limit = READ_LIMIT);
    // Every byte until the server closed the connection; nothing when the end
    // did not come within the limit.
    std::optional<std::vector<uint8_t>> ReadToEnd();
    // True when the server closed the connection; what came before is dropped.
    bool WaitClosed() { return ReadToEnd().has_value(); }
    uint16_t LocalPort() const;
    // "127.0.0.1:<local port>", as the server's log shows the device.
    std::string Where() const;
    void Close();
    int Descriptor() const { return fd_; }

private:
    bool WaitReadable(std::chrono::steady_clock::time_point deadline) const;

    int fd_ = -1;
    bool connected_ = false;
};

}  // namespace jrv::test
