// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CLogWriter on a pipe and on a named one (which writes that must not wait
// reach another way): entries are written before their release, a reader
// that stops never holds up the releases for long, and what was lost is said.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <future>
#include <string>

#include "codec/hex_text.h"
#include "server/log_writer.h"
#include "server/server_texts.h"

namespace jrv::test {
namespace {

constexpr auto STALL = std::chrono::milliseconds(100);

enum class PipeKind { ANONYMOUS, NAMED };

class LogWriterTest : public ::testing::TestWithParam<PipeKind> {
protected:
    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);  // the reader goes first at the end
        if (GetParam() == PipeKind::ANONYMOUS) {
            ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        } else {
            std::string pattern = ::testing::TempDir() + "log_writer_XXXXXX";
            ASSERT_NE(mkdtemp(pattern.data()), nullptr);
            directory = pattern;
            const std::string fifo = directory + "/out";
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            fds[0] = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            fds[1] = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fds[0], 0);
            ASSERT_GE(fds[1], 0);
        }
        writer = std::make_unique<CLogWriter>(fds[1], [](std::string_view text) { return "[t]" + std::string(text); },
                                              size_t{1} << 20, STALL);
        // The writer gives a pipe more room; these tests fill the default 64 KiB.
        ASSERT_GE(fcntl(fds[1], F_SETPIPE_SZ, 65536), 65536);
    }
    void TearDown() override {
        writer->Finish(std::chrono::milliseconds(0));
        close(fds[0]);  // a write blocked on the pipe ends now
        writer.reset();
        close(fds[1]);
        if (!directory.empty()) {
            unlink((directory + "/out").c_str());
            rmdir(directory.c_str());
        }
    }
    // Reads what the pipe holds, waiting up to a second for the first bytes.
    std::string ReadSome() {
        std::string text;
        pollfd ready{fds[0], POLLIN, 0};
        while (poll(&ready, 1, text.empty() ? 1000 : 0) > 0) {
            char chunk[65536];
            const ssize_t got = read(fds[0], chunk, sizeof chunk);
            if (got <= 0) break;
            text.append(chunk, static_cast<size_t>(got));
        }
        return text;
    }
    // A batch whose release fulfils the promise, and what the pipe held by then.
    std::future<void> Submit(ServerEntry entry) {
        auto released = std::make_shared<std::promise<void>>();
        auto future = released->get_future();
        std::vector<ServerEntry> entries;
        entries.push_back(std::move(entry));
        writer->Submit(std::move(entries), [released] { released->set_value(); });
        return future;
    }
    std::future<void> Submit(std::string entry) { return Submit(ServerEntry(std::move(entry))); }

    int fds[2] = {-1, -1};
    std::string directory;  // of the named pipe
    std::unique_ptr<CLogWriter> writer;
};

INSTANTIATE_TEST_SUITE_P(Pipes, LogWriterTest, ::testing::Values(PipeKind::ANONYMOUS, PipeKind::NAMED),
                         [](const ::testing::TestParamInfo<PipeKind>& info) {
                             return info.param == PipeKind::ANONYMOUS ? "Anonymous" : "Named";
                         });

TEST_P(LogWriterTest, EntriesAreWrittenBeforeTheirRelease) {
    auto released = Submit("one\r\n");
    released.wait();
    // Released means written: the bytes are in the pipe already.
    pollfd ready{fds[0], POLLIN, 0};
    EXPECT_EQ(poll(&ready, 1, 0), 1);
    EXPECT_EQ(ReadSome(), "one\r\n");
    EXPECT_EQ(writer->Lost(), 0u);
}

// One entry larger than the whole queue (a large packet's) is written whole,
// in order with what follows it, and nothing is counted lost.
TEST_P(LogWriterTest, AnEntryLargerThanTheQueueIsStillWritten) {
    const std::string large(size_t{3} << 20, 'y');  // the queue holds 1 MiB
    auto first = Submit(large + "\r\n");
    auto second = Submit("after\r\n");
    std::string text;
    while (text.size() < large.size() + 9) {
        const std::string got = ReadSome();
        if (got.empty()) break;
        text += got;
    }
    EXPECT_EQ(first.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(second.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(text == large + "\r\nafter\r\n") << text.size();
    EXPECT_EQ(writer->Lost(), 0u);
}

// An entry with a body is written as its body is made, whole, before its
// release and in order with what follows it.
TEST_P(LogWriterTest, AnEntryWithABodyIsWrittenAsItsWholeText) {
    std::vector<uint8_t> bytes(size_t{1} << 20);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    auto body = std::make_shared<EntryBody>();
    body->hexParts = {SharedBytes(bytes)};
    body->after = "\r\n";
    const std::string expected = "head " + BytesToHexText(bytes) + "\r\nafter\r\n";
    auto first = Submit(ServerEntry("head ", std::move(body)));
    auto second = Submit("after\r\n");
    std::string text;
    while (text.size() < expected.size()) {
        const std::string got = ReadSome();
        if (got.empty()) break;
        text += got;
    }
    EXPECT_EQ(first.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(second.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(text == expected) << text.size();
    EXPECT_EQ(writer->Lost(), 0u);
}

TEST_P(LogWriterTest, AStalledOutputReleasesEverythingAndCountsWhatIsLost) {
    // Fill the pipe until a write blocks, with nobody reading.
    const std::string big(size_t{256} << 10, 'x');
    std::vector<std::future<void>> releases;
    releases.push_back(Submit(big));
    for (int i = 0; i < 20; ++i) releases.push_back(Submit("entry " + std::to_string(i) + "\r\n"));
    // Every release comes though the output takes nothing more.
    for (auto& release : releases) {
        ASSERT_EQ(release.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    }
    EXPECT_EQ(writer->Lost(), 20u);
    // While stalled, new entries are lost at once and released at once.
    auto late = Submit("late\r\n");
    EXPECT_EQ(late.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(writer->Lost(), 21u);
    // Once the output moves, one entry says how many were lost.
    std::string text;
    const std::string told = std::string(LOG_LOST_TEXT_BEFORE) + "21" + std::string(LOG_LOST_TEXT_AFTER);
    for (int i = 0; i < 100 && text.find(told) == std::string::npos; ++i) text += ReadSome();
    EXPECT_NE(text.find("[t]" + told), std::string::npos);
    EXPECT_EQ(text.find("entry 0"), std::string::npos);
}

TEST_P(LogWriterTest, FinishGivesUpOnAStuckOutputWithinItsLimit) {
    const std::string big(size_t{256} << 10, 'x');
    Submit(big);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(writer->Finish(std::chrono::milliseconds(200)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));  // a hang, not a speed
}

}  // namespace
}  // namespace jrv::test
