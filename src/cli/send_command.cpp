// jrvbench send: the debugger's "发送到设备云" on the command line, over one
// connection, printing the status line and both traffic logs as they happen.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "analyser/packet_analyser.h"
#include "cli/commands.h"
#include "cli/encoding_option.h"
#include "cli/size_option.h"
#include "client/cloud_client.h"
#include "client/connection_status.h"
#include "client/log_time.h"
#include "codec/frame_length.h"
#include "codec/hex_text.h"
#include "codec/wire_text.h"

namespace jrv {
namespace {

struct SendOptions {
    std::string host;
    int port = DEFAULT_CLOUD_PORT;
    double waitSeconds = 2;
    bool decode = false;
    WireEncoding encoding = DEFAULT_WIRE_ENCODING;
    uint64_t maxPacket = DEFAULT_MAX_PACKET;
    std::vector<std::string> packets;
};

// Prints what the client reports, from whichever thread it reports on, and
// remembers how the connection went.
class SendReport {
public:
    SendReport(bool decode, WireEncoding encoding) : m_decode(decode), m_encoding(encoding) {}

    CloudClientEvents Events() {
        CloudClientEvents events;
        events.statusChanged = [this](std::string_view status) { OnStatus(status); };
        events.disconnectAllowed = [this](bool allowed) {
            if (!allowed) OnClosed();
        };
        events.packetSent = [this](const std::string& hexText, std::chrono::system_clock::time_point sentAt) {
            PrintPacket('>', sentAt, hexText);
        };
        events.packetsReceived = [this](const ReceivedPackets& packets) {
            for (size_t i = 0; i < packets.Count(); ++i) {
                PrintReceived(packets.TakenAt(), packets.Packet(i));
                if (m_decode) PrintListing(packets.Packet(i));
            }
        };
        events.packetTooLong = [](uint64_t announced, uint64_t limit) {
            std::fprintf(stderr, "send: the server announced a packet of %llu bytes, more than --max-packet %llu\n",
                         static_cast<unsigned long long>(announced), static_cast<unsigned long long>(limit));
        };
        return events;
    }

    // Waits until the connection closes or the time is up.
    void WaitForClose(std::chrono::duration<double> wait) {
        std::unique_lock lock(m_lock);
        m_closedSignal.wait_for(lock, wait, [this] { return m_closed; });
    }

    // A connect, send or receive failed, or the stream broke the framing. The
    // server's own close is an ordinary end.
    bool Failed() const {
        std::lock_guard lock(m_lock);
        return m_failed;
    }

private:
    void OnStatus(std::string_view status) {
        std::lock_guard lock(m_lock);
        if (status == STATUS_CONNECT_FAILED || status == STATUS_SEND_FAILED || status == STATUS_RECEIVE_FAILED ||
            status == STATUS_NOT_JRV || status == STATUS_PACKET_TOO_LONG) {
            m_failed = true;
        }
        Write(status);
        Write("\n");
    }

    void OnClosed() {
        {
            std::lock_guard lock(m_lock);
            m_closed = true;
        }
        m_closedSignal.notify_all();
    }

    void PrintPacket(char direction, std::chrono::system_clock::time_point moment, std::string_view hexText) {
        std::lock_guard lock(m_lock);
        const std::string line =
            std::string(1, direction) + " [" + FormatLogTime(LocalLogTime(moment)) + "] " + std::string(hexText) + "\n";
        Write(line);
    }

    // The hex text goes out in slices, so a large packet's text (five times its
    // size) is never held whole.
    void PrintReceived(std::chrono::system_clock::time_point moment, std::span<const uint8_t> packet) {
        constexpr size_t SLICE = 16384;
        std::lock_guard lock(m_lock);
        const std::string stamp = "< [" + FormatLogTime(LocalLogTime(moment)) + "] ";
        std::fwrite(stamp.data(), 1, stamp.size(), stdout);
        for (size_t at = 0; at < packet.size(); at += SLICE) {
            m_hexSlice.clear();
            AppendHexText(m_hexSlice, packet.subspan(at, std::min(SLICE, packet.size() - at)));
            std::fwrite(m_hexSlice.data(), 1, m_hexSlice.size(), stdout);
        }
        Write("\n");
    }

    // The listing exactly as `jrvbench decode` prints it.
    void PrintListing(std::span<const uint8_t> packet) {
        std::string listing;
        AnalysePacket(packet, listing, m_encoding);
        std::lock_guard lock(m_lock);
        Write(listing);
    }

    // Under m_lock.
    static void Write(std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }

    const bool m_decode;
    const WireEncoding m_encoding;
    mutable std::mutex m_lock;
    std::condition_variable m_closedSignal;
    bool m_closed = false;
    bool m_failed = false;
    std::string m_hexSlice;  // under m_lock
};

int RunSend(const SendOptions& options) {
    std::vector<std::vector<uint8_t>> packets;
    for (const std::string& text : options.packets) {
        std::vector<uint8_t> bytes;
        if (!HexTextToBytes(text, bytes)) {
            std::fputs("十六进制字符串不符合规则!\n", stderr);
            return EXIT_USAGE;
        }
        packets.push_back(std::move(bytes));
    }
    const WireEncoding encoding = options.encoding;

    SendReport report(options.decode, encoding);
    CCloudClient client(report.Events());
    client.SetServer(options.host, options.port);
    client.SetMaxPacket(options.maxPacket);
    // One connection: a packet is only sent while the first one is still open.
    bool allSent = true;
    for (size_t i = 0; i < packets.size(); ++i) {
        if (i > 0 && !client.IsConnected()) {
            allSent = false;
            break;
        }
        client.SendPacket(packets[i], options.packets[i]);
    }
    if (client.IsConnected()) report.WaitForClose(std::chrono::duration<double>(options.waitSeconds));
    client.Disconnect();
    return report.Failed() || !allSent ? 1 : 0;
}

}  // namespace

void AddSendCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<SendOptions>();
    CLI::App* command = app.add_subcommand(
        "send", "Send packets to a cloud server over one connection and print what is sent and received");
    command->add_option("--host", options->host, "server host name or address")->required();
    command->add_option("--port", options->port, "server port")->capture_default_str();
    command->add_option("--wait", options->waitSeconds, "seconds to wait for answers after the last send")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    command->add_flag("--decode", options->decode, "print the annotated listing of each received packet");
    AddEncodingOption(*command, options->encoding);
    AddByteSizeOption(*command, "--max-packet", options->maxPacket, MAX_FRAME_LENGTH,
                      "longest packet taken from the server (default 16M); a longer one closes the connection");
    command->add_option("HEX", options->packets, "one packet per argument, as hexadecimal text")->required();
    command->callback([options, &exitCode] { exitCode = RunSend(*options); });
}

}  // namespace jrv
