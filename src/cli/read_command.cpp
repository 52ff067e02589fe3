// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// jrvbench read: the annotated listing of every JRV packet of a capture file,
// per connection and in capture order.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "analyser/line_ends.h"
#include "analyser/packet_analysis.h"
#include "analyser/packet_json.h"
#include "capture/capture_file.h"
#include "capture/capture_reader.h"
#include "capture/capture_time.h"
#include "capture/pcap_library.h"
#include "cli/commands.h"
#include "cli/diagnostic.h"
#include "cli/encoding_option.h"
#include "codec/hex_text.h"
#include "server/server_rules.h"
#include "streams/input_text.h"

namespace jrv {
namespace {

constexpr int EXIT_NOT_WHOLE = 1;  // a packet with a fault, or a stream not read whole
constexpr size_t OUTPUT_BUFFER = size_t{1} << 20;

struct ReadOptions {
    std::string path;
    int port = 0;  // 0: the default port, and any connection that opens with a connect request
    bool device = false;
    bool json = false;
    int64_t stream = NO_STREAM;
    WireEncoding encoding = DEFAULT_WIRE_ENCODING;
};

// Written by length, since a view need not end in a NUL.
void Write(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

// Turns the reader's events into output as they arrive, and keeps what must last between packets:
// the running number, the fault count and, with --device, the state of each connection.
class ReadReport {
public:
    explicit ReadReport(const ReadOptions& options) : options_(options) {}

    // The callbacks hold this, so the report must stay where it is and outlive the reader that is
    // given them. RunRead declares it before the reader for that reason.
    CaptureEvents Events() {
        CaptureEvents events;
        events.packet = [this](const CapturedPacket& packet) { OnPacket(packet); };
        events.note = [this](const CaptureNote& note) { OnNote(note); };
        // An ended connection's state is dropped, so a long capture keeps state only for
        // connections that have not ended.
        events.streamEnded = [this](uint32_t stream) { states_.erase(stream); };
        return events;
    }

    uint64_t Faults() const { return faults_; }

private:
    void OnPacket(const CapturedPacket& packet) {
        // Numbers run from 1 over both directions and all connections reported, not per
        // connection.
        ++number_;
        // Packets from the cloud are never analysed as the server would, even with --device.
        const bool deviceSide = options_.device && packet.direction == CaptureDirection::FROM_DEVICE;
        const bool faulty = AnalysePacketSide(packet.bytes, deviceSide, options_.encoding, analysis_);
        if (faulty) ++faults_;
        // The buffers are members that are cleared, not made anew, so their room serves the next
        // packet too.
        listing_.clear();
        RenderListing(packet.bytes, analysis_.lines, listing_);
        // After the server closed the device, it handled nothing more.
        std::optional<std::string_view> resultText;
        // Needs the message type and result that AnalysePacketSide has just filled in. Called once
        // per packet, because the call itself moves the connection's state on.
        if (deviceSide) resultText = ResultText(packet.stream, analysis_.fields.messageType, analysis_.result);

        // Rendered ahead of the branch, since the JSON object and the plain listing both show it.
        hex_.clear();
        AppendHexText(hex_, packet.bytes);
        if (options_.json) {
            const std::string time = CaptureTimeText(packet.timeMicros);
            PacketJsonFacts facts{.number = number_,
                                  .time = time,
                                  .stream = packet.stream,
                                  .direction = DirectionText(packet.direction),
                                  .source = packet.source,
                                  .destination = packet.destination,
                                  .hex = hex_,
                                  .withResultText = deviceSide,
                                  .resultText = resultText};
            json_.clear();
            AppendPacketJson(json_, packet.bytes, facts, analysis_, listing_);
            Write(stdout, json_);
            return;
        }
        std::string head = "[" + CaptureTimeText(packet.timeMicros) + "] 流" + std::to_string(packet.stream) + " " +
                           std::string(DirectionText(packet.direction)) + " " + std::string(packet.source) + " → " +
                           std::string(packet.destination) + "\n";
        Write(stdout, head);
        Write(stdout, hex_);
        std::fputc('\n', stdout);
        // The listing's CR LF line ends become LF on the plain output.
        LineEndWriter(false, [](std::string_view piece) { Write(stdout, piece); }).Write(listing_);
        // Absent without --device, for packets from the cloud, and after the connection was closed
        // by an earlier packet.
        if (resultText) Write(stdout, "结果 " + std::to_string(analysis_.result) + ": " + std::string(*resultText) + "\n");
        std::fputc('\n', stdout);
    }

    // What the simulated server would log for this packet, by whether the
    // connection's connect request was accepted so far; nothing once a packet
    // before made it close the device.
    std::optional<std::string_view> ResultText(uint32_t stream, uint8_t messageType, uint8_t result) {
        // The first packet looked up for a connection creates its state, neither connected nor
        // closed.
        DeviceState& state = states_[stream];
        if (state.closed) return std::nullopt;
        // The rule is chosen by the state before this packet; only then is the state changed. An
        // accepted connect request is thus judged as unconnected, and the packet after it as
        // connected.
        const MessageRule& rule = FindMessageRule(state.connected, messageType, result);
        if (rule.answer == Answer::ACCEPT_CONNECT) state.connected = true;
        // The closing packet still gets its own text, as closed is tested before the rule is
        // applied. If the third packet closes the device, the third has a text and the fourth has
        // none.
        if (rule.close != CloseWith::KEEP_OPEN) state.closed = true;
        return rule.what;
    }

    void OnNote(const CaptureNote& note) {
        std::string text = "[" + CaptureTimeText(note.timeMicros) + "] ";
        // A note that belongs to no connection has no stream number or direction to show.
        if (note.stream != NO_STREAM) {
            text += "流" + std::to_string(note.stream) + " " + std::string(DirectionText(note.direction)) + " ";
        }
        text += "! " + NoteText(note) + "\n";
        // With --json, standard output carries the packets' objects alone, so a program can parse
        // it line by line; notes go to standard error.
        if (options_.json) {
            Write(stderr, text);
        } else {
            Write(stdout, text);
            std::fputc('\n', stdout);
        }
    }

    // A reference, not a copy: the options must outlive the report.
    const ReadOptions& options_;
    uint64_t number_ = 0;
    uint64_t faults_ = 0;
    PacketAnalysis analysis_;  // its lines' room kept from packet to packet
    std::string listing_;
    std::string hex_;
    std::string json_;
    struct DeviceState {
        bool connected = false;
        bool closed = false;
    };
    // Keyed by the reader's stream number; stays empty without --device.
    std::unordered_map<uint32_t, DeviceState> states_;
};

// "link type 147 (USER0)" as "147 (USER0)".
std::string LinkTypeNumber(std::string_view reason) {
    constexpr std::string_view WORDS = "link type ";
    // A reason that does not begin with these words is kept whole.
    if (reason.starts_with(WORDS)) reason.remove_prefix(WORDS.size());
    return std::string(reason);
}

std::string SummaryText(const CaptureTotals& totals, uint64_t faults) {
    return "流: " + std::to_string(totals.streams) + "  设备→云: " + std::to_string(totals.fromDevice) +
           "包  云→设备: " + std::to_string(totals.fromCloud) + "包  有错误的包: " + std::to_string(faults) +
           "  未能切分的字节: " + std::to_string(totals.uncutBytes) + "\n";
}

// A file that cannot be read, or a libpcap that cannot be loaded, is said as
// such before libpcap judges the format.
bool CaptureReadable(const std::string& path) {
    std::string error;
    // Tried first, even for standard input, because no capture can be read without the library.
    if (OpenPcapLibrary(error) == nullptr) {
        PrintDiagnostic("read", "cannot load libpcap: " + error);
        return false;
    }
    // Standard input has no path to open here, so it is left to ReadCaptureFile.
    if (path == STANDARD_INPUT_NAME) return true;
    // O_NONBLOCK keeps the open of a named pipe without a writer from waiting, and O_NOCTTY keeps
    // a terminal from becoming the controlling one. The descriptor serves only this check and is
    // closed again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        PrintDiagnostic("read", "cannot open " + path + ": " + std::strerror(errno));
        return false;
    }
    struct stat status {};
    // Opening a directory for reading succeeds, so only its mode tells it apart. No call has
    // failed at that point, which is why the message names EISDIR itself and not errno.
    const bool directory = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    ::close(fd);
    if (directory) PrintDiagnostic("read", "cannot read " + path + ": " + std::strerror(EISDIR));
    return !directory;
}

int RunRead(const ReadOptions& options) {
    if (!CaptureReadable(options.path)) return EXIT_USAGE;
    // Static, because stdout goes on using the buffer after this function returns, up to the flush
    // at exit. It must be set before anything is written to stdout.
    static std::vector<char> buffer(OUTPUT_BUFFER);
    std::setvbuf(stdout, buffer.data(), _IOFBF, buffer.size());
    ReadReport report(options);
    // The cast loses nothing: the option's check allows 1 to 65535, and 0 means that no port was
    // given and becomes the default port.
    CCaptureReader reader(static_cast<uint16_t>(options.port != 0 ? options.port : JRV_DEFAULT_PORT), report.Events());
    reader.SetOnlyStream(options.stream);
    // A port named by the user is a strict filter. Without one, connections on other ports count
    // too if they open with a connect request.
    reader.SetRecogniseAnyPort(options.port == 0);
    std::string error;
    const CaptureFileResult result = ReadCaptureFile(options.path, reader, error);
    if (result == CaptureFileResult::NOT_A_CAPTURE || result == CaptureFileResult::UNKNOWN_LINK) {
        // Packets may already be listed, so they are flushed to come before the message where both
        // streams go to one place. Only these two results are refused as wrong usage; any other
        // goes on to the summary.
        std::fflush(stdout);
        // libpcap's own reasons are English; the message stays in one language.
        PrintDiagnostic("read", result == CaptureFileResult::NOT_A_CAPTURE ? "不是抓包文件: " + options.path
                                                                           : "不支持的链路类型: " + LinkTypeNumber(error));
        return EXIT_USAGE;
    }
    const CaptureTotals& totals = reader.Totals();
    // Kept off standard output with --json, like the notes.
    Write(options.json ? stderr : stdout, SummaryText(totals, report.Faults()));
    std::fflush(stdout);
    // Not applied with --stream: there the exit status rests on faults and notes alone.
    if (totals.streams == 0 && options.stream == NO_STREAM) {
        Write(stderr, options.port != 0 ? "jrvbench: read: no JRV connection on port " + std::to_string(options.port) +
                                              " in " + options.path + "\n"
                                        : "jrvbench: read: no JRV connection in " + options.path +
                                              " (none on port 876, none opening with a connect request)\n");
        return EXIT_NOT_WHOLE;
    }
    // A note counts like a fault, so even a capture whose packets are all faultless ends with 1
    // when the reader had something to note.
    return report.Faults() > 0 || totals.notes > 0 ? EXIT_NOT_WHOLE : 0;
}

}  // namespace

void AddReadCommand(CLI::App& command, int& exitCode) {
    // CLI11 writes into the options while parsing and runs the callback later, both after this
    // function has returned. The callback's copy of the pointer keeps them alive; exitCode is held
    // by reference and must live as long in the caller.
    auto options = std::make_shared<ReadOptions>();
    command.add_option("CAPTURE", options->path, "the capture file; - for standard input")->required();
    // The range leaves out 0, so 0 can only mean that the option was not given.
    command.add_option("--port", options->port,
                       "read only connections with this port at either end (default: those on 876 and every "
                       "connection on another port that opens with a JRV connect request)")
        ->check(CLI::Range(1, 65535));
    command.add_flag("--device", options->device,
                     "analyse packets from the device as the simulated server does (result code and text)");
    command.add_flag("--json", options->json, "print one JSON object per packet (JSON Lines)");
    command.add_option("--stream", options->stream, "read only this connection (numbered from 0)")
        ->check(CLI::NonNegativeNumber);
    AddEncodingOption(command, options->encoding);
    command.callback([options, &exitCode] { exitCode = RunRead(*options); });
}

}  // namespace jrv
