// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// "Nothing came" shown by a round trip instead of a wait: the server answers
// the packets of one connection in order, so when the answer to a probe sent
// now is the next thing a device receives, nothing else was on its way.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/hex_text.h"
#include "packets.h"
#include "test_device.h"

namespace jrv::test {

// A message number no test uses for anything else, so its acknowledgement is
// like no other answer.
inline constexpr uint16_t PROBE_NUMBER = 0x7E57;

inline ::testing::AssertionResult AnsweredNext(TestDevice& device, std::span<const uint8_t> probe,
                                               std::span<const uint8_t> answer) {
    if (!device.Send(probe)) return ::testing::AssertionFailure() << "the probe could not be sent";
    const std::vector<uint8_t> got = device.Read(answer.size());
    if (std::ranges::equal(got, answer)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected the probe's answer " << BytesToHexText(answer)
                                         << "; came first: " << BytesToHexText(got);
}

// The probe of a logged-in device: an acknowledged save data.
inline ::testing::AssertionResult NothingBeforeASaveAnswer(TestDevice& device) {
    const std::vector<uint8_t> answer{0x90, 0x04, 0x40, PROBE_NUMBER >> 8, PROBE_NUMBER & 0xFF, 0x00};
    return AnsweredNext(device, SaveDataPacket(std::nullopt, PROBE_NUMBER), answer);
}

// A ping, where save data is what the test shapes.
inline ::testing::AssertionResult NothingBeforeAPingAnswer(TestDevice& device) {
    return AnsweredNext(device, PingPacket(), std::vector<uint8_t>{0xD0, 0x00});
}

}  // namespace jrv::test
