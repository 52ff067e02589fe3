// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Recordings: what the recorder writes reads back, in tshark and in the
// capture reader, to exactly the bytes of each connection.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <sys/resource.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "capture/capture_file.h"
#include "capture/capture_recorder.h"
#include "capture/tcp_frame.h"
#include "capture_builder.h"

namespace jrv::test {
namespace {

// Drives a CCaptureRecorder through its connection callbacks, then checks the file it leaves on
// disk. The first test interleaves two connections and compares each direction's bytes from
// ReadStreamBytes and, where tshark runs, from its stream output turned into text by the helpers
// below. The second makes writing fail through a file size limit and waits for the recorder's
// message. In both, Start comes first and a connection is opened before its bytes are passed in.
const Bytes CONNECT = MakePacket(0x10, 18);
const Bytes PUSH = MakePacket(0x30, 70000);  // many segments
const Bytes PING = {0xC0, 0x00};
const Bytes PING_ANSWER = {0xD0, 0x00};

// Lower case without separators, because the result is compared as text with tshark's raw output:
// 0xC0 gives digits 12 and 0, so "c0".
std::string Hex(const Bytes& bytes) {
    static const char* DIGITS = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 15];
    }
    return text;
}

// Returns standard output only and drops the exit status; a command that could not start and one
// that printed nothing both give an empty string.
std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[65536];
        size_t count = 0;
        while ((count = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, count);
        pclose(pipe);
    }
    return out;
}

Bytes Join(const Bytes& first, const Bytes& second) {
    Bytes joined = first;
    joined.insert(joined.end(), second.begin(), second.end());
    return joined;
}

// The shell's status is nonzero when tshark is not found, so the tshark checks are then left out.
bool HasTshark() { return std::system("tshark --version >/dev/null 2>&1") == 0; }

// The concatenated hex of each node's bytes in `tshark -z follow,tcp,raw,N`.
std::pair<std::string, std::string> FollowedBytes(const std::string& path, int stream) {
    const std::string out = RunCommand("tshark -r " + path + " -q -z follow,tcp,raw," + std::to_string(stream) + " 2>/dev/null");
    std::pair<std::string, std::string> nodes;
    size_t at = out.find("Node 1:");
    // If "Node 1:" was not found, at stays npos through this call, the loop is skipped and both
    // strings come back empty.
    at = out.find('\n', at);
    while (at != std::string::npos && at + 1 < out.size()) {
        // at rests on the line break before the next line. On a last line without one, end is
        // npos: substr takes the rest and the loop ends.
        const size_t end = out.find('\n', at + 1);
        std::string line = out.substr(at + 1, end - at - 1);
        at = end;
        if (line.rfind("====", 0) == 0) break;
        // A leading tab marks node 1's bytes; it is cut off so that only hex digits are joined.
        if (!line.empty() && line[0] == '\t') nodes.second += line.substr(1);
        else nodes.first += line;
    }
    return nodes;
}

// What tshark says on standard error beyond its note about running as root.
std::string TsharkComplaints(const std::string& path) {
    // The order of the redirections matters: standard error is pointed at the pipe first, then
    // standard output is discarded. Swapped, both would be discarded.
    const std::string err = RunCommand("tshark -r " + path + " 2>&1 >/dev/null");
    std::string complaints;
    size_t from = 0;
    while (from < err.size()) {
        size_t end = err.find('\n', from);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(from, end - from);
        if (!line.empty() && line.find("Running as user") == std::string::npos) complaints += line + "\n";
        from = end + 1;
    }
    return complaints;
}

// Gives 0 when the capture cannot be opened or holds no TCP segment.
size_t LargestPayload(const std::string& path) {
    char message[PCAP_ERRBUF_SIZE];
    pcap_t* capture = pcap_open_offline(path.c_str(), message);
    if (capture == nullptr) return 0;
    size_t largest = 0;
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    TcpSegment segment;
    while (pcap_next_ex(capture, &header, &data) == 1) {
        // caplen counts the bytes stored in the file, which is all that data may be read for.
        if (ReadTcpSegment({data, header->caplen}, segment)) largest = std::max(largest, segment.payload.size());
    }
    pcap_close(capture);
    return largest;
}

// The device is the connecting side in both connections, so CONNECT is received on 7 but sent on
// 8, and still belongs to fromDevice in each.
TEST(CaptureRecorder, RecordsEachConnectionSoThatTsharkAndTheReaderGiveItsBytes) {
    const std::string path = TempPath("recorded.pcap");
    CCaptureRecorder recorder;
    std::string message;
    ASSERT_TRUE(recorder.Start(path, message)) << message;
    // A server side (the device connected to us) over IPv4, a client side over IPv6.
    recorder.OnOpened(7, {"192.0.2.1", 876, "192.0.2.10", 40000, false});
    recorder.OnOpened(8, {"2001:db8::10", 40001, "2001:db8::1", 876, true});
    recorder.OnReceived(7, CONNECT);
    recorder.OnSent(8, CONNECT);
    recorder.OnSent(7, PUSH);
    recorder.OnReceived(8, PUSH);
    recorder.OnReceived(7, PING);
    recorder.OnSent(7, PING_ANSWER);
    recorder.OnClosed(7, TrafficClose::PEER);
    recorder.OnClosed(8, TrafficClose::RESET);
    recorder.OnReceived(9, PING);  // never opened: not recorded
    // Stopped before the checks, which open the file by its path and need all of it written.
    recorder.Stop();
    EXPECT_FALSE(recorder.IsRecording());

    EXPECT_LE(LargestPayload(path), SegmentPayloadLimit(false));
    const StreamBytes read = ReadStreamBytes(path);
    EXPECT_EQ(read.notes, 0u);
    // Two streams and not three: the bytes for 9 made none. The sizes are asserted because the
    // lines below index them.
    ASSERT_EQ(read.fromDevice.size(), 2u);
    ASSERT_EQ(read.fromCloud.size(), 2u);
    EXPECT_EQ(read.fromDevice[0], Join(CONNECT, PING));
    EXPECT_EQ(read.fromCloud[0], Join(PUSH, PING_ANSWER));
    EXPECT_EQ(read.fromDevice[1], CONNECT);
    EXPECT_EQ(read.fromCloud[1], PUSH);

    if (HasTshark()) {
        EXPECT_EQ(TsharkComplaints(path), "");
        // tshark numbers streams by first appearance, so 0 is connection 7 and 1 is connection 8.
        const auto first = FollowedBytes(path, 0);
        EXPECT_EQ(first.first, Hex(CONNECT) + Hex(PING));
        EXPECT_EQ(first.second, Hex(PUSH) + Hex(PING_ANSWER));
        const auto second = FollowedBytes(path, 1);
        EXPECT_EQ(second.first, Hex(CONNECT));
        EXPECT_EQ(second.second, Hex(PUSH));
    }
    std::remove(path.c_str());
}

TEST(CaptureRecorder, AFailedWriteEndsTheRecordingWithAMessage) {
    // Declared before the recorder and so destroyed after it, since its callback holds references
    // to these three. The lock lets that callback run on another thread.
    std::mutex lock;
    std::condition_variable signal;
    std::string ended;
    CCaptureRecorder recorder([&](const std::string& message) {
        std::lock_guard guard(lock);
        ended = message;
        signal.notify_all();
    });
    // A file that may not grow past 4 KiB stands for a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    // Only the soft limit drops, so it can be raised again later. With SIGXFSZ ignored, a write
    // beyond it fails with an error instead of ending the process.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string path = TempPath("full.pcap");
    std::string message;
    ASSERT_TRUE(recorder.Start(path, message)) << message;
    recorder.OnOpened(1, {"192.0.2.1", 876, "192.0.2.10", 40000, false});
    // PUSH is far larger than 4096 bytes, so recording it must hit the limit.
    recorder.OnReceived(1, PUSH);
    {
        std::unique_lock guard(lock);
        // The predicate covers a message that arrived before the wait began, as well as spurious
        // wakeups.
        ASSERT_TRUE(signal.wait_for(guard, std::chrono::seconds(10), [&] { return !ended.empty(); }));
    }
    // The limit holds for every file this process writes, so it is lifted as soon as the failure
    // has been seen.
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_NE(ended.find(path), std::string::npos) << ended;
    EXPECT_FALSE(recorder.IsRecording());
    recorder.OnReceived(1, PING);  // taken and dropped, never blocking
    recorder.Stop();
    std::remove(path.c_str());

    // A failure to start is reported by the return value and message, here on a recorder whose
    // last recording had failed.
    EXPECT_FALSE(recorder.Start(TempPath("no/such/folder.pcap"), message));
    EXPECT_NE(message.find("无法录制"), std::string::npos);
}

}  // namespace
}  // namespace jrv::test
