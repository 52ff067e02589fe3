// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "server/log_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "net/wait.h"
#include "server/server_texts.h"

namespace jrv {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Written in pieces, so a slow reader shows as progress, not as a stall.
constexpr size_t WRITE_PIECE = size_t{64} << 10;
constexpr auto WATCH_PERIOD = std::chrono::milliseconds(50);
// A larger batch is never written in passing: what the output did not take
// would be moved on the caller's (a network) thread.
constexpr size_t PASSING_LIMIT = size_t{4} << 20;
constexpr size_t PIPE_ROOM = size_t{1} << 20;

struct Batch {
    std::string text;
    size_t entries = 0;
    TurnRelease written;
    bool oversized = false;  // larger than the whole queue: counted apart
    std::shared_ptr<const EntryBody> body;  // written after text, as it is made
};

}  // namespace

struct CLogWriter::State {
    // Its own duplicate, closed when the last thread lets go of the state: a
    // writer left to end on its own never writes to a descriptor reused by then.
    int descriptor = -1;
    // A pipe refuses RWF_NOWAIT when it is a named one: writes that must not
    // wait go through a description of the same pipe of its own, non-blocking
    // (the process's standard output keeps its own mode).
    int nowaitDescriptor = -1;
    ~State() {
        if (descriptor >= 0) close(descriptor);
        if (nowaitDescriptor >= 0) close(nowaitDescriptor);
    }
    MakeEntry makeEntry;
    size_t queueLimit = 0;
    std::chrono::milliseconds stallLimit{};

    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<Batch> queue;
    size_t queuedBytes = 0;
    bool oversizedWaiting = false;  // one batch larger than the queue may wait beside it
    size_t lost = 0;          // in total
    size_t lostUntold = 0;    // not yet said in an entry
    bool writing = false;
    bool stalled = false;
    bool broken = false;      // the output is gone: nothing more is written
    bool stopping = false;
    bool done = false;
    SteadyClock::time_point progress;
    TurnRelease inFlight;     // the release of the batch being written
    size_t inFlightEntries = 0;  // and its entries
    bool nowaitRefused = false;  // the output does not take writes that must not wait

    // Under the lock: the batch is given up; its release is handed back.
    void Drop(Batch& batch, std::vector<TurnRelease>& releases) {
        lost += batch.entries;
        lostUntold += batch.entries;
        if (batch.written) releases.push_back(std::move(batch.written));
    }

    // Under the lock: as much of the text as the output takes without
    // waiting. True when it took all; what it did not take stays in text.
    bool WriteNow(std::string& text) {
        if (nowaitRefused && nowaitDescriptor < 0) return false;
        size_t at = 0;
        while (at < text.size()) {
            iovec piece{text.data() + at, text.size() - at};
            const ssize_t n = nowaitDescriptor >= 0 ? ::writev(nowaitDescriptor, &piece, 1)
                                                    : pwritev2(descriptor, &piece, 1, -1, RWF_NOWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EOPNOTSUPP || errno == EINVAL || errno == ESPIPE)) nowaitRefused = true;
            if (n < 0 && errno == EPIPE) broken = true;
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        text.erase(0, at);
        return text.empty();
    }

    // Outside the lock. False when the output is gone.
    bool WriteAll(std::string_view text) {
        size_t at = 0;
        while (at < text.size()) {
            const size_t piece = std::min(WRITE_PIECE, text.size() - at);
            const ssize_t n = ::write(descriptor, text.data() + at, piece);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                WaitItem ready{descriptor, WAIT_WRITABLE, 0};
                WaitForAny({&ready, 1}, 100);
                continue;
            }
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
            std::lock_guard guard(lock);
            progress = SteadyClock::now();
        }
        return true;
    }

    // Outside the lock, as WriteAll.
    bool WriteBody(const EntryBody& body) {
        return StreamBody(body, [this](std::string_view piece) { return WriteAll(piece); });
    }

    void Run() {
        std::unique_lock guard(lock);
        for (;;) {
            changed.wait(guard, [&] { return !queue.empty() || stopping; });
            if (queue.empty()) break;
            Batch batch = std::move(queue.front());
            queue.pop_front();
            if (batch.oversized) {
                oversizedWaiting = false;
            } else {
                queuedBytes -= batch.text.size();
            }
            writing = true;
            progress = SteadyClock::now();
            inFlight = std::move(batch.written);
            inFlightEntries = batch.entries;
            guard.unlock();
            const bool wrote = !broken && WriteAll(batch.text) && (batch.body == nullptr || WriteBody(*batch.body));
            // Giving a large entry's memory back takes milliseconds, which the
            // batches behind it need not wait for.
            if (batch.text.size() >= PASSING_LIMIT || batch.body != nullptr) {
                std::thread([spent = std::move(batch.text), body = std::move(batch.body)] {}).detach();
            }
            std::string().swap(batch.text);
            guard.lock();
            writing = false;
            stalled = false;
            inFlightEntries = 0;
            if (!wrote) broken = true;
            TurnRelease release = std::move(inFlight);
            inFlight = nullptr;
            std::string told;
            if (wrote && lostUntold > 0) {
                told = makeEntry(std::string(LOG_LOST_TEXT_BEFORE) + std::to_string(lostUntold) + std::string(LOG_LOST_TEXT_AFTER));
                lostUntold = 0;
            }
            guard.unlock();
            if (release) release();
            if (!told.empty() && !WriteAll(told)) {
                std::lock_guard again(lock);
                broken = true;
            }
            guard.lock();
        }
        done = true;
        changed.notify_all();
    }

    // Declares the output stalled when a write has made no progress for the limit.
    void Watch() {
        std::unique_lock guard(lock);
        while (!done) {
            changed.wait_for(guard, WATCH_PERIOD);
            if (!writing || stalled || SteadyClock::now() - progress < stallLimit) continue;
            stalled = true;
            std::vector<TurnRelease> releases;
            if (inFlight) releases.push_back(std::move(inFlight));  // written when the output moves, if ever
            inFlight = nullptr;
            for (Batch& batch : queue) Drop(batch, releases);
            queue.clear();
            queuedBytes = 0;
            oversizedWaiting = false;
            guard.unlock();
            for (auto& release : releases) release();
            guard.lock();
        }
    }
};

CLogWriter::CLogWriter(int descriptor, MakeEntry makeEntry, size_t queueLimit, std::chrono::milliseconds stallLimit)
    : state_(std::make_shared<State>()) {
    state_->descriptor = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    // A pipe holds 64 KiB by default: a large entry would cost the reader and
    // this writer a switch every 64 KiB. More room, where the system allows.
    struct stat status {};
    if (state_->descriptor >= 0 && fstat(state_->descriptor, &status) == 0 && S_ISFIFO(status.st_mode)) {
        fcntl(state_->descriptor, F_SETPIPE_SZ, static_cast<int>(PIPE_ROOM));
        const std::string own = "/proc/self/fd/" + std::to_string(state_->descriptor);
        state_->nowaitDescriptor = ::open(own.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }
    state_->makeEntry = std::move(makeEntry);
    state_->queueLimit = queueLimit;
    state_->stallLimit = stallLimit;
    std::thread([state = state_] { state->Run(); }).detach();
    std::thread([state = state_] { state->Watch(); }).detach();
}

CLogWriter::~CLogWriter() { Finish(std::chrono::milliseconds(0)); }

void CLogWriter::Submit(std::vector<ServerEntry>&& entries, TurnRelease written) {
    Batch batch;
    batch.entries = entries.size();
    if (entries.size() == 1) {
        batch.text = std::move(entries.front().text);  // a large entry comes alone: never copied
        batch.body = std::move(entries.front().body);
    } else {
        size_t size = 0;
        for (const auto& entry : entries) size += entry.text.size();
        batch.text.reserve(size);
        for (auto& entry : entries) {
            // Not one conditional expression: its value would be a copy of every text entry.
            if (entry.body == nullptr) {
                batch.text += entry.text;
            } else {
                batch.text += WholeText(std::move(entry));
            }
        }
    }
    batch.written = std::move(written);
    batch.oversized = batch.text.size() > state_->queueLimit;
    std::vector<TurnRelease> releases;
    {
        std::lock_guard guard(state_->lock);
        // A batch larger than the whole queue (one large entry) still goes, one at a time.
        const bool full = batch.oversized ? state_->oversizedWaiting
                                          : state_->queuedBytes + batch.text.size() > state_->queueLimit;
        if (state_->broken || state_->stopping) {
            if (batch.written) releases.push_back(std::move(batch.written));
        } else if (state_->stalled || full) {
            state_->Drop(batch, releases);
        } else if (state_->queue.empty() && !state_->writing && state_->lostUntold == 0 && batch.body == nullptr &&
                   batch.text.size() <= PASSING_LIMIT && state_->WriteNow(batch.text)) {
            // Written in passing: no hand-off to the writer delays the answers.
            if (batch.written) releases.push_back(std::move(batch.written));
        } else if (!state_->broken) {
            if (batch.oversized) {
                state_->oversizedWaiting = true;
            } else {
                state_->queuedBytes += batch.text.size();
            }
            state_->queue.push_back(std::move(batch));
            state_->changed.notify_all();
        } else if (batch.written) {
            releases.push_back(std::move(batch.written));
        }
    }
    for (auto& release : releases) release();
}

void CLogWriter::SubmitText(std::string text) {
    std::lock_guard guard(state_->lock);
    if (state_->broken || state_->stopping || state_->stalled) return;
    state_->queuedBytes += text.size();
    Batch batch;
    batch.text = std::move(text);
    state_->queue.push_back(std::move(batch));
    state_->changed.notify_all();
}

bool CLogWriter::Finish(std::chrono::milliseconds limit) {
    std::vector<TurnRelease> releases;
    {
        std::unique_lock guard(state_->lock);
        state_->stopping = true;
        state_->changed.notify_all();
        if (state_->changed.wait_for(guard, limit, [&] { return state_->done; })) return true;
        // What did not get out in time is given up: it would be lost with the process.
        state_->lost += state_->inFlightEntries;
        state_->inFlightEntries = 0;
        for (Batch& batch : state_->queue) state_->Drop(batch, releases);
        state_->queue.clear();
        state_->queuedBytes = 0;
        state_->oversizedWaiting = false;
    }
    for (auto& release : releases) release();
    return false;
}

size_t CLogWriter::Lost() const {
    std::lock_guard guard(state_->lock);
    return state_->lost;
}

}  // namespace jrv
