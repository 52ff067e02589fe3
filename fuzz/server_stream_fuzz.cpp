// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The simulated server's handling of one device's byte stream: the stream is
// handed to OnClientData in pieces cut by the input, through a transport double
// that records every answer and close as CTCPSocket would carry them.
//
// Layout: byte 0 picks the largest piece (1 to 1024 bytes), byte 1 seeds the
// piece sizes, the rest is the stream.
//
// Properties: the answers are exactly those the rule table gives for the
// packets the stream frames into (worked out here from the framing and the
// device-side analysis alone); nothing goes to the device after its close;
// the answers and the log are the same however the stream is cut; the device
// table holds the device exactly while it is connected.
//
// Then the same stream, cut in parts, drives several devices at once, their
// pieces interleaved, with command pushes to table rows and an idle check
// between them and a packet size limit: each device's answers (pushed
// commands aside) are still the model's for the part it had sent, each push
// that was taken reaches its row's device once, every packet gives one log
// entry of its device, and a packet announced beyond the limit closes.
#include <array>
#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "analyser/device_analysis.h"
#include "codec/frame.h"
#include "codec/message_catalogue.h"
#include "fuzz_check.h"
#include "codec/server_builders.h"
#include "server/device_transport.h"
#include "server/pending_limits.h"
#include "server/simulated_server.h"
#include "server/tcp_socket.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr jrv::SocketHandle DEVICE = 7;
constexpr uint32_t DEVICE_PORT = 40000;
constexpr std::array<size_t, 8> LARGEST_PIECE = {1, 2, 3, 5, 16, 100, 512, 1024};

// Takes what the server sends and closes; closed like a real socket.
class CRecordingTransport final : public jrv::CDeviceTransport {
public:
    int SendTo(jrv::SocketHandle socket, std::span<const uint8_t> bytes) override {
        FUZZ_CHECK(socket == DEVICE);
        FUZZ_CHECK(!closed);  // the server's own close is the last thing it sends
        sent.emplace_back(bytes.begin(), bytes.end());
        return static_cast<int>(bytes.size());
    }
    void CloseClient(jrv::SocketHandle socket) override {
        FUZZ_CHECK(socket == DEVICE);
        FUZZ_CHECK(!closed);
        closed = true;
    }
    std::vector<Bytes> sent;
    bool closed = false;
};

struct Outcome {
    std::vector<Bytes> sent;
    std::vector<std::string> log;
    bool closed = false;
};

// Pieces of 1 to largestPiece bytes drawn from seed; with seed 0, every piece
// is as large as it may be.
Outcome Serve(std::span<const uint8_t> stream, size_t largestPiece, uint32_t seed) {
    CRecordingTransport transport;
    const auto fixedTime = std::chrono::system_clock::time_point(std::chrono::seconds(1'500'000'000));
    jrv::CSimulatedServer server(transport, jrv::DEFAULT_WIRE_ENCODING, [fixedTime] { return fixedTime; });
    Outcome outcome;
    server.Log().SetKeepEntries(false);
    server.Log().SetEntryListener([&](std::string_view entry) { outcome.log.emplace_back(entry); });

    jrv::ClientEvent event;
    event.kind = jrv::CLIENT_CONNECTED;
    event.socket = DEVICE;
    event.address = "127.0.0.1";
    event.port = DEVICE_PORT;
    server.OnClientEvent(event);

    size_t at = 0;
    while (at < stream.size() && !transport.closed) {
        size_t piece = largestPiece;
        if (seed != 0) {
            seed = seed * 1103515245u + 12345u;
            piece = 1 + (seed >> 8) % largestPiece;
        }
        piece = std::min(piece, stream.size() - at);
        // The receive buffer is the network thread's: a copy that dies after the call.
        const Bytes received(stream.begin() + at, stream.begin() + at + piece);
        jrv::ClientEvent data;
        data.socket = DEVICE;
        data.address = event.address;
        data.port = DEVICE_PORT;
        data.data = received.data();
        server.OnClientData(data, static_cast<int>(piece));
        at += piece;
        // Connected exactly while the table shows it.
        const bool known = !server.Devices().empty();
        FUZZ_CHECK(known == !transport.closed);
        const bool connected = known && server.Devices().front().connected;
        FUZZ_CHECK(server.Table().RowCount() == (connected ? 1u : 0u));
    }
    if (!transport.closed) {
        jrv::ClientEvent left = event;
        left.kind = jrv::CLIENT_DISCONNECTED;
        server.OnClientEvent(left);
    }
    FUZZ_CHECK(server.Devices().empty() && server.Table().RowCount() == 0);
    outcome.sent = std::move(transport.sent);
    outcome.closed = transport.closed;
    return outcome;
}

// The rule table's answers, worked out from the stream alone.
uint8_t ConnectReturnCode(uint8_t result) {
    switch (result) {
        case 24: return 3;
        case 39: return 4;
        case 55: return 1;
        case 63: return 2;
        default: return 5;
    }
}

uint8_t ReasonBeforeConnect(uint8_t type) {
    switch (type) {
        case jrv::MSG_PUSH_DATA: return 51;
        case jrv::MSG_SAVE_DATA: return 60;
        case jrv::MSG_CMD_REQ: return 51;
        case jrv::MSG_PING: return 110;
        default: return 4;
    }
}

// Also counts the packets (each gives one entry naming the device) and the
// forward images (one entry more each, naming only the destination).
Outcome ExpectedAnswers(std::span<const uint8_t> stream, size_t maxPacket = jrv::DEFAULT_MAX_PACKET,
                        size_t* packets = nullptr, size_t* forwards = nullptr) {
    Outcome expected;
    size_t counted = 0;
    size_t forwarded = 0;
    auto& sent = expected.sent;
    const auto close = [&](uint8_t reason) {
        sent.push_back({jrv::MSG_CLOSE, 0x01, reason});
        expected.closed = true;
    };
    bool connected = false;
    while (!expected.closed) {
        const int frame = jrv::CheckFrame(stream);
        if (frame == jrv::FRAME_MALFORMED) {
            ++counted;
            close(5);
            break;
        }
        // Pieces are smaller than the limit, so a packet beyond it is never
        // whole when its length has been read: it closes there.
        if (jrv::AnnouncedPacketSize(stream) > maxPacket) {
            ++counted;
            close(5);
            break;
        }
        if (frame == jrv::FRAME_INCOMPLETE) break;
        ++counted;
        const auto packet = stream.first(static_cast<size_t>(frame));
        stream = stream.subspan(static_cast<size_t>(frame));
        std::string listing;
        jrv::DeviceFields fields;
        const uint8_t result = jrv::AnalyseDevicePacket(packet, listing, fields);
        const uint8_t type = fields.messageType;
        if (!connected) {
            if (type != jrv::MSG_CONNECT) {
                close(ReasonBeforeConnect(type));
            } else if (result == 0) {
                sent.push_back({jrv::MSG_CONNECT_RESP, 0x02, 0x00, 0x00});
                connected = true;
            } else {
                sent.push_back({jrv::MSG_CONNECT_RESP, 0x02, 0x00, ConnectReturnCode(result)});
                close(result);
            }
        } else if (type == jrv::MSG_CONNECT) {
            sent.push_back({jrv::MSG_CONNECT_RESP, 0x02, 0x00, ConnectReturnCode(result)});
        } else if (result != 0) {
            close(result);
        } else if (type == jrv::MSG_PING) {
            sent.push_back({jrv::MSG_PING_RESP, 0x00});
        } else if (type == jrv::MSG_SAVE_DATA) {
            if (!fields.saveMessageNumber.empty()) {
                const auto number = static_cast<uint16_t>(std::stoi(fields.saveMessageNumber));
                sent.push_back({jrv::MSG_SAVE_DATA_RESP, 0x04, 0x40, static_cast<uint8_t>(number >> 8),
                                static_cast<uint8_t>(number), 0x00});
            }
            forwarded += !fields.saveDeviceId.empty();
        }
    }
    if (packets != nullptr) *packets = counted;
    if (forwards != nullptr) *forwards = forwarded;
    return expected;
}

// --- several devices at once ---

constexpr size_t FLEET_MAX_PACKET = 4096;  // above the largest piece, as 16 MiB is above a receive
constexpr int64_t FLEET_IDLE_JUMP = jrv::IDLE_LIMIT + 1;

// Takes what the server sends to each device and its closes.
class CFleetTransport final : public jrv::CDeviceTransport {
public:
    int SendTo(jrv::SocketHandle socket, std::span<const uint8_t> bytes) override {
        FUZZ_CHECK(socket >= 1 && socket <= sent.size());
        FUZZ_CHECK(!closed[socket - 1]);
        sent[socket - 1].emplace_back(bytes.begin(), bytes.end());
        return static_cast<int>(bytes.size());
    }
    void CloseClient(jrv::SocketHandle socket) override {
        FUZZ_CHECK(socket >= 1 && socket <= sent.size());
        FUZZ_CHECK(!closed[socket - 1]);
        closed[socket - 1] = true;
    }
    std::vector<std::vector<Bytes>> sent;
    std::vector<bool> closed;
};

bool IsCommand(const Bytes& packet) { return !packet.empty() && packet[0] == jrv::MSG_CMD_REQ; }

void ServeFleet(std::span<const uint8_t> stream, uint8_t layout, uint32_t seed) {
    const size_t devices = 2 + layout % 3;
    const size_t largestPiece = LARGEST_PIECE[(layout >> 2) % LARGEST_PIECE.size()];
    const size_t partSize = stream.size() / devices;
    if (partSize == 0) return;
    std::vector<std::span<const uint8_t>> parts;
    for (size_t i = 0; i < devices; ++i) parts.push_back(stream.subspan(i * partSize, partSize));

    CFleetTransport transport;
    transport.sent.resize(devices);
    transport.closed.assign(devices, false);
    const auto start = std::chrono::system_clock::time_point(std::chrono::seconds(1'500'000'000));
    int64_t offset = 0;
    jrv::CSimulatedServer server(transport, jrv::DEFAULT_WIRE_ENCODING, [&] { return start + std::chrono::seconds(offset); });
    server.SetMaxPacket(FLEET_MAX_PACKET);
    std::vector<std::string> log;
    server.Log().SetKeepEntries(false);
    server.Log().SetEntryListener([&](std::string_view entry) { log.emplace_back(entry); });
    for (size_t i = 0; i < devices; ++i) {
        jrv::ClientEvent event;
        event.kind = jrv::CLIENT_CONNECTED;
        event.socket = i + 1;
        event.address = "127.0.0.1";
        event.port = static_cast<uint32_t>(DEVICE_PORT + i);
        server.OnClientEvent(event);
    }

    std::vector<size_t> delivered(devices, 0);
    std::vector<size_t> pushed(devices, 0);  // pushes taken, by device
    bool idleChecked = false;
    for (;;) {
        seed = seed * 1103515245u + 12345u;
        const size_t device = (seed >> 8) % devices;
        const uint32_t action = (seed >> 16) % 16;
        if (action == 0) {
            // A push to a row, as the window's button gives it.
            const size_t rows = server.Table().RowCount();
            if (rows > 0) {
                const int row = static_cast<int>((seed >> 20) % rows);
                const std::string address = server.Table().Row(static_cast<size_t>(row)).addressText;
                if (server.PushCommand(row, "\x01go").empty()) {  // names no file
                    const size_t target = std::stoul(address.substr(address.find(':') + 1)) - DEVICE_PORT;
                    ++pushed[target];
                }
            }
            continue;
        }
        if (action == 1 && !idleChecked) {
            offset += FLEET_IDLE_JUMP;  // everyone silent for too long: all go
            server.CheckIdleDevices();
            idleChecked = true;
            break;
        }
        // The next piece of some device that has bytes left and is open.
        size_t chosen = devices;
        for (size_t k = 0; k < devices; ++k) {
            const size_t i = (device + k) % devices;
            if (!transport.closed[i] && delivered[i] < parts[i].size()) {
                chosen = i;
                break;
            }
        }
        if (chosen == devices) break;
        const size_t piece = std::min<size_t>(1 + (seed >> 4) % largestPiece, parts[chosen].size() - delivered[chosen]);
        const Bytes received(parts[chosen].begin() + static_cast<ptrdiff_t>(delivered[chosen]),
                             parts[chosen].begin() + static_cast<ptrdiff_t>(delivered[chosen] + piece));
        jrv::ClientEvent data;
        data.socket = chosen + 1;
        data.address = "127.0.0.1";
        data.port = static_cast<uint32_t>(DEVICE_PORT + chosen);
        data.data = received.data();
        server.OnClientData(data, static_cast<int>(piece));
        delivered[chosen] += piece;
    }

    size_t entries = 0;
    for (size_t i = 0; i < devices; ++i) {
        size_t packets = 0, forwards = 0;
        const Outcome expected = ExpectedAnswers(parts[i].first(delivered[i]), FLEET_MAX_PACKET, &packets, &forwards);
        std::vector<Bytes> answers;
        size_t commands = 0;
        for (const Bytes& packet : transport.sent[i]) {
            if (IsCommand(packet)) {
                ++commands;
            } else {
                answers.push_back(packet);
            }
        }
        std::vector<Bytes> wanted = expected.sent;
        bool closed = expected.closed;
        entries += packets + forwards + commands;
        if (idleChecked && !expected.closed) {
            wanted.push_back({jrv::MSG_CLOSE, 0x01, 0x00});  // the idle drop
            closed = true;
            ++entries;
        }
        FUZZ_CHECK(answers == wanted);
        FUZZ_CHECK(transport.closed[i] == closed);
        FUZZ_CHECK(commands == pushed[i]);
    }
    // One entry per packet, forward image, push and drop: none lost, none extra.
    FUZZ_CHECK(log.size() == entries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::span<const uint8_t> stream(data + 2, size - 2);
    const Outcome cut = Serve(stream, LARGEST_PIECE[data[0] % LARGEST_PIECE.size()], data[1] + 1u);
    const Outcome expected = ExpectedAnswers(stream);
    FUZZ_CHECK(cut.sent == expected.sent);
    FUZZ_CHECK(cut.closed == expected.closed);

    const Outcome whole = Serve(stream, jrv::RECEIVE_CHUNK, 0);
    FUZZ_CHECK(whole.sent == cut.sent);
    FUZZ_CHECK(whole.log == cut.log);

    ServeFleet(stream, data[0], data[1] * 7919u + 1u);
    return 0;
}
