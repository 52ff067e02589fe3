// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CLogWriter: writes the headless server's log to a descriptor (standard
// output) on a thread of its own, so no network thread ever waits for the
// output, while each turn's entries are still written before that turn's
// answers go out (their release is called once the entries are written).
//
// The queue is bounded. A batch that finds it full is dropped and counted;
// when the output takes nothing for the stall limit (a pipe nobody reads),
// everything queued is dropped and counted too, and until the output moves
// again each new batch is. Either way the dropped batches' answers go at
// once, and once a write succeeds again one entry says how many were lost.
//
// An entry with a body (server_entry.h) is written as its body is made, a
// piece at a time, on the writer's thread. What its body holds is bounded by
// whoever made it (the server's budget for packets), so the queue counts only
// its text.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/server_entry.h"
#include "server/socket_types.h"

namespace jrv {

constexpr size_t LOG_QUEUE_LIMIT = size_t{32} << 20;
constexpr auto LOG_STALL_LIMIT = std::chrono::milliseconds(500);

// It writes to a duplicate of the descriptor, so the caller may close its own at any time.
class CLogWriter {
public:
    using MakeEntry = std::function<std::string(std::string_view text)>;

    CLogWriter(int descriptor, MakeEntry makeEntry, size_t queueLimit = LOG_QUEUE_LIMIT,
               std::chrono::milliseconds stallLimit = LOG_STALL_LIMIT);
    // Finish with no time to spare.
    ~CLogWriter();
    CLogWriter(const CLogWriter&) = delete;
    CLogWriter& operator=(const CLogWriter&) = delete;

    // The entries of one turn, in order; written (may be empty) is called once.
    // An entry with a body comes alone (CServerLog sees to that); among others it is made whole.
    void Submit(std::vector<ServerEntry>&& entries, TurnRelease written);
    // Text that is no entry (a command's answer), queued in order with them.
    void SubmitText(std::string text);
    // Writes what is queued for at most `limit`, then stops the writer; false
    // when the output did not take it all (the thread is then left to end,
    // and the entries it still holds count as lost).
    bool Finish(std::chrono::milliseconds limit);
    // Entries given up for lost so far: dropped, or (after Finish) not written in time.
    size_t Lost() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace jrv
