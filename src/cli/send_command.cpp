// jrvbench send: the debugger's "发送到设备云" on the command line, over one
// connection, printing the status line and both traffic logs as they happen.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyser/line_ends.h"
#include "analyser/packet_analyser.h"
#include "capture/capture_recorder.h"
#include "capture/recording_start.h"
#include "cli/commands.h"
#include "cli/encoding_option.h"
#include "cli/option_checks.h"
#include "cli/record_option.h"
#include "cli/set_commands.h"
#include "cli/size_option.h"
#include "client/cloud_client.h"
#include "client/connection_status.h"
#include "client/log_time.h"
#include "codec/frame_length.h"
#include "codec/hex_text.h"
#include "codec/message_catalogue.h"
#include "codec/wire_text.h"
#include "msgset/expected_answers.h"
#include "msgset/traffic_watch.h"
#include "streams/input_text.h"

namespace jrv {
namespace {

struct SendOptions {
    std::string host;
    int port = JRV_DEFAULT_PORT;
    double waitSeconds = 2;
    double connectTimeoutSeconds = 10;
    bool decode = false;
    bool crlf = false;
    std::vector<std::string> expect;
    WireEncoding encoding = DEFAULT_WIRE_ENCODING;
    uint64_t maxPacket = DEFAULT_MAX_PACKET;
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
    SendReport(bool decode, bool crlf, WireEncoding encoding, ExpectedAnswers expected)
        : decode_(decode), crlf_(crlf), encoding_(encoding), expected_(std::move(expected)) {}

    CloudClientEvents Events() {
        CloudClientEvents events;
        events.statusChanged = [this](std::string_view status) { OnStatus(status); };
        events.disconnectAllowed = [this](bool allowed) {
            if (!allowed) OnClosed();
        };
        events.packetSent = [this](const SentPacket& sent) { PrintPacket('>', sent.sentAt, sent.hexText); };
        events.packetsReceived = [this](const ReceivedPackets& packets) {
            for (size_t i = 0; i < packets.Count(); ++i) {
                PrintReceived(packets.TakenAt(), packets.Packet(i));
                if (decode_) PrintListing(packets.Packet(i));
                JudgeAnswer(packets.Packet(i));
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
        std::unique_lock lock(lock_);
        closedSignal_.wait_for(lock, wait, [this] { return closed_; });
    }

    // A connect, send or receive failed, or the stream broke the framing. The
    // server's own close is an ordinary end.
    bool Failed() const {
        std::lock_guard lock(lock_);
        return failed_;
    }

    // The exit status the answers call for once the connection worked.
    int AnswerStatus() {
        std::lock_guard lock(lock_);
        if (!expected_.packets.empty()) {
            if (AllAnswersMatched(expected_)) return 0;
            std::fprintf(stderr, "send: %s\n", expected_.report.c_str());
            return EXIT_ANSWER_DIFFERS;
        }
        return refused_ ? EXIT_SEND_REFUSED : 0;
    }

private:
    void OnStatus(std::string_view status) {
        std::lock_guard lock(lock_);
        if (status == STATUS_CONNECT_FAILED || status == STATUS_SEND_FAILED || status == STATUS_RECEIVE_FAILED ||
            status == STATUS_NOT_JRV || status == STATUS_PACKET_TOO_LONG) {
            failed_ = true;
        }
        Write(status);
        Write("\n");
    }

    // The first answer that differs from --expect ends the wait.
    void JudgeAnswer(std::span<const uint8_t> packet) {
        bool stop = false;
        {
            std::lock_guard lock(lock_);
            if (IsConnectRefusal(packet)) refused_ = true;
            stop = !expected_.packets.empty() && !CheckAnswer(expected_, packet);
        }
        if (stop) OnClosed();
    }

    void OnClosed() {
        {
            std::lock_guard lock(lock_);
            closed_ = true;
        }
        closedSignal_.notify_all();
    }

    void PrintPacket(char direction, std::chrono::system_clock::time_point moment, std::string_view hexText) {
        std::lock_guard lock(lock_);
        const std::string line =
            std::string(1, direction) + " [" + FormatLogTime(LocalLogTime(moment)) + "] " + std::string(hexText) + "\n";
        Write(line);
    }

    // The hex text goes out in slices, so a large packet's text (five times its
    // size) is never held whole.
    void PrintReceived(std::chrono::system_clock::time_point moment, std::span<const uint8_t> packet) {
        constexpr size_t SLICE = 16384;
        std::lock_guard lock(lock_);
        const std::string stamp = "< [" + FormatLogTime(LocalLogTime(moment)) + "] ";
        std::fwrite(stamp.data(), 1, stamp.size(), stdout);
        for (size_t at = 0; at < packet.size(); at += SLICE) {
            hexSlice_.clear();
            AppendHexText(hexSlice_, packet.subspan(at, std::min(SLICE, packet.size() - at)));
            std::fwrite(hexSlice_.data(), 1, hexSlice_.size(), stdout);
        }
        Write("\n");
    }

    // The listing exactly as `jrvbench decode` prints it.
    void PrintListing(std::span<const uint8_t> packet) {
        std::string listing;
        AnalysePacket(packet, listing, encoding_);
        std::lock_guard lock(lock_);
        LineEndWriter(crlf_, [this](std::string_view piece) { Write(piece); }).Write(listing);
    }

    // Under lock_. Output nobody reads any more ends the wait.
    void Write(std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (std::fflush(stdout) != 0 && !closed_) {
            closed_ = true;
            closedSignal_.notify_all();
        }
    }

    const bool decode_;
    const bool crlf_;
    const WireEncoding encoding_;
    ExpectedAnswers expected_;
    bool refused_ = false;
    mutable std::mutex lock_;
    std::condition_variable closedSignal_;
    bool closed_ = false;
    bool failed_ = false;
    std::string hexSlice_;  // under lock_
};

// The packet texts with "-" replaced by the lines of standard input.
bool ReadPacketTexts(const std::vector<std::string>& arguments, std::vector<std::string>& texts) {
    for (const std::string& argument : arguments) {
        if (argument != STANDARD_INPUT_NAME) {
            texts.push_back(argument);
            continue;
        }
        std::string input, error;
        if (!ReadWholeInput(STANDARD_INPUT_NAME, MAX_HEX_INPUT, input, error)) {
            std::fprintf(stderr, "send: %s\n", error.c_str());
            return false;
        }
        for (std::string& line : SplitPacketLines(input)) texts.push_back(std::move(line));
    }
    return true;
}

bool HexToPackets(const std::vector<std::string>& texts, std::vector<std::vector<uint8_t>>& packets) {
    for (const std::string& text : texts) {
        std::vector<uint8_t> bytes;
        if (!HexTextToBytes(text, bytes)) {
            std::fprintf(stderr, "%s\n", HEX_TEXT_REFUSAL);
            return false;
        }
        packets.push_back(std::move(bytes));
    }
    return true;
}

// Why the connect failed, on standard error; false when it did not fail.
bool ReportConnectFailure(const CCloudClient& client, const std::string& server) {
    const std::string failure = client.ConnectFailureText();
    if (failure.empty()) return false;
    std::fprintf(stderr, "send: cannot connect to %s: %s\n", server.c_str(), failure.c_str());
    return true;
}

int RunSend(const SendOptions& options) {
    // A set brings its server and encoding; the command line's own win.
    SetSend setSend;
    if (!options.setFile.empty()) {
        const auto encoding = options.encodingGiven ? std::optional(options.encoding) : std::nullopt;
        if (const int status = LoadSetSend(options.setFile, options.only, encoding, options.allowFiles, setSend))
            return status;
    }
    std::vector<std::string> texts;
    if (!ReadPacketTexts(options.packets, texts)) return EXIT_USAGE;
    std::vector<std::vector<uint8_t>> packets;
    ExpectedAnswers expected;
    if (!HexToPackets(texts, packets) || !HexToPackets(options.expect, expected.packets)) return EXIT_USAGE;
    const WireEncoding encoding = options.setFile.empty() ? options.encoding : setSend.encoding;

    SendReport report(options.decode, options.crlf, encoding, std::move(expected));
    const auto recorder = StartRecording(options.recordPath);
    CTrafficWatch watch;
    CCloudClient client(WatchClientEvents(report.Events(), watch));
    client.SetTrafficObserver(recorder);
    client.SetMaxPacket(options.maxPacket);
    client.SetConnectTimeout(std::chrono::milliseconds(static_cast<int64_t>(options.connectTimeoutSeconds * 1000)));
    if (!options.setFile.empty()) {
        const std::string host = options.hostGiven ? options.host : setSend.set.host;
        const int port = options.portGiven ? options.port : setSend.set.port;
        client.SetServer(HostWithoutBrackets(host), port);
        const bool asExpected = RunSetSequence(setSend, client, watch, options.goOn);
        if (client.IsConnected()) report.WaitForClose(std::chrono::duration<double>(options.waitSeconds));
        client.Disconnect();
        if (ReportConnectFailure(client, host + ":" + std::to_string(port))) return 1;
        if (report.Failed()) return 1;
        // --expect is checked beside the set's own expectations.
        if (!options.expect.empty()) {
            if (const int status = report.AnswerStatus(); status != 0) return status;
        }
        return asExpected ? 0 : EXIT_ANSWER_DIFFERS;
    }
    client.SetServer(HostWithoutBrackets(options.host), options.port);
    // One connection: a packet is only sent while the first one is still open.
    bool allSent = true;
    for (size_t i = 0; i < packets.size(); ++i) {
        if (i > 0 && !client.IsConnected()) {
            allSent = false;
            break;
        }
        client.SendPacket(std::move(packets[i]), std::move(texts[i]));
    }
    if (client.IsConnected()) report.WaitForClose(std::chrono::duration<double>(options.waitSeconds));
    client.Disconnect();
    const std::string server = options.host + ":" + std::to_string(options.port);
    if (ReportConnectFailure(client, server)) return 1;
    if (report.Failed() || !allSent) {
        std::fprintf(stderr, "send: the connection to %s ended before every packet was sent and answered\n",
                     server.c_str());
        return 1;
    }
    return report.AnswerStatus();
}

}  // namespace

void AddSendCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<SendOptions>();
    CLI::App* command = app.add_subcommand(
        "send", "Send packets to a cloud server over one connection and print what is sent and received");
    command->add_option("--host", options->host,
                        "server host name or address, [::1] too (with --set: instead of the set's)");
    command->add_option("--port", options->port, "server port, 1-65535")->check(RemotePort())->capture_default_str();
    command->add_option("--wait", options->waitSeconds, "seconds (0 to 86400) to wait for answers after the last send")
        ->check(SecondsUpToADay())
        ->capture_default_str();
    command
        ->add_option("--connect-timeout", options->connectTimeoutSeconds,
                     "seconds (up to 86400) a connect may take before it fails")
        ->check(PositiveSecondsUpToADay())
        ->capture_default_str();
    command->add_flag("--decode", options->decode, "print the annotated listing of each received packet");
    command->add_flag("--crlf", options->crlf, "end the listing's lines with CR LF, as the translator shows them");
    command
        ->add_option("--expect", options->expect,
                     "hex text of the next answer expected (repeatable, in order; with --set too); exit 4 when one "
                     "differs")
        ->allow_extra_args(false);
    AddEncodingOption(*command, options->encoding);
    AddByteSizeOption(*command, "--max-packet", options->maxPacket, MAX_FRAME_LENGTH,
                      "longest packet taken from the server (default 16M); a longer one closes the connection");
    AddRecordOption(*command, options->recordPath);
    CLI::Option* hex = command->add_option(
        "HEX", options->packets,
        "one packet per argument, as hexadecimal text; - reads one packet per line from standard input");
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
