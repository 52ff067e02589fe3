// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What send takes for a refused connect.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "msgset/expected_answers.h"

namespace jrv {
namespace {

TEST(SendAnswersTest, AConnectRefusalIsAWholeShortConnectAnswerWithACodeNotZero) {
    struct Case {
        std::vector<uint8_t> packet;
        bool refusal;
    };
    const Case CASES[] = {
        {{0x20, 0x02, 0x00, 0x05}, true},
        {{0x20, 0x02, 0x00, 0x00}, false},        // accepted
        {{0x20, 0x02, 0x07, 0x0C}, true},         // flags and code outside their tables
        {{0x20, 0x02, 0x00, 0x05, 0x00}, false},  // a byte follows
        {{0x20, 0x82, 0x00, 0x00, 0x05}, false},  // the length in two bytes
        {{0x20, 0x03, 0x00, 0x05, 0x00}, false},
        {{0x20, 0x02, 0x00}, false},              // cut short
        {{0x90, 0x02, 0x00, 0x05}, false},
        {{}, false},
    };
    for (const Case& c : CASES) EXPECT_EQ(IsConnectRefusal(c.packet), c.refusal) << testing::PrintToString(c.packet);
}

}  // namespace
}  // namespace jrv
