// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// jrvbench send: the debugger's "发送到设备云" on the command line, over one
// connection, printing the status line and both traffic logs as they happen.
#include <CLI/CLI.hpp>
#include <unistd.h>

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
#include "cli/diagnostic.h"
#include "cli/encoding_option.h"
#include "cli/option_checks.h"
#include "cli/packet_stream.h"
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
#include "streams/output_blocks.h"

namespace jrv {
namespace {

// The initial values are what a run uses when an option is not given: localhost, 2 seconds of
// waiting, 10 seconds to connect. The parser writes straight into these fields, and RunSend reads
// them once parsing is over.
struct SendOptions {
    std::string host = "localhost";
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
    bool raw = false;
    // Whether the option was typed. The values alone cannot tell: a typed "localhost" equals the
    // default, yet it must win over the host of a set.
    bool hostGiven = false, portGiven = false, encodingGiven = false;
};

// Prints what the client reports, from whichever thread it reports on, and
// remembers how the connection went.
class SendReport {
public:
    SendReport(bool decode, bool crlf, WireEncoding encoding, ExpectedAnswers expected)
        : decode_(decode), crlf_(crlf), encoding_(encoding), expected_(std::move(expected)) {}

    // The handlers capture this, apart from the one for a packet that is too long, so the report
    // has to outlive the client that calls them. RunSend declares it before the client for that
    // reason.
    CloudClientEvents Events() {
        CloudClientEvents events;
        events.statusChanged = [this](std::string_view status) { OnStatus(status); };
        events.disconnectAllowed = [this](bool allowed) {
            // A disconnect that is no longer allowed is taken as the end of the connection, which
            // wakes WaitForClose.
            if (!allowed) OnClosed();
        };
        events.packetSent = [this](const SentPacket& sent) { PrintPacket('>', sent.sentAt, sent.hexText); };
        events.packetsReceived = [this](const ReceivedPackets& packets) { OnReceived(packets); };
        events.packetTooLong = [](uint64_t announced, uint64_t limit) {
            PrintDiagnostic("send", "the server announced a packet of " + std::to_string(announced) +
                                        " bytes, more than --max-packet " + std::to_string(limit));
        };
        return events;
    }

    // Waits until the connection closes or the time is up.
    void WaitForClose(std::chrono::duration<double> wait) {
        std::unique_lock lock(lock_);
        // The predicate makes a close reported before the wait began end it at once, and ignores
        // spurious wakeups. The caller is not told whether the connection closed or the time ran
        // out.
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
        // Expected answers take precedence over a refusal. If --expect lists the refusal packet
        // itself and it arrives, the status is 0 and not EXIT_SEND_REFUSED. A missing answer gives
        // the same status as a different one.
        if (!expected_.packets.empty()) {
            if (AllAnswersMatched(expected_)) return 0;
            PrintDiagnostic("send", expected_.report);
            return EXIT_ANSWER_DIFFERS;
        }
        return refused_ ? EXIT_SEND_REFUSED : 0;
    }

    // What standard output's end calls for, as decode ends (the reader's
    // going away is no failure).
    int FinishStatus(int exitCode) {
        std::lock_guard lock(lock_);
        return out_.FinishStatus(exitCode);
    }

private:
    void OnStatus(std::string_view status) {
        std::lock_guard lock(lock_);
        // These five statuses mark the run as failed, and nothing clears the mark later. Any other
        // status, such as an ordinary close, is only printed.
        if (status == STATUS_CONNECT_FAILED || status == STATUS_SEND_FAILED || status == STATUS_RECEIVE_FAILED ||
            status == STATUS_NOT_JRV || status == STATUS_PACKET_TOO_LONG) {
            failed_ = true;
        }
        out_.Write(status);
        out_.Write("\n");
        FlushUnderLock();
    }

    // One receive's packets go out together: a stream of small packets costs a
    // write per block, not one per packet. The first answer that differs from
    // --expect ends the wait.
    void OnReceived(const ReceivedPackets& packets) {
        // Declared outside the locked block because the close is signalled only after the lock is
        // released.
        bool stop = false;
        {
            std::lock_guard lock(lock_);
            // Taken once for the whole receive, so packets that arrived together show the same
            // time.
            const std::string stamp = "< [" + FormatLogTime(LocalLogTime(packets.TakenAt())) + "] ";
            for (size_t i = 0; i < packets.Count(); ++i) {
                const std::span<const uint8_t> packet = packets.Packet(i);
                out_.Write(stamp);
                out_.WriteHexText(packet);
                out_.Write("\n");
                // The listing follows its own packet's hex line, before the next packet is
                // written.
                if (decode_) PrintListing(packet);
                if (IsConnectRefusal(packet)) refused_ = true;
                // CheckAnswer moves the expected position on, so it has to see each packet once
                // and in order of arrival. The loop does not break on a difference: the remaining
                // packets of this receive are still printed.
                if (!expected_.packets.empty() && !CheckAnswer(expected_, packet)) stop = true;
            }
            FlushUnderLock();
        }
        // OnClosed takes lock_ itself. Called inside the block above it would lock a non-recursive
        // mutex twice on one thread.
        if (stop) OnClosed();
    }

    void OnClosed() {
        {
            std::lock_guard lock(lock_);
            closed_ = true;
        }
        // Notified after the lock is released, so the woken thread can take it straight away.
        closedSignal_.notify_all();
    }

    void PrintPacket(char direction, std::chrono::system_clock::time_point moment, std::string_view hexText) {
        // Held for the whole line, so that a status or a received packet reported on another
        // thread cannot land in the middle of it.
        std::lock_guard lock(lock_);
        out_.Write(std::string(1, direction) + " [" + FormatLogTime(LocalLogTime(moment)) + "] ");
        out_.Write(hexText);
        out_.Write("\n");
        FlushUnderLock();
    }

    // Under lock_: the listing exactly as `jrvbench decode` prints it.
    void PrintListing(std::span<const uint8_t> packet) {
        listing_.clear();
        AnalysePacket(packet, listing_, encoding_);
        LineEndWriter(crlf_, [this](std::string_view piece) { out_.Write(piece); }).Write(listing_);
    }

    // Under lock_. Output nobody reads any more ends the wait; the lines of a
    // message set's sequence, written through stdio, follow what is flushed here.
    void FlushUnderLock() {
        out_.Flush();
        // Testing closed_ keeps this to one notification. It sets the flag directly instead of
        // calling OnClosed, which would try to take the lock already held here.
        if (out_.Failed() && !closed_) {
            closed_ = true;
            closedSignal_.notify_all();
        }
    }

    const bool decode_;
    const bool crlf_;
    const WireEncoding encoding_;
    // Its matched count and report change as packets arrive, so after construction it is used only
    // under lock_.
    ExpectedAnswers expected_;
    bool refused_ = false;
    // Mutable so that Failed, a const method, can lock it. It guards the output, the answers and
    // the flags below alike.
    mutable std::mutex lock_;
    std::condition_variable closedSignal_;
    bool closed_ = false;
    bool failed_ = false;
    COutputBlocks out_{STDOUT_FILENO};  // under lock_
    std::string listing_;               // under lock_, its room kept from packet to packet
};

// The packet texts with "-" replaced by the lines of standard input.
bool ReadPacketTexts(const std::vector<std::string>& arguments, std::vector<std::string>& texts) {
    // Lines from standard input take the place of the "-", so the order is kept: arguments A, -, B
    // with input lines x and y give A, x, y, B.
    for (const std::string& argument : arguments) {
        if (argument != STANDARD_INPUT_NAME) {
            texts.push_back(argument);
            continue;
        }
        std::string input, error;
        // Input is limited to MAX_HEX_INPUT. On failure texts may already hold earlier arguments,
        // which is harmless because RunSend then exits without sending.
        if (!ReadWholeInput(STANDARD_INPUT_NAME, MAX_HEX_INPUT, input, error)) {
            PrintDiagnostic("send", error);
            return false;
        }
        for (std::string& line : SplitPacketLines(input)) texts.push_back(std::move(line));
    }
    return true;
}

// Used for both --raw texts and --expect values: one text becomes one packet, with no look at its
// length field. The first bad text stops the conversion and leaves the earlier packets in the
// vector, so callers must drop the result on false.
bool HexToPackets(const std::vector<std::string>& texts, std::vector<std::vector<uint8_t>>& packets) {
    for (const std::string& text : texts) {
        std::vector<uint8_t> bytes;
        if (!HexTextToBytes(text, bytes)) {
            PrintDiagnostic("send", HEX_TEXT_REFUSAL);
            return false;
        }
        packets.push_back(std::move(bytes));
    }
    return true;
}

// The packets to send: with --raw one per text, as given; otherwise the texts
// as one stream cut by the length fields, refused when it ends inside a packet.
bool MakePackets(std::vector<std::string>& texts, bool raw, std::vector<OutgoingPacket>& packets) {
    if (raw) {
        std::vector<std::vector<uint8_t>> written;
        if (!HexToPackets(texts, written)) return false;
        // HexToPackets adds exactly one packet per text, so index i names the same item in both
        // vectors. Both are moved from, and texts is not usable afterwards.
        for (size_t i = 0; i < written.size(); ++i) packets.push_back({std::move(written[i]), std::move(texts[i])});
        return true;
    }
    // Packet borders need not fall on argument borders: one argument may hold several packets, and
    // one packet may run over several arguments. Hence the errors below give a byte position in
    // the stream and not an argument number.
    const StreamCutResult cut = CutPacketStream(texts, packets);
    const std::string from = "from byte " + std::to_string(cut.at) + " of " + std::to_string(cut.size);
    switch (cut.outcome) {
        case StreamCut::WHOLE: return true;
        case StreamCut::NOT_HEX: PrintDiagnostic("send", HEX_TEXT_REFUSAL); return false;
        case StreamCut::ENDS_INSIDE:
            PrintDiagnostic(
                "send", "the hex text ends inside a packet (the one " + from + "); --raw sends each argument as it is");
            return false;
        case StreamCut::MALFORMED:
            PrintDiagnostic("send",
                            "the packet " + from +
                                " has a length field longer than four bytes; --raw sends each argument as it is");
            return false;
    }
    // Every case above returns, so this is reached only by an outcome outside those four, which is
    // refused.
    return false;
}

// Why the connect failed, on standard error; false when it did not fail.
bool ReportConnectFailure(const CCloudClient& client, const std::string& server) {
    // An empty text means that no connect failed.
    const std::string failure = client.ConnectFailureText();
    if (failure.empty()) return false;
    PrintDiagnostic("send", "cannot connect to " + server + ": " + failure);
    return true;
}

// Reads the set, the packet texts and the expected answers before it creates the client, so a
// mistake in any of them ends with EXIT_USAGE before anything is sent. After that a set runs as a
// sequence, and plain packets go out one after another. Both ways wait for answers, disconnect,
// and only then work out the exit status.
int RunSend(const SendOptions& options) {
    // A set brings its server and encoding; the command line's own win.
    SetSend setSend;
    if (!options.setFile.empty()) {
        // No value lets LoadSetSend fall back to the set's own encoding. Passing the default
        // instead would override the set although nobody asked for it.
        const auto encoding = options.encodingGiven ? std::optional(options.encoding) : std::nullopt;
        if (const int status = LoadSetSend(options.setFile, options.only, encoding, options.allowFiles, setSend))
            return status;
    }
    std::vector<std::string> texts;
    if (!ReadPacketTexts(options.packets, texts)) return EXIT_USAGE;
    std::vector<OutgoingPacket> packets;
    ExpectedAnswers expected;
    // With --set the parser refuses HEX and --raw, so packets stays unused there, while --expect
    // is still converted.
    if (!MakePackets(texts, options.raw, packets) || !HexToPackets(options.expect, expected.packets)) return EXIT_USAGE;
    const WireEncoding encoding = options.setFile.empty() ? options.encoding : setSend.encoding;

    // Declared before the client, and so destroyed after it: the client's handlers point into this
    // object. The expected answers are moved in and must not be read from the local variable
    // again.
    SendReport report(options.decode, options.crlf, encoding, std::move(expected));
    const auto recorder = StartRecording(options.recordPath);
    CTrafficWatch watch;
    CCloudClient client(WatchClientEvents(report.Events(), watch));
    client.SetTrafficObserver(recorder);
    client.SetMaxPacket(options.maxPacket);
    // Fractions of a second count: 0.5 becomes 500 milliseconds.
    client.SetConnectTimeout(std::chrono::milliseconds(static_cast<int64_t>(options.connectTimeoutSeconds * 1000)));
    if (!options.setFile.empty()) {
        const std::string host = options.hostGiven ? options.host : setSend.set.host;
        const int port = options.portGiven ? options.port : setSend.set.port;
        // Brackets are taken off for connecting, so [::1] becomes ::1. The error text below keeps
        // the host as written, where the brackets separate address and port.
        client.SetServer(HostWithoutBrackets(host), port);
        const bool asExpected = RunSetSequence(setSend, client, watch, options.goOn);
        // Skipped when the connection has already gone, as no more answers can come.
        if (client.IsConnected()) report.WaitForClose(std::chrono::duration<double>(options.waitSeconds));
        client.Disconnect();
        if (ReportConnectFailure(client, host + ":" + std::to_string(port))) return 1;
        if (report.Failed()) return 1;
        // --expect is checked beside the set's own expectations.
        if (!options.expect.empty()) {
            // A problem with --expect decides the status first. When those answers all match, the
            // result of the set's own sequence still counts below.
            if (const int status = report.AnswerStatus(); status != 0) return report.FinishStatus(status);
        }
        return report.FinishStatus(asExpected ? 0 : EXIT_ANSWER_DIFFERS);
    }
    client.SetServer(HostWithoutBrackets(options.host), options.port);
    // One connection: a packet is only sent while the first one is still open.
    bool allSent = true;
    for (size_t i = 0; i < packets.size(); ++i) {
        // Nothing connects before this loop, so the first packet is exempt from the test. With
        // three packets and a close after the first, the loop stops at index 1 and two packets
        // stay unsent.
        if (i > 0 && !client.IsConnected()) {
            allSent = false;
            break;
        }
        client.SendPacket(std::move(packets[i].bytes), std::move(packets[i].text));
    }
    if (client.IsConnected()) report.WaitForClose(std::chrono::duration<double>(options.waitSeconds));
    client.Disconnect();
    const std::string server = options.host + ":" + std::to_string(options.port);
    if (ReportConnectFailure(client, server)) return 1;
    // A server that closes after the last packet was handed over, with no failed status, does not
    // end up here; AnswerStatus then decides.
    if (report.Failed() || !allSent) {
        PrintDiagnostic("send", "the connection to " + server + " ended before every packet was sent and answered");
        return report.FinishStatus(1);
    }
    return report.FinishStatus(report.AnswerStatus());
}

}  // namespace

void AddSendCommand(CLI::App& command, int& exitCode) {
    // Shared with the callback below, because the options are filled in and read after this
    // function has returned. The exit code is only referenced and has to live as long as the
    // command.
    auto options = std::make_shared<SendOptions>();
    command.add_option("--host", options->host,
                       "server host name or address, [::1] too (with --set: instead of the set's)")
        ->capture_default_str();
    command.add_option("--port", options->port, "server port, 1-65535")->check(RemotePort())->capture_default_str();
    command.add_option("--wait", options->waitSeconds, "seconds (0 to 86400) to wait for answers after the last send")
        ->check(SecondsUpToADay())
        ->capture_default_str();
    command.add_option("--connect-timeout", options->connectTimeoutSeconds,
                       "seconds (up to 86400) a connect may take before it fails")
        ->check(PositiveSecondsUpToADay())
        ->capture_default_str();
    command.add_flag("--decode", options->decode, "print the annotated listing of each received packet");
    command.add_flag("--crlf", options->crlf, "end the listing's lines with CR LF, as the translator shows them");
    // Each --expect takes exactly one value. Without that limit a vector option would also swallow
    // the HEX arguments behind it: in "--expect A B", B has to remain a packet to send.
    command.add_option("--expect", options->expect,
                       "hex text of the next answer expected (repeatable, in order; with --set too); exit 4 when one "
                       "differs")
        ->allow_extra_args(false);
    AddEncodingOption(command, options->encoding);
    AddByteSizeOption(command, "--max-packet", options->maxPacket, MAX_FRAME_LENGTH,
                      "longest packet taken from the server (default 16M); a longer one closes the connection");
    AddRecordOption(command, options->recordPath);
    CLI::Option* hex = command.add_option(
        "HEX", options->packets,
        "hexadecimal text, all arguments one stream cut into packets by their length fields; - reads standard "
        "input's lines into the stream");
    CLI::Option* raw =
        command.add_flag("--raw", options->raw,
                         "send each argument (each line of -) as one write, whole packet or not, for sending faults");
    // The messages come from the set, so HEX and --raw cannot be combined with it. The options
    // below that need --set are refused without it.
    CLI::Option* set = command
                           .add_option("--set", options->setFile,
                                       "send a message set's messages as a sequence: delays, expected answers, marks")
                           ->excludes(hex)
                           ->excludes(raw);
    // One value may carry several names: a,b selects two messages.
    command.add_option("--only", options->only, "with --set: only these messages, in the set's order")
        ->delimiter(',')
        ->needs(set);
    command.add_flag("--go-on", options->goOn, "with --set: go on after an answer that differs")->needs(set);
    command.add_flag("--allow-files", options->allowFiles, "with --set: a data-or-path naming a file sends its content")
        ->needs(set);
    command.callback([options, &command, &exitCode] {
        // HEX cannot simply be marked as required, since --set stands in for it. One of the two
        // has to be present.
        if (options->setFile.empty() && options->packets.empty()) throw CLI::RequiredError("HEX");
        // The names have to match the options registered above, --encoding included, which
        // AddEncodingOption adds: count throws for a name the command does not know.
        options->hostGiven = command.count("--host") > 0;
        options->portGiven = command.count("--port") > 0;
        options->encodingGiven = command.count("--encoding") > 0;
        exitCode = RunSend(*options);
    });
}

}  // namespace jrv
