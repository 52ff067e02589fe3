/*
 * Run queues a wrapper around the call and sleeps on a condition variable until the phase is DONE,
 * or until Close comes while the call has not started. One mutex guards the phase, so either the
 * wrapper claims the call first or the closing wins, never both.
 */
#include "server/hand_off.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace jrv {

// Shared with every queued call, so a call that runs after the hand-off is
// gone still finds it closed.
struct CHandOff::State {
    enum class Phase { IDLE, QUEUED, RUNNING, DONE };
    mutable std::mutex lock;
    std::condition_variable changed;
    bool closed = false;
    Phase phase = Phase::IDLE;
    uint64_t current = 0;  // number of the call Run waits for
    std::thread::id runner;
};

CHandOff::CHandOff(PostFunction post) : post_(std::move(post)), state_(std::make_shared<State>()) {}

CHandOff::~CHandOff() { Close(); }

bool CHandOff::Run(std::function<void()> call) {
    using Phase = State::Phase;
    uint64_t number = 0;
    {
        std::lock_guard guard(state_->lock);
        if (state_->closed) return false;
        number = ++state_->current;
        state_->phase = Phase::QUEUED;
    }
    // Posted with the lock released, since the wrapper takes the same lock on the owner's thread.
    post_([state = state_, number, call = std::move(call)] {
        {
            std::lock_guard guard(state->lock);
            if (state->closed || state->current != number || state->phase != Phase::QUEUED) return;
            state->phase = Phase::RUNNING;
            state->runner = std::this_thread::get_id();
        }
        // Runs unlocked, so the call itself may use Close or InCallOnThisThread without deadlock.
        call();
        {
            std::lock_guard guard(state->lock);
            state->phase = Phase::DONE;
            state->runner = {};
        }
        state->changed.notify_all();
    });
    std::unique_lock guard(state_->lock);
    state_->changed.wait(guard, [&] {
        // Closed while QUEUED ends the wait with false; closed while RUNNING waits on for DONE and
        // gives true.
        return state_->phase == Phase::DONE || (state_->closed && state_->phase != Phase::RUNNING);
    });
    const bool ran = state_->phase == Phase::DONE;
    state_->phase = Phase::IDLE;
    return ran;
}

void CHandOff::Close() {
    {
        std::lock_guard guard(state_->lock);
        state_->closed = true;
    }
    state_->changed.notify_all();
}

bool CHandOff::InCallOnThisThread() const {
    std::lock_guard guard(state_->lock);
    // The phase alone would also be true for other threads, hence the runner's ID.
    return state_->phase == State::Phase::RUNNING && state_->runner == std::this_thread::get_id();
}

}  // namespace jrv
