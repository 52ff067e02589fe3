// jrvbench send: the debugger's "发送到设备云" on the command line, over one
// connection, printing the status line and both traffic logs as they happen.
#include <CLI/CLI.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyser/packet_analyser.h"
#include "capture/capture_recorder.h"
#include "cli/commands.h"
#include "cli/encoding_option.h"
#include "cli/record_option.h"
#include "cli/set_commands.h"
#include "client/cloud_client.h"
#include "client/connection_status.h"
#include "client/log_time.h"
#include "codec/hex_text.h"
#include "codec/wire_text.h"
#include "msgset/traffic_watch.h"

namespace jrv {
namespace {

struct SendOptions {
    std::string host;
    int port = DEFAULT_CLOUD_PORT;
    double waitSeconds = 2;
    bool decode = false;
    WireEncoding encoding = DEFAULT_WIRE_ENCODING;
    std::vector<std::string> packets;
    std::string recordPath;
    std::string setFile;
    std::vector<std::string> only;
    bool goOn = false;
    bool allowFiles = false;
    bool hostGiven = false, portGiven = false, encodingGiven = false;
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
        events.packetReceived = [this](std::string hexText, std::span<const uint8_t> packet,
                                       std::chrono::system_clock::time_point takenAt) {
            PrintPacket('<', takenAt, hexText);
            if (m_decode) PrintListing(packet);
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
            status == STATUS_NOT_JRV) {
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
};

int RunSend(const SendOptions& options) {
    // A set brings its server and encoding; the command line's own win.
    SetSend setSend;
    if (!options.setFile.empty()) {
        const auto encoding = options.encodingGiven ? std::optional(options.encoding) : std::nullopt;
        if (const int status = LoadSetSend(options.setFile, options.only, encoding, options.allowFiles, setSend))
            return status;
    }
    std::vector<std::vector<uint8_t>> packets;
    for (const std::string& text : options.packets) {
        std::vector<uint8_t> bytes;
        if (!HexTextToBytes(text, bytes)) {
            std::fputs("十六进制字符串不符合规则!\n", stderr);
            return EXIT_USAGE;
        }
        packets.push_back(std::move(bytes));
    }
    const WireEncoding encoding = options.setFile.empty() ? options.encoding : setSend.encoding;

    SendReport report(options.decode, encoding);
    const auto recorder = StartRecording(options.recordPath);
    CTrafficWatch watch;
    CCloudClient client(WatchClientEvents(report.Events(), watch));
    client.SetTrafficObserver(recorder);
    if (!options.setFile.empty()) {
        client.SetServer(options.hostGiven ? options.host : setSend.set.host,
                         options.portGiven ? options.port : setSend.set.port);
        const bool asExpected = RunSetSequence(setSend, client, watch, options.goOn);
        if (client.IsConnected()) report.WaitForClose(std::chrono::duration<double>(options.waitSeconds));
        client.Disconnect();
        return report.Failed() ? 1 : asExpected ? 0 : EXIT_ANSWER_DIFFERS;
    }
    client.SetServer(options.host, options.port);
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
    command->add_option("--host", options->host, "server host name or address (with --set: instead of the set's)");
    command->add_option("--port", options->port, "server port")->capture_default_str();
    command->add_option("--wait", options->waitSeconds, "seconds to wait for answers after the last send")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    command->add_flag("--decode", options->decode, "print the annotated listing of each received packet");
    AddEncodingOption(*command, options->encoding);
    AddRecordOption(*command, options->recordPath);
    CLI::Option* hex = command->add_option("HEX", options->packets, "one packet per argument, as hexadecimal text");
    CLI::Option* set = command
                           ->add_option("--set", options->setFile,
                                        "send a message set's messages as a sequence: delays, expected answers, marks")
                           ->excludes(hex);
    command->add_option("--only", options->only, "with --set: only these messages, in the set's order")
        ->delimiter(',')
        ->needs(set);
    command->add_flag("--go-on", options->goOn, "with --set: go on after an answer that differs")->needs(set);
    command
        ->add_flag("--allow-files", options->allowFiles, "with --set: a data-or-path naming a file sends its content")
        ->needs(set);
    command->callback([options, command, &exitCode] {
        if (options->setFile.empty() && options->packets.empty()) throw CLI::RequiredError("HEX");
        if (options->setFile.empty() && options->host.empty()) throw CLI::RequiredError("--host");
        options->hostGiven = command->count("--host") > 0;
        options->portGiven = command->count("--port") > 0;
        options->encodingGiven = command->count("--encoding") > 0;
        exitCode = RunSend(*options);
    });
}

}  // namespace jrv
