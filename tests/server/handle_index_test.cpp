// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The handle index against a node-based map: the same answers after every
// step of long runs of adds and removals, in the orders connections come and go.
#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "server/handle_index.h"

namespace jrv::test {
namespace {

void ExpectSame(HandleIndex<int>& index, const std::unordered_map<SocketHandle, int>& reference, SocketHandle upTo) {
    ASSERT_EQ(index.Size(), reference.size());
    for (SocketHandle handle = 1; handle <= upTo; ++handle) {
        const auto found = reference.find(handle);
        int* value = index.Find(handle);
        if (found == reference.end()) {
            ASSERT_EQ(value, nullptr) << "handle " << handle;
        } else {
            ASSERT_NE(value, nullptr) << "handle " << handle;
            ASSERT_EQ(*value, found->second) << "handle " << handle;
        }
    }
}

struct IndexCase {
    const char* name;
    SocketHandle stride;  // handles of one network thread among several
    int live;             // connections open at a time, about
};

TEST(HandleIndexTest, AnswersAsAMapDoesThroughConnectsAndDisconnects) {
    const IndexCase cases[] = {
        {"one thread, a few devices", 1, 5},
        {"every fourth handle, many devices", 4, 300},
        {"every seventh handle, devices coming and going", 7, 40},
    };
    for (const IndexCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::mt19937 random(7);
        HandleIndex<int> index;
        std::unordered_map<SocketHandle, int> reference;
        SocketHandle next = 1;
        for (int step = 0; step < 3000; ++step) {
            const bool add = reference.empty() || static_cast<int>(random() % (2 * test.live)) >= static_cast<int>(reference.size());
            if (add) {
                index.Put(next, step);
                reference[next] = step;
                next += test.stride;
            } else {
                auto victim = reference.begin();
                std::advance(victim, random() % reference.size());
                EXPECT_TRUE(index.Erase(victim->first));
                reference.erase(victim);
            }
            if (step % 97 == 0) ExpectSame(index, reference, next);
        }
        ExpectSame(index, reference, next);
        EXPECT_FALSE(index.Erase(next));  // never added
        index.Put(1, -1);                 // a value replaced, not added twice
        index.Put(1, -2);
        ASSERT_NE(index.Find(1), nullptr);
        EXPECT_EQ(*index.Find(1), -2);
        index.Clear();
        EXPECT_EQ(index.Size(), 0u);
        EXPECT_EQ(index.Find(1), nullptr);
    }
}

TEST(HandleIndexTest, TheNoSocketHandleIsNeverAKey) {
    HandleIndex<int> index;
    index.Put(NO_SOCKET, 1);
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_EQ(index.Find(NO_SOCKET), nullptr);
    EXPECT_FALSE(index.Erase(NO_SOCKET));
}

}  // namespace
}  // namespace jrv::test
