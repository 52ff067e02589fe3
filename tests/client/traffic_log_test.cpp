// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Tests of the traffic log and its time stamps.
#include <gtest/gtest.h>

#include <ctime>

#include "client/log_time.h"
#include "client/traffic_log.h"

namespace jrv {
namespace {

TEST(LogTime, FormatsHoursMinutesSecondsAndFourDigitMilliseconds) {
    struct Case {
        LogTime time;
        const char* text;
    };
    // The milliseconds are padded to four digits, so 25 becomes 0025 and the largest value, 999,
    // becomes 0999.
    const Case cases[] = {
        {{14, 3, 7, 25}, "14:03:07.0025"},
        {{0, 0, 0, 0}, "00:00:00.0000"},
        {{9, 5, 1, 250}, "09:05:01.0250"},
        {{23, 59, 59, 999}, "23:59:59.0999"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatLogTime(c.time), c.text);
}

TEST(LogTime, ReadsTheLocalClockToTheMillisecond) {
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 4;
    local.tm_mday = 17;
    local.tm_hour = 14;
    local.tm_min = 3;
    local.tm_sec = 7;
    // With -1, mktime itself finds out whether summer time applies on that day, so the hour stays
    // 14 in the time zone of the machine.
    local.tm_isdst = -1;
    // 25'900 microseconds are 25.9 ms. The expected 0025 shows that the fraction is cut off;
    // rounding would give 0026.
    const auto moment = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::microseconds(25'900);
    const LogTime time = LocalLogTime(moment);
    EXPECT_EQ(FormatLogTime(time), "14:03:07.0025");
}

TEST(TrafficLog, EntryIsTimeTextAndAnEmptyLineNewestFirst) {
    CTrafficLog log;
    log.AddEntry({14, 3, 7, 25}, "0X20 0X02 0X00 0X00 ");
    // The blank that ends the hex text stays. The first CR LF ends the entry's line and the second
    // makes the empty line.
    EXPECT_EQ(log.Text(), "[14:03:07.0025] 0X20 0X02 0X00 0X00 \r\n\r\n");

    // A text typed by hand is kept as it is.
    log.AddEntry({14, 3, 8, 0}, "c0  00");
    log.AddEntry({14, 3, 9, 1}, "0XD0 0X00 ");
    EXPECT_EQ(log.Text(),
              "[14:03:09.0001] 0XD0 0X00 \r\n\r\n"
              "[14:03:08.0000] c0  00\r\n\r\n"
              "[14:03:07.0025] 0X20 0X02 0X00 0X00 \r\n\r\n");
    // Index 0 is the newest entry and the highest index the oldest. An index equal to the count
    // gives an empty string, not an error.
    ASSERT_EQ(log.EntryCount(), 3u);
    EXPECT_EQ(log.Entry(0), "[14:03:09.0001] 0XD0 0X00 \r\n\r\n");
    EXPECT_EQ(log.Entry(2), "[14:03:07.0025] 0X20 0X02 0X00 0X00 \r\n\r\n");
    EXPECT_EQ(log.Entry(3), "");
    EXPECT_EQ(log.TextSize(), log.Text().size());
}

TEST(TrafficLog, EmptyTextAddsNothingAndClearStartsAfresh) {
    CTrafficLog log;
    log.AddEntry({1, 2, 3, 4}, "");
    EXPECT_EQ(log.EntryCount(), 0u);
    EXPECT_EQ(log.Text(), "");

    log.AddEntry({1, 2, 3, 4}, "0XC0 0X00 ");
    log.AddEntry({1, 2, 3, 5}, "0XC0 0X00 ");
    log.Clear();
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(log.EntryCount(), 0u);
    EXPECT_EQ(log.TextSize(), 0u);
    // The new entry must stand alone, with nothing left over from the two cleared ones.
    log.AddEntry({1, 2, 3, 6}, "0XD0 0X00 ");
    EXPECT_EQ(log.Text(), "[01:02:03.0006] 0XD0 0X00 \r\n\r\n");
}

}  // namespace
}  // namespace jrv
