// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Writes the capture the `read` benchmark reads: DEVICES devices on Ethernet,
// each connecting, then pinging and saving data in turn with the server's
// answers, until the file holds about MEGABYTES MB; then every connection
// closes. With `short`, each device instead connects, pings, saves once and
// closes, over and over on new ports: many short connections.
//   make_capture FILE [DEVICES] [MEGABYTES] [short]
#include <cjson/cJSON.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/pcap_writer.h"
#include "capture/tcp_frame.h"
#include "codec/device_builders.h"
#include "codec/server_builders.h"

namespace {

using namespace jrv;

constexpr int64_t START_MICROS = 1766318400000000;
constexpr int64_t FRAME_STEP_MICROS = 20;
constexpr uint16_t PORT = 876;

// The two directions of one connection. Each segment keeps its sender's addresses, ports and next
// sequence number between frames, which is what lets Send fill in the acknowledgement from the
// opposite segment.
struct Device {
    TcpSegment toCloud;
    TcpSegment toDevice;
};

class Writer {
public:
    explicit Writer(const std::string& path) {
        std::string error;
        if (!file_.Open(path, 1, error)) {
            std::fprintf(stderr, "make_capture: %s\n", error.c_str());
            std::exit(2);
        }
    }
    // One Ethernet frame from `from`, moving its sequence number on.
    void Send(TcpSegment& from, TcpSegment& to, uint8_t flags, std::span<const uint8_t> payload) {
        from.flags = flags;
        // Send has already moved the peer's seq past everything it sent, so that value is the next
        // byte expected from it. Frames must therefore be sent in the order they would cross the
        // wire.
        from.ack = to.seq;
        // The segment goes on viewing the caller's bytes after the return, but the next Send on it
        // replaces the view before a frame is built. A packet need only outlive its own call.
        from.payload = payload;
        BuildTcpFrame(from, ip_);
        frame_.assign({0x02, 0, 0, 0, 0, 1, 0x02, 0, 0, 0, 0, 2, 0x08, 0x00});
        frame_.insert(frame_.end(), ip_.begin(), ip_.end());
        // Ethernet's minimum without the checksum is 60 bytes. An empty segment with 20-byte IP
        // and TCP headers makes 14 + 40 = 54, so six zeros follow it.
        if (frame_.size() < 60) frame_.resize(60, 0);
        std::string error;
        if (!file_.WriteFrame(time_, frame_, error)) {
            std::fprintf(stderr, "make_capture: %s\n", error.c_str());
            std::exit(2);
        }
        // One clock serves all devices, so timestamps rise through the file in the order of the
        // calls.
        time_ += FRAME_STEP_MICROS;
        // Each pcap record has a 16-byte header before its frame; bytes_ starts at 24 for the file
        // header.
        bytes_ += frame_.size() + 16;
        // SYN and FIN each take up one sequence number although they carry no data: a SYN adds 1,
        // a 100-byte payload 100, a bare ACK nothing.
        from.seq += static_cast<uint32_t>(payload.size()) + ((flags & (TCP_SYN | TCP_FIN)) != 0 ? 1 : 0);
    }
    uint64_t Bytes() const { return bytes_; }

private:
    CPcapWriter file_;
    std::vector<uint8_t> ip_, frame_;
    int64_t time_ = START_MICROS;
    uint64_t bytes_ = 24;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_capture FILE [DEVICES] [MEGABYTES]\n");
        return 2;
    }
    const int devices = argc > 2 ? std::atoi(argv[2]) : 1000;
    // Decimal megabytes: the default 200 gives 200,000,000 bytes. With 0 the devices only connect
    // and close.
    const uint64_t target = (argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 200) * 1000000;
    Writer writer(argv[1]);

    // Recognised only as the fourth argument, so DEVICES and MEGABYTES must be given before it.
    const bool shortConnections = argc > 4 && std::string(argv[4]) == "short";
    IpAddress cloud;
    ParseIpAddress("10.1.0.1", cloud);
    std::vector<Device> fleet(static_cast<size_t>(devices));
    cJSON* document = cJSON_Parse(
        R"({"datastreams":[{"id":"temperature","datapoints":[{"at":"2026-12-21 12:00:00","value":36.5}]}]})");
    const PacketPtr ping = PacketPing();
    const PacketPtr pong = PacketPingResponse();
    uint32_t round = 0;
    auto open = [&](int i) {
        Device& device = fleet[static_cast<size_t>(i)];
        device = {};
        // The last number stays within 1 to 250: device 999 becomes 10.0.3.250.
        ParseIpAddress("10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1), device.toCloud.source);
        device.toCloud.destination = cloud;
        // Stays within 20000 to 59999, clear of PORT.
        device.toCloud.sourcePort = static_cast<uint16_t>(20000 + (i + round * 7) % 40000);
        device.toCloud.destinationPort = PORT;
        device.toCloud.seq = 1000u * static_cast<uint32_t>(i) + 99991u * round;
        device.toDevice.source = cloud;
        device.toDevice.destination = device.toCloud.source;
        device.toDevice.sourcePort = PORT;
        device.toDevice.destinationPort = device.toCloud.sourcePort;
        device.toDevice.seq = 7777u * static_cast<uint32_t>(i) + 31337u * round;
        const std::string id = "device-" + std::to_string(i);
        const PacketPtr connect = PacketConnectApiKey(id, "bench-key");
        const PacketPtr accepted = PacketConnectResponse(0);
        // For device 1 in round 0 the SYN has seq 1000, the answer acknowledges 1001 and the final
        // ACK acknowledges 7778.
        writer.Send(device.toCloud, device.toDevice, TCP_SYN, {});
        writer.Send(device.toDevice, device.toCloud, TCP_SYN | TCP_ACK, {});
        writer.Send(device.toCloud, device.toDevice, TCP_ACK, {});
        writer.Send(device.toCloud, device.toDevice, TCP_ACK | TCP_PSH, PacketBytes(*connect));
        writer.Send(device.toDevice, device.toCloud, TCP_ACK | TCP_PSH, PacketBytes(*accepted));
    };
    auto close = [&](Device& device) {
        writer.Send(device.toCloud, device.toDevice, TCP_FIN | TCP_ACK, {});
        writer.Send(device.toDevice, device.toCloud, TCP_FIN | TCP_ACK, {});
        writer.Send(device.toCloud, device.toDevice, TCP_ACK, {});
    };
    for (int i = 0; i < devices; ++i) open(i);
    uint16_t number = 1;
    // Size is checked between passes over the whole fleet, so the file can exceed the target by up
    // to one pass, plus the closing frames.
    while (writer.Bytes() < target) {
        for (int i = 0; i < devices; ++i) {
            Device& device = fleet[static_cast<size_t>(i)];
            const PacketPtr save = PacketSaveJson(std::nullopt, document, 1, number);
            const PacketPtr saved = PacketSaveDataResponse(number);
            writer.Send(device.toCloud, device.toDevice, TCP_ACK | TCP_PSH, PacketBytes(*ping));
            writer.Send(device.toDevice, device.toCloud, TCP_ACK | TCP_PSH, PacketBytes(*pong));
            writer.Send(device.toCloud, device.toDevice, TCP_ACK | TCP_PSH, PacketBytes(*save));
            writer.Send(device.toDevice, device.toCloud, TCP_ACK | TCP_PSH, PacketBytes(*saved));
            // Reopening at once leaves every device connected when the loop ends, as the closing
            // pass below expects in either mode.
            if (shortConnections) {
                close(device);
                open(i);
            }
        }
        // Runs from 1 to 65535 and back to 1, never 0: 65535 % 65535 + 1 is 1.
        number = static_cast<uint16_t>(number % 65535 + 1);
        ++round;
    }
    cJSON_Delete(document);
    for (Device& device : fleet) close(device);
    return 0;
}
