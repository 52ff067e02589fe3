// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The loop's own work: tasks and timers from other threads wake it, in
// order, and a Quit ends it wherever it stands.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "net/event_loop.h"
#include "net/wait.h"

namespace jrv::test {
namespace {

using namespace std::chrono_literals;
constexpr auto WAIT_LIMIT = std::chrono::seconds(5);

// A loop on its own thread that runs its posted work at every pass.
class EventLoopTest : public ::testing::Test {
protected:
    void StartLoop() {
        loop.Start([this](std::span<const Readiness> ready) {
            for (const Readiness& one : ready) seen.push_back(one.tag);
            loop.RunTasks();
            return true;
        });
    }
    void TearDown() override {
        loop.Quit();
        loop.Join();
    }
    CEventLoop loop;
    std::vector<uint64_t> seen;  // the loop's thread only
};

TEST_F(EventLoopTest, TasksFromAnotherThreadRunOnTheLoopInTheirOrder) {
    ASSERT_TRUE(loop.IsOpen());
    StartLoop();
    std::vector<int> ran;
    std::promise<std::thread::id> done;
    for (int i = 0; i < 100; ++i) loop.Post([&, i] { ran.push_back(i); });
    loop.Post([&] { done.set_value(std::this_thread::get_id()); });
    auto where = done.get_future();
    ASSERT_EQ(where.wait_for(WAIT_LIMIT), std::future_status::ready);
    EXPECT_NE(where.get(), std::this_thread::get_id());
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[static_cast<size_t>(i)], i);
}

TEST_F(EventLoopTest, TimersRunOnceDueSoonestFirstAndTasksOnTheLoopNeedNoWake) {
    StartLoop();
    std::vector<int> order;
    std::promise<void> done;
    const auto now = CEventLoop::Clock::now();
    loop.AddTimer(now + 30ms, [&] {
        order.push_back(2);
        // Posted on the loop's own thread: it runs at the next pass without a wake.
        loop.Post([&] {
            order.push_back(3);
            done.set_value();
        });
    });
    loop.AddTimer(now + 10ms, [&] { order.push_back(1); });
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(WAIT_LIMIT), std::future_status::ready);
    EXPECT_GE(CEventLoop::Clock::now(), now + 30ms);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(EventLoopTest, AWatchedDescriptorComesBackWithItsTag) {
    CRaisedFlag flag;
    ASSERT_TRUE(loop.Poller().Watch(flag.Get(), 42, NET_READABLE));
    std::promise<void> done;
    loop.Start([&](std::span<const Readiness> ready) {
        for (const Readiness& one : ready) {
            if (one.tag != 42) continue;
            loop.Poller().Unwatch(flag.Get());
            done.set_value();
        }
        return true;
    });
    flag.Raise();
    EXPECT_EQ(done.get_future().wait_for(WAIT_LIMIT), std::future_status::ready);
}

TEST(EventLoopEnd, AQuitBeforeTheThreadBeganStillEndsIt) {
    CEventLoop loop;
    int passes = 0;
    loop.Start([&](std::span<const Readiness>) { return ++passes < 1'000'000; });
    loop.Quit();
    loop.Join();
    EXPECT_FALSE(loop.IsRunning());
}

TEST(EventLoopEnd, TasksAfterAQuitInTheSamePassDoNotRun) {
    CEventLoop loop;
    bool later = false;
    loop.Post([&] { loop.Quit(); });
    loop.Post([&] { later = true; });
    loop.Run([&](std::span<const Readiness>) {
        loop.RunTasks();
        return true;
    });
    EXPECT_FALSE(later);
}

TEST(EventLoopEnd, APassThatReturnsFalseEndsRunOnTheCallingThread) {
    CEventLoop loop;
    int passes = 0;
    loop.SetAgain(true);
    loop.Run([&](std::span<const Readiness>) {
        loop.SetAgain(true);  // for the next wait only
        return ++passes < 3;
    });
    EXPECT_EQ(passes, 3);
}

}  // namespace
}  // namespace jrv::test
