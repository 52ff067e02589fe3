// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "fleet/worker.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "fleet/answer.h"
#include "net/stream_socket.h"
#include "codec/frame.h"
#include "codec/message_catalogue.h"

namespace jrv {

namespace {

using Clock = std::chrono::steady_clock;

// Connection attempts under way at once across the fleet when no rate is set:
// as fast as the server accepts, without overflowing even a short listen
// queue (a refused handshake waits a whole second before its retry).
constexpr int CONNECT_WINDOW = 8;
constexpr auto CONNECT_RETRY = std::chrono::milliseconds(1);
constexpr size_t READ_CHUNK = 1024;
constexpr std::array<uint8_t, 2> PING = {MSG_PING, 0x00};
constexpr int KIND_COUNT = 2;
constexpr size_t NOT_FOUND = SIZE_MAX;

int At(FleetRequestKind kind) { return static_cast<int>(kind); }

}  // namespace

enum class FleetDeviceState : uint8_t { IDLE, CONNECTING, LOGGING_IN, CONNECTED, CLOSED };

// What a request touches comes first, together, so it takes two cache lines.
struct alignas(64) FleetDevice {
    FleetDevice(int deviceNumber, uint32_t localIndex) : number(deviceNumber), local(localIndex) {}

    FleetDeviceState state = FleetDeviceState::IDLE;
    bool watchingWrites = false;
    uint16_t lastNumber = 0;
    CStreamSocket socket;
    std::array<int, KIND_COUNT> inFlight{};
    std::array<uint32_t, KIND_COUNT> sent{};
    // To send; the first `outboxSent` bytes have gone already.
    size_t outboxSent = 0;
    std::vector<uint8_t> outbox;
    // Received bytes that are not yet a whole packet.
    std::vector<uint8_t> partial;
    CFleetRequests outstanding;

    const int number;
    const uint32_t local;  // its place in the worker's list
    std::array<Clock::time_point, KIND_COUNT> due{};
    Clock::time_point since;  // start of the connection attempt
};

using State = FleetDeviceState;

void FleetWorkerCounts::AddTo(FleetCounts& counts) const {
    counts.connected += connected.Get();
    counts.refused += refused.Get();
    counts.dropped += dropped.Get();
    counts.requests += requests.Get();
    counts.answers += answers.Get();
    counts.missing += missing.Get();
    counts.wrong += wrong.Get();
    counts.commands += commands.Get();
    counts.up += up.Get();
}

CFleetWorker::CFleetWorker(const FleetPlan& plan, size_t index, const std::vector<int>& numbers,
                           std::function<void()> onDone)
    : plan_(plan), index_(index), buffer_(READ_CHUNK), onDone_(std::move(onDone)) {
    devices_.reserve(numbers.size());
    for (int number : numbers) {
        devices_.push_back(std::make_unique<Device>(number, static_cast<uint32_t>(devices_.size())));
    }
    timers_.Reserve(numbers.size() * KIND_COUNT);
    sending_ = !plan.options.connectFirst;
}

CFleetWorker::~CFleetWorker() { Join(); }

// The thread begins with its first connections and its first sweep.
void CFleetWorker::Start() {
    loop_.Post([this] {
        started_ = Clock::now();
        StartMore();
        Sweep();
    });
    loop_.Start([this](std::span<const Readiness> ready) { return RunPass(ready); });
}

void CFleetWorker::Stop() {
    stopAsked_.store(true, std::memory_order_release);
    loop_.Poller().Wake();
}

void CFleetWorker::Go() {
    goAsked_.store(true, std::memory_order_release);
    loop_.Poller().Wake();
}

void CFleetWorker::Join() { loop_.Join(); }

void CFleetWorker::Sample(FleetProgress& progress) const {
    counts_.AddTo(progress.counts);
    histogram_.AddTo(progress.latency);
}

// --- the loop ---

// One pass after each wait: the ready devices, then what was asked and what
// is due. False once the last device closed: then the thread ends.
bool CFleetWorker::RunPass(std::span<const Readiness> ready) {
    loop_.RunTasks();
    for (const Readiness& one : ready) {
        const uint32_t events = one.events;
        if (auto* device = static_cast<Device*>(one.Pointer())) OnReady(*device, events);
    }
    TakeAsked();
    RunDue();
    if (finished_) {
        onDone_();
        return false;
    }
    loop_.SetAgain(startMore_);
    loop_.SetDeadline(NextDue());
    return true;
}

// The soonest thing due; the loop's wait ends then, rounded up to the
// millisecond so it never wakes early and spins.
std::optional<CFleetWorker::Clock::time_point> CFleetWorker::NextDue() const {
    std::optional<Clock::time_point> soonest = timers_.Soonest();
    for (const auto& at : {pacerAt_, sweepAt_}) {
        if (at && (!soonest || *at < *soonest)) soonest = at;
    }
    return soonest;
}

void CFleetWorker::RunDue() {
    const auto now = Clock::now();
    while (const auto timer = timers_.TakeDue(now)) {
        OnTimer(*devices_[timer->device], static_cast<Kind>(timer->kind));
    }
    if (sweepAt_ && *sweepAt_ <= now) Sweep();
    if (pacerAt_ && *pacerAt_ <= now) {
        pacerAt_.reset();
        startMore_ = true;
    }
    if (startMore_) StartMore();
}

// What the control thread asked for since the last pass.
void CFleetWorker::TakeAsked() {
    if (goAsked_.load(std::memory_order_acquire)) BeginSending();
    if (stopAsked_.load(std::memory_order_acquire)) StopSending();
}

void CFleetWorker::OnReady(Device& device, uint32_t events) {
    if (device.state == State::CONNECTING) return OnConnected(device);
    if (device.state == State::CLOSED) return;  // closed earlier in this pass
    if (events & NET_WRITABLE) Flush(device);
    if (device.state != State::CLOSED && (events & (NET_READABLE | NET_HANGUP | NET_ERROR))) Receive(device);
}

// --- connecting ---

std::optional<uint32_t> CFleetWorker::Interval(Kind kind) const {
    return kind == Kind::PING ? plan_.options.pingIntervalMs : plan_.options.saveIntervalMs;
}

// With a number of requests per device: the device has not sent them all.
bool CFleetWorker::MaySend(const Device& device, Kind kind) const {
    const auto& count = plan_.options.requestsPerDevice;
    return !count || device.sent[At(kind)] < *count;
}

// Every request the device was to make is sent.
bool CFleetWorker::AllSent(const Device& device) const {
    if (!plan_.options.requestsPerDevice) return false;
    for (Kind kind : {Kind::PING, Kind::SAVE}) {
        if (Interval(kind) && MaySend(device, kind)) return false;
    }
    return true;
}

void CFleetWorker::StartMore() {
    startMore_ = false;
    if (stopping_) return;
    if (plan_.options.connectRate <= 0) {
        while (next_ < devices_.size() && TakeConnectSlot()) Connect(*devices_[next_++]);
        if (next_ == devices_.size() || connecting_ > 0) return;  // an ending attempt starts the next
        pacerAt_ = Clock::now() + CONNECT_RETRY;
        return;
    }
    const auto now = Clock::now();
    while (next_ < devices_.size() && StartTime(next_) <= now) Connect(*devices_[next_++]);
    if (next_ < devices_.size()) pacerAt_ = StartTime(next_);
}

// At a set rate the fleet's devices start one after the other in the order
// of their numbers, whichever worker has them.
Clock::time_point CFleetWorker::StartTime(size_t local) const {
    const double place = static_cast<double>(local * static_cast<size_t>(plan_.workers) + index_);
    return started_ + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(place / plan_.options.connectRate));
}

bool CFleetWorker::TakeConnectSlot() {
    if (plan_.connecting.fetch_add(1, std::memory_order_relaxed) < CONNECT_WINDOW) return true;
    plan_.connecting.fetch_sub(1, std::memory_order_relaxed);
    return false;
}

// An attempt ended: accepted, refused, or cut off by the end of the run.
void CFleetWorker::EndAttempt() {
    --connecting_;
    if (plan_.options.connectRate <= 0) plan_.connecting.fetch_sub(1, std::memory_order_relaxed);
}

void CFleetWorker::Connect(Device& device) {
    device.state = State::CONNECTING;
    device.since = Clock::now();
    ++connecting_;
    ++open_;
    bool connected = false;
    if (!device.socket.Connect(plan_.address, connected) ||
        !loop_.Poller().Watch(device.socket.Handle(), TagOf(&device), connected ? NET_READABLE : NET_WRITABLE)) {
        return Refuse(device);
    }
    device.watchingWrites = !connected;  // readiness to write ends the attempt
    if (connected) OnConnected(device);
}

// The connection attempt ended (the socket is ready to write, or failed).
void CFleetWorker::OnConnected(Device& device) {
    if (!device.socket.Connected()) return Refuse(device);
    device.socket.SetNoDelay();
    device.state = State::LOGGING_IN;
    const auto request = FleetConnectRequest(device.number, plan_.options.apiKey);
    device.outbox.insert(device.outbox.end(), request.begin(), request.end());
    Flush(device);
}

// --- receiving ---

// One receive per readiness: level-triggered, whatever is left comes back in
// the next pass. It lands in the thread's one buffer, which stays in the
// cache; only the start of a packet cut off at its end is kept by the device.
void CFleetWorker::Receive(Device& device) {
    const long long count = device.socket.Receive(buffer_);
    if (count == SOCKET_WOULD_BLOCK) return;
    if (count <= 0) return Lose(device);
    const auto now = Clock::now();
    std::span<const uint8_t> received(buffer_.data(), static_cast<size_t>(count));
    const bool continued = !device.partial.empty();
    if (continued) {
        device.partial.insert(device.partial.end(), received.begin(), received.end());
        received = device.partial;
    }
    size_t used = 0;
    while (device.state != State::CLOSED) {
        const auto rest = received.subspan(used);
        const int length = CheckFrame(rest);
        if (length == FRAME_INCOMPLETE) break;
        if (length == FRAME_MALFORMED) {
            counts_.wrong.Add();
            return Lose(device);
        }
        Handle(device, rest.first(static_cast<size_t>(length)), now);
        used += static_cast<size_t>(length);
    }
    if (device.state == State::CLOSED) return;
    if (continued) {
        device.partial.erase(device.partial.begin(), device.partial.begin() + static_cast<ptrdiff_t>(used));
    } else {
        device.partial.assign(received.begin() + static_cast<ptrdiff_t>(used), received.end());
    }
}

void CFleetWorker::Handle(Device& device, std::span<const uint8_t> packet, Clock::time_point now) {
    const FleetAnswer answer = MatchFleetAnswer(packet);
    if (device.state == State::LOGGING_IN) {
        if (answer.kind != FleetAnswerKind::CONNECT_ACCEPTED) return Refuse(device);
        return Accept(device);
    }
    switch (answer.kind) {
        case FleetAnswerKind::PING_ANSWER:
            Answer(device, FindRequest(device, Kind::PING, std::nullopt), answer.right, now);
            break;
        case FleetAnswerKind::SAVE_ACK: {
            if (!answer.numbered) {
                Answer(device, FindRequest(device, Kind::SAVE, std::nullopt), false, now);
                break;
            }
            const size_t request = FindRequest(device, Kind::SAVE, answer.number);
            if (request != NOT_FOUND) {
                Answer(device, request, answer.right, now);
            } else {
                // An acknowledgement of a number never sent stands for the
                // oldest save still waiting: that one got a wrong answer.
                Answer(device, FindRequest(device, Kind::SAVE, std::nullopt), false, now);
            }
            break;
        }
        case FleetAnswerKind::CLOSE:
            return Lose(device);
        case FleetAnswerKind::COMMAND:
            counts_.commands.Add();
            break;
        default:
            counts_.wrong.Add();
            break;
    }
    Refill(device);
    CloseIfDrained(device);
}

// The place of the oldest waiting request of the kind (and number).
size_t CFleetWorker::FindRequest(const Device& device, Kind kind, std::optional<uint16_t> number) const {
    for (size_t i = 0; i < device.outstanding.Size(); ++i) {
        const FleetRequest& request = device.outstanding.At(i);
        if (request.kind == kind && (!number || request.number == *number)) return i;
    }
    return NOT_FOUND;
}

// Answers come in the order of the requests, so one that belongs to a
// later request means the earlier ones will never be answered.
void CFleetWorker::Answer(Device& device, size_t request, bool right, Clock::time_point now) {
    if (request == NOT_FOUND) {
        counts_.wrong.Add();  // nothing of that kind was waiting
        return;
    }
    for (size_t earlier = 0; earlier < request; ++earlier) {
        counts_.missing.Add();
        --device.inFlight[At(device.outstanding.At(earlier).kind)];
    }
    const FleetRequest& answered = device.outstanding.At(request);
    --device.inFlight[At(answered.kind)];
    if (right) {
        counts_.answers.Add();
        histogram_.Record(static_cast<uint64_t>(std::chrono::nanoseconds(now - answered.sent).count()));
    } else {
        counts_.wrong.Add();
    }
    device.outstanding.PopFront(request + 1);
}

void CFleetWorker::Accept(Device& device) {
    device.state = State::CONNECTED;
    EndAttempt();
    counts_.connected.Add();
    counts_.up.Add();
    if (firstConnected_.load(std::memory_order_relaxed) == 0) {
        firstConnected_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    }
    if (sending_) BeginRequests(device);
    startMore_ = true;
}

// --- sending ---

void CFleetWorker::BeginRequests(Device& device) {
    const auto now = Clock::now();
    for (Kind kind : {Kind::PING, Kind::SAVE}) {
        const auto interval = Interval(kind);
        if (!interval || *interval == 0) continue;
        // Spread the first request of each device over the interval, by
        // number, so the fleet does not send in bursts.
        const auto phase = static_cast<uint64_t>(device.number - 1) * *interval /
                           static_cast<uint64_t>(plan_.options.devices);
        device.due[At(kind)] = now + std::chrono::milliseconds(phase);
        Schedule(device, kind);
    }
    Refill(device);
    CloseIfDrained(device);
}

void CFleetWorker::BeginSending() {
    goAsked_.store(false, std::memory_order_relaxed);
    if (sending_ || stopping_) return;
    sending_ = true;
    for (auto& device : devices_) {
        if (device->state == State::CONNECTED) BeginRequests(*device);
    }
}

void CFleetWorker::Schedule(Device& device, Kind kind) {
    timers_.Add(device.due[At(kind)], {device.local, static_cast<uint8_t>(kind)});
}

// A timer of a closed device, or one left when sending stopped, just ends.
void CFleetWorker::OnTimer(Device& device, Kind kind) {
    if (device.state != State::CONNECTED || stopping_ || !MaySend(device, kind)) return;
    Send(device, kind);
    Flush(device);
    if (device.state != State::CONNECTED || !MaySend(device, kind)) return;
    const auto interval = std::chrono::milliseconds(*Interval(kind));
    auto& due = device.due[At(kind)];
    const auto now = Clock::now();
    do {
        due += interval;  // ticks missed while the thread was busy are skipped
    } while (due <= now);
    Schedule(device, kind);
}

// Requests sent back to back: the next as soon as the last one ended.
void CFleetWorker::Refill(Device& device) {
    if (device.state != State::CONNECTED || stopping_ || !sending_) return;
    for (Kind kind : {Kind::PING, Kind::SAVE}) {
        const auto interval = Interval(kind);
        if (interval && *interval == 0 && device.inFlight[At(kind)] == 0 && MaySend(device, kind)) Send(device, kind);
    }
    Flush(device);
}

void CFleetWorker::Send(Device& device, Kind kind) {
    uint16_t number = 0;
    if (kind == Kind::PING) {
        device.outbox.insert(device.outbox.end(), PING.begin(), PING.end());
    } else {
        number = device.lastNumber = static_cast<uint16_t>(device.lastNumber == 0xFFFF ? 1 : device.lastNumber + 1);
        const size_t at = device.outbox.size();
        const auto& bytes = plan_.save.bytes;
        device.outbox.insert(device.outbox.end(), bytes.begin(), bytes.end());
        device.outbox[at + plan_.save.numberOffset] = static_cast<uint8_t>(number >> 8);
        device.outbox[at + plan_.save.numberOffset + 1] = static_cast<uint8_t>(number);
    }
    device.outstanding.Push({kind, number, Clock::now()});
    ++device.inFlight[At(kind)];
    ++device.sent[At(kind)];
    counts_.requests.Add();
}

// Sends what the outbox holds straight away; what the socket has no room for
// waits for readiness to write.
void CFleetWorker::Flush(Device& device) {
    if (device.state == State::CLOSED) return;
    if (device.outboxSent < device.outbox.size()) {
        const auto rest = std::span<const uint8_t>(device.outbox).subspan(device.outboxSent);
        const long long count = device.socket.Send(rest);
        if (count == SOCKET_FAILED) return Lose(device);
        if (count > 0) device.outboxSent += static_cast<size_t>(count);
    }
    const bool done = device.outboxSent == device.outbox.size();
    if (done) {
        device.outbox.clear();
        device.outboxSent = 0;
    }
    WatchWrites(device, !done);
}

void CFleetWorker::WatchWrites(Device& device, bool watch) {
    if (device.watchingWrites == watch) return;
    device.watchingWrites = watch;
    if (!loop_.Poller().Change(device.socket.Handle(), TagOf(&device), watch ? NET_READABLE | NET_WRITABLE : NET_READABLE)) {
        Lose(device);
    }
}

// --- ending ---

// The connection ended from the server's side, or failed.
void CFleetWorker::Lose(Device& device) {
    if (device.state == State::CLOSED) return;
    if (device.state == State::CONNECTED) {
        counts_.dropped.Add();
        counts_.missing.Add(static_cast<int64_t>(device.outstanding.Size()));
        device.outstanding.Clear();
        Close(device);
    } else {
        Refuse(device);
    }
}

void CFleetWorker::Refuse(Device& device) {
    counts_.refused.Add();
    EndAttempt();
    Close(device);
    startMore_ = true;
}

void CFleetWorker::Close(Device& device) {
    if (device.state == State::CLOSED) return;
    if (device.state == State::CONNECTED) counts_.up.Add(-1);
    device.state = State::CLOSED;
    device.socket.Close();
    --open_;
    FinishIfDone();
}

void CFleetWorker::CloseIfDrained(Device& device) {
    if ((stopping_ || AllSent(device)) && device.state == State::CONNECTED && device.outstanding.Empty())
        Close(device);
}

// Requests older than the answer time-out are missing; connection attempts
// that long are refused.
void CFleetWorker::Sweep() {
    const auto now = Clock::now();
    const auto timeout = std::chrono::milliseconds(plan_.options.answerTimeoutMs);
    for (auto& pointer : devices_) {
        Device& device = *pointer;
        if (device.state == State::CONNECTING || device.state == State::LOGGING_IN) {
            if (now - device.since > timeout) Refuse(device);
            continue;
        }
        if (device.state != State::CONNECTED) continue;
        bool expired = false;
        while (!device.outstanding.Empty() && now - device.outstanding.Front().sent > timeout) {
            counts_.missing.Add();
            --device.inFlight[At(device.outstanding.Front().kind)];
            device.outstanding.PopFront();
            expired = true;
        }
        if (expired) Refill(device);
        CloseIfDrained(device);
    }
    sweepAt_.reset();
    if (finished_) return;
    const auto period = std::clamp(timeout / 4, std::chrono::milliseconds(5), std::chrono::milliseconds(250));
    sweepAt_ = Clock::now() + period;
}

void CFleetWorker::StopSending() {
    stopAsked_.store(false, std::memory_order_relaxed);
    if (stopping_) return;
    stopping_ = true;
    pacerAt_.reset();
    timers_.Clear();
    for (auto& pointer : devices_) {
        Device& device = *pointer;
        if (device.state == State::CONNECTING || device.state == State::LOGGING_IN) {
            EndAttempt();
            Close(device);  // neither accepted nor refused: the run ended first
        } else if (device.state == State::CONNECTED) {
            CloseIfDrained(device);
        }
    }
    FinishIfDone();
}

// Done once every device that will ever open has closed: then the loop ends.
void CFleetWorker::FinishIfDone() {
    if (finished_ || open_ > 0 || (!stopping_ && next_ < devices_.size())) return;
    finished_ = true;
    pacerAt_.reset();
    sweepAt_.reset();
}

}  // namespace jrv
