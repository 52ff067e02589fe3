#include "cli/fleet_run.h"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "cli/fleet_packets.h"
#include "codec/frame.h"
#include "codec/message_catalogue.h"
#include "codec/packet_record.h"

namespace jrv {

namespace {

using Clock = std::chrono::steady_clock;
using asio::ip::tcp;

// Connection attempts under way at once across the fleet when no rate is set:
// as fast as the server accepts, without overflowing even a short listen
// queue (a refused handshake waits a whole second before its retry).
constexpr int CONNECT_WINDOW = 8;
constexpr auto CONNECT_RETRY = std::chrono::milliseconds(1);
constexpr auto PROGRESS_PERIOD = std::chrono::milliseconds(500);
constexpr size_t READ_CHUNK = 1024;
constexpr std::array<uint8_t, 2> PING = {MSG_PING, 0x00};

// Written by its worker thread only, read by the control thread.
class Counter {
public:
    void Add(int64_t n = 1) {
        value_.store(value_.load(std::memory_order_relaxed) + static_cast<uint64_t>(n), std::memory_order_relaxed);
    }
    uint64_t Get() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> value_{0};
};

struct WorkerCounts {
    Counter connected, refused, dropped, requests, answers, missing, wrong, commands, up;

    void AddTo(FleetCounts& counts) const {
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
};

// What every worker reads and nobody changes during the run.
struct FleetPlan {
    FleetOptions options;
    tcp::endpoint endpoint;
    SaveTemplate save;
    int workers = 1;
    // Attempts under way, shared by all workers; a worker that finds the
    // window full looks again a moment later.
    mutable std::atomic<int> connecting{0};
};

enum class Kind : uint8_t { PING, SAVE };
constexpr int KIND_COUNT = 2;

struct Request {
    Kind kind;
    uint16_t number;  // save data only
    Clock::time_point sent;
};

enum class State { IDLE, CONNECTING, LOGGING_IN, CONNECTED, CLOSED };

struct Device {
    Device(asio::io_context& io, int deviceNumber)
        : number(deviceNumber), socket(io), timers{asio::steady_timer(io), asio::steady_timer(io)} {}

    const int number;
    tcp::socket socket;
    std::array<asio::steady_timer, KIND_COUNT> timers;
    std::array<Clock::time_point, KIND_COUNT> due{};
    std::array<int, KIND_COUNT> inFlight{};
    State state = State::IDLE;
    Clock::time_point since;  // start of the connection attempt
    std::array<uint8_t, READ_CHUNK> chunk{};
    std::vector<uint8_t> pending;  // received bytes not yet a whole packet
    std::vector<uint8_t> outbox;   // to send once the write under way is done
    std::vector<uint8_t> writing;
    bool writeActive = false;
    std::deque<Request> outstanding;  // oldest first
    uint16_t lastNumber = 0;
};

// One thread with its own event loop and its share of the devices, so no
// device is ever touched by two threads and nothing needs a lock.
class CFleetWorker {
public:
    CFleetWorker(const FleetPlan& plan, size_t index, std::vector<int> numbers, std::function<void()> onDone)
        : plan_(plan), index_(index), pacer_(io_), sweeper_(io_), onDone_(std::move(onDone)) {
        devices_.reserve(numbers.size());
        for (int number : numbers) devices_.push_back(std::make_unique<Device>(io_, number));
        sending_ = !plan.options.connectFirst;
    }

    void Start() {
        thread_ = std::thread([this] {
            asio::post(io_, [this] { Begin(); });
            io_.run();
            onDone_();
        });
    }

    void Stop() {
        asio::post(io_, [this] { StopSending(); });
    }

    // With connectFirst: every device has had its connection attempt.
    void Go() {
        asio::post(io_, [this] { BeginSending(); });
    }

    // Devices connected or refused so far.
    uint64_t Settled() const { return counts_.connected.Get() + counts_.refused.Get(); }

    void Join() {
        if (thread_.joinable()) thread_.join();
    }

    void Sample(FleetProgress& progress) const {
        counts_.AddTo(progress.counts);
        histogram_.AddTo(progress.latency);
    }

    // Nanoseconds on the steady clock of the first accepted device; 0 for none.
    int64_t FirstConnected() const { return firstConnected_.load(std::memory_order_relaxed); }

private:
    std::optional<uint32_t> Interval(Kind kind) const {
        return kind == Kind::PING ? plan_.options.pingIntervalMs : plan_.options.saveIntervalMs;
    }

    void Begin() {
        started_ = Clock::now();
        StartMore();
        Sweep();
    }

    void StartMore() {
        if (stopping_) return;
        if (plan_.options.connectRate <= 0) {
            while (next_ < devices_.size() && TakeConnectSlot()) Connect(*devices_[next_++]);
            if (next_ == devices_.size() || connecting_ > 0) return;  // an ending attempt starts the next
            pacer_.expires_after(CONNECT_RETRY);
            pacer_.async_wait([this](const asio::error_code& error) {
                if (!error) StartMore();
            });
            return;
        }
        const auto now = Clock::now();
        while (next_ < devices_.size() && StartTime(next_) <= now) Connect(*devices_[next_++]);
        if (next_ == devices_.size()) return;
        pacer_.expires_at(StartTime(next_));
        pacer_.async_wait([this](const asio::error_code& error) {
            if (!error) StartMore();
        });
    }

    // At a set rate the fleet's devices start one after the other in the order
    // of their numbers, whichever worker has them.
    Clock::time_point StartTime(size_t local) const {
        const double place = static_cast<double>(local * static_cast<size_t>(plan_.workers) + index_);
        return started_ + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(place / plan_.options.connectRate));
    }

    bool TakeConnectSlot() {
        if (plan_.connecting.fetch_add(1, std::memory_order_relaxed) < CONNECT_WINDOW) return true;
        plan_.connecting.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }

    // An attempt ended: accepted, refused, or cut off by the end of the run.
    void EndAttempt() {
        --connecting_;
        if (plan_.options.connectRate <= 0) plan_.connecting.fetch_sub(1, std::memory_order_relaxed);
    }

    void Connect(Device& device) {
        device.state = State::CONNECTING;
        device.since = Clock::now();
        ++connecting_;
        ++open_;
        device.socket.async_connect(plan_.endpoint, [this, &device](const asio::error_code& error) {
            if (device.state != State::CONNECTING) return;
            if (error) return Refuse(device);
            asio::error_code ignored;
            device.socket.set_option(tcp::no_delay(true), ignored);
            device.state = State::LOGGING_IN;
            const auto request = FleetConnectRequest(device.number, plan_.options.apiKey);
            device.outbox.insert(device.outbox.end(), request.begin(), request.end());
            Flush(device);
            Read(device);
        });
    }

    void Read(Device& device) {
        device.socket.async_read_some(asio::buffer(device.chunk), [this, &device](const asio::error_code& error,
                                                                                   size_t count) {
            if (device.state == State::CLOSED) return;
            if (error) return Lose(device);
            device.pending.insert(device.pending.end(), device.chunk.begin(), device.chunk.begin() + count);
            size_t used = 0;
            while (device.state != State::CLOSED) {
                const auto rest = std::span<const uint8_t>(device.pending).subspan(used);
                const int length = CheckFrame(rest);
                if (length == FRAME_INCOMPLETE) break;
                if (length == FRAME_MALFORMED) {
                    counts_.wrong.Add();
                    Lose(device);
                    return;
                }
                Handle(device, rest.first(static_cast<size_t>(length)));
                used += static_cast<size_t>(length);
            }
            if (device.state == State::CLOSED) return;
            device.pending.erase(device.pending.begin(), device.pending.begin() + static_cast<ptrdiff_t>(used));
            Read(device);
        });
    }

    void Handle(Device& device, std::span<const uint8_t> packet) {
        ReadPacket(packet, answer_);
        const PacketRecord& answer = answer_;
        if (device.state == State::LOGGING_IN) {
            const bool accepted = answer.messageType == MSG_CONNECT_RESP && answer.Complete() && answer.flags == 0 &&
                                  answer.code == 0;
            if (!accepted) return Refuse(device);
            return Accept(device);
        }
        const auto now = Clock::now();
        switch (answer.messageType) {
            case MSG_PING_RESP: {
                Answer(device, FindRequest(device, Kind::PING, std::nullopt), answer.Complete(), now);
                break;
            }
            case MSG_SAVE_DATA_RESP: {
                // An acknowledgement with its number and result and nothing after them.
                const bool wellFormed = answer.flags == SAVE_ACK_FLAG && answer.messageNumber && answer.ReadToEnd();
                if (!wellFormed) {
                    Answer(device, FindRequest(device, Kind::SAVE, std::nullopt), false, now);
                    break;
                }
                auto request = FindRequest(device, Kind::SAVE, *answer.messageNumber);
                if (request != device.outstanding.end()) {
                    Answer(device, request, answer.code == 0, now);
                } else {
                    // An acknowledgement of a number never sent stands for the
                    // oldest save still waiting: that one got a wrong answer.
                    Answer(device, FindRequest(device, Kind::SAVE, std::nullopt), false, now);
                }
                break;
            }
            case MSG_CLOSE:
                return Lose(device);
            case MSG_CMD_REQ:
                counts_.commands.Add();
                break;
            default:
                counts_.wrong.Add();
                break;
        }
        Refill(device);
        CloseIfDrained(device);
    }

    std::deque<Request>::iterator FindRequest(Device& device, Kind kind, std::optional<uint16_t> number) {
        return std::ranges::find_if(device.outstanding, [&](const Request& request) {
            return request.kind == kind && (!number || request.number == *number);
        });
    }

    // Answers come in the order of the requests, so one that belongs to a
    // later request means the earlier ones will never be answered.
    void Answer(Device& device, std::deque<Request>::iterator request, bool right, Clock::time_point now) {
        if (request == device.outstanding.end()) {
            counts_.wrong.Add();  // nothing of that kind was waiting
            return;
        }
        for (auto earlier = device.outstanding.begin(); earlier != request; ++earlier) {
            counts_.missing.Add();
            --device.inFlight[static_cast<int>(earlier->kind)];
        }
        --device.inFlight[static_cast<int>(request->kind)];
        if (right) {
            counts_.answers.Add();
            histogram_.Record(static_cast<uint64_t>(std::chrono::nanoseconds(now - request->sent).count()));
        } else {
            counts_.wrong.Add();
        }
        device.outstanding.erase(device.outstanding.begin(), request + 1);
    }

    void Accept(Device& device) {
        device.state = State::CONNECTED;
        EndAttempt();
        counts_.connected.Add();
        counts_.up.Add();
        if (firstConnected_.load(std::memory_order_relaxed) == 0) {
            firstConnected_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        }
        if (sending_) BeginRequests(device);
        StartMore();
    }

    void BeginRequests(Device& device) {
        const auto now = Clock::now();
        for (Kind kind : {Kind::PING, Kind::SAVE}) {
            const auto interval = Interval(kind);
            if (!interval || *interval == 0) continue;
            // Spread the first request of each device over the interval, by
            // number, so the fleet does not send in bursts.
            const auto phase = static_cast<uint64_t>(device.number - 1) * *interval /
                               static_cast<uint64_t>(plan_.options.devices);
            device.due[static_cast<int>(kind)] = now + std::chrono::milliseconds(phase);
            Schedule(device, kind);
        }
        Refill(device);
    }

    void BeginSending() {
        if (sending_ || stopping_) return;
        sending_ = true;
        for (auto& device : devices_) {
            if (device->state == State::CONNECTED) BeginRequests(*device);
        }
    }

    void Schedule(Device& device, Kind kind) {
        auto& timer = device.timers[static_cast<int>(kind)];
        timer.expires_at(device.due[static_cast<int>(kind)]);
        timer.async_wait([this, &device, kind](const asio::error_code& error) {
            if (error || device.state != State::CONNECTED || stopping_) return;
            Send(device, kind);
            Flush(device);
            const auto interval = std::chrono::milliseconds(*Interval(kind));
            auto& due = device.due[static_cast<int>(kind)];
            const auto now = Clock::now();
            do {
                due += interval;  // ticks missed while the thread was busy are skipped
            } while (due <= now);
            Schedule(device, kind);
        });
    }

    // Requests sent back to back: the next as soon as the last one ended.
    void Refill(Device& device) {
        if (device.state != State::CONNECTED || stopping_ || !sending_) return;
        for (Kind kind : {Kind::PING, Kind::SAVE}) {
            const auto interval = Interval(kind);
            if (interval && *interval == 0 && device.inFlight[static_cast<int>(kind)] == 0) Send(device, kind);
        }
        Flush(device);
    }

    void Send(Device& device, Kind kind) {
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
        device.outstanding.push_back({kind, number, Clock::now()});
        ++device.inFlight[static_cast<int>(kind)];
        counts_.requests.Add();
    }

    void Flush(Device& device) {
        if (device.writeActive || device.outbox.empty() || device.state == State::CLOSED) return;
        std::swap(device.writing, device.outbox);
        device.outbox.clear();
        device.writeActive = true;
        asio::async_write(device.socket, asio::buffer(device.writing),
                          [this, &device](const asio::error_code& error, size_t) {
                              device.writeActive = false;
                              if (device.state == State::CLOSED) return;
                              if (error) return Lose(device);
                              Flush(device);
                          });
    }

    // The connection ended from the server's side, or failed.
    void Lose(Device& device) {
        if (device.state == State::CONNECTED) {
            counts_.dropped.Add();
            counts_.missing.Add(static_cast<int64_t>(device.outstanding.size()));
            device.outstanding.clear();
            Close(device);
        } else {
            Refuse(device);
        }
    }

    void Refuse(Device& device) {
        counts_.refused.Add();
        EndAttempt();
        Close(device);
        StartMore();
    }

    void Close(Device& device) {
        if (device.state == State::CLOSED) return;
        if (device.state == State::CONNECTED) counts_.up.Add(-1);
        device.state = State::CLOSED;
        for (auto& timer : device.timers) timer.cancel();
        asio::error_code ignored;
        device.socket.shutdown(tcp::socket::shutdown_both, ignored);
        device.socket.close(ignored);
        --open_;
        FinishIfDone();
    }

    void CloseIfDrained(Device& device) {
        if (stopping_ && device.state == State::CONNECTED && device.outstanding.empty()) Close(device);
    }

    // Requests older than the answer time-out are missing; connection attempts
    // that long are refused.
    void Sweep() {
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
            while (!device.outstanding.empty() && now - device.outstanding.front().sent > timeout) {
                counts_.missing.Add();
                --device.inFlight[static_cast<int>(device.outstanding.front().kind)];
                device.outstanding.pop_front();
                expired = true;
            }
            if (expired) Refill(device);
            CloseIfDrained(device);
        }
        if (finished_) return;
        const auto period = std::clamp(timeout / 4, std::chrono::milliseconds(5), std::chrono::milliseconds(250));
        sweeper_.expires_after(period);
        sweeper_.async_wait([this](const asio::error_code& error) {
            if (!error) Sweep();
        });
    }

    void StopSending() {
        stopping_ = true;
        pacer_.cancel();
        for (auto& pointer : devices_) {
            Device& device = *pointer;
            if (device.state == State::CONNECTING || device.state == State::LOGGING_IN) {
                EndAttempt();
                Close(device);  // neither accepted nor refused: the run ended first
            } else if (device.state == State::CONNECTED) {
                for (auto& timer : device.timers) timer.cancel();
                CloseIfDrained(device);
            }
        }
        FinishIfDone();
    }

    // Done once every device that will ever open has closed: then nothing is
    // left for the event loop and the thread ends.
    void FinishIfDone() {
        if (finished_ || open_ > 0 || (!stopping_ && next_ < devices_.size())) return;
        finished_ = true;
        pacer_.cancel();
        sweeper_.cancel();
    }

    const FleetPlan& plan_;
    const size_t index_;
    asio::io_context io_;
    asio::steady_timer pacer_;
    asio::steady_timer sweeper_;
    std::vector<std::unique_ptr<Device>> devices_;
    std::function<void()> onDone_;
    std::thread thread_;
    PacketRecord answer_;  // the answer being handled, its memory reused
    WorkerCounts counts_;
    CLatencyHistogram histogram_;
    std::atomic<int64_t> firstConnected_{0};
    Clock::time_point started_;
    size_t next_ = 0;  // the next device to start
    int connecting_ = 0;
    int open_ = 0;
    bool sending_ = true;  // requests go out
    bool stopping_ = false;
    bool finished_ = false;
};

bool Resolve(const FleetOptions& options, tcp::endpoint& endpoint, std::string& error) {
    asio::io_context io;
    tcp::resolver resolver(io);
    asio::error_code code;
    const auto results = resolver.resolve(options.host, std::to_string(options.port), code);
    if (code || results.empty()) {
        error = "cannot resolve " + options.host + ": " + (code ? code.message() : "no address");
        return false;
    }
    endpoint = results.begin()->endpoint();
    return true;
}

}  // namespace

bool FleetReport::Failed() const {
    return counts.missing > 0 || counts.wrong > 0 || counts.dropped > 0 || counts.refused > 0;
}

double FleetReport::RequestsPerSecond() const {
    return seconds > 0 ? static_cast<double>(counts.answers) / seconds : 0;
}

bool RunFleet(const FleetOptions& options, const std::function<void(const FleetProgress&)>& progress,
              FleetReport& report, std::string& error) {
    FleetPlan plan;
    plan.options = options;
    if (!Resolve(options, plan.endpoint, error)) return false;
    if (options.saveIntervalMs && !MakeSaveTemplate(options.saveType, plan.save)) {
        error = "cannot build save data of type " + std::to_string(options.saveType);
        return false;
    }
    const int runnable = std::clamp(options.runnable, 0, options.devices);
    plan.workers = std::clamp(options.threads, 1, std::max(1, runnable));

    asio::io_context control;
    asio::signal_set signals(control, SIGINT, SIGTERM);
    asio::steady_timer endTimer(control);
    asio::steady_timer progressTimer(control);
    asio::steady_timer goTimer(control);
    int running = 0;
    auto stopAt = Clock::time_point::max();
    bool stopped = false;
    bool finished = false;
    std::optional<Clock::time_point> goAt;
    std::vector<std::unique_ptr<CFleetWorker>> workers;

    const auto finish = [&] {
        finished = true;
        // Every worker ended, so every device is closed.
        if (!stopped) stopAt = Clock::now();
        signals.cancel();
        endTimer.cancel();
        progressTimer.cancel();
        goTimer.cancel();
    };
    if (runnable > 0) {
        std::vector<std::vector<int>> shares(static_cast<size_t>(plan.workers));
        for (int number = 1; number <= runnable; ++number) {
            shares[static_cast<size_t>((number - 1) % plan.workers)].push_back(number);
        }
        for (size_t index = 0; index < shares.size(); ++index) {
            workers.push_back(std::make_unique<CFleetWorker>(plan, index, std::move(shares[index]), [&] {
                asio::post(control, [&] {
                    if (--running == 0) finish();
                });
            }));
        }
    }
    const auto stop = [&] {
        if (stopped) return;
        stopped = true;
        stopAt = Clock::now();
        for (auto& worker : workers) worker->Stop();
    };
    const auto sample = [&] {
        FleetProgress now;
        for (auto& worker : workers) worker->Sample(now);
        return now;
    };

    if (!workers.empty()) {
        signals.async_wait([&](const asio::error_code& code, int) {
            if (!code) stop();
        });
        if (options.durationSeconds) {
            endTimer.expires_after(std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(*options.durationSeconds)));
            endTimer.async_wait([&](const asio::error_code& code) {
                if (!code) stop();
            });
        }
        std::function<void()> tick = [&] {
            progressTimer.expires_after(PROGRESS_PERIOD);
            progressTimer.async_wait([&](const asio::error_code& code) {
                if (code || finished) return;
                if (progress) progress(sample());
                tick();
            });
        };
        tick();
        // Requests begin once every device has had its connection attempt,
        // so the rate is that of the whole fleet.
        std::function<void()> waitForAll = [&] {
            goTimer.expires_after(std::chrono::milliseconds(5));
            goTimer.async_wait([&](const asio::error_code& code) {
                if (code || finished || stopped) return;
                uint64_t settled = 0;
                for (auto& worker : workers) settled += worker->Settled();
                if (settled < static_cast<uint64_t>(runnable)) return waitForAll();
                goAt = Clock::now();
                for (auto& worker : workers) worker->Go();
            });
        };
        if (options.connectFirst) waitForAll();
        running = static_cast<int>(workers.size());
        for (auto& worker : workers) worker->Start();
        control.run();
        for (auto& worker : workers) worker->Join();
    }

    const FleetProgress last = sample();
    report = {};
    report.devices = options.devices;
    report.counts = last.counts;
    report.counts.refused += static_cast<uint64_t>(options.devices - runnable);
    report.latency = last.latency;
    int64_t first = 0;
    for (auto& worker : workers) {
        const int64_t at = worker->FirstConnected();
        if (at != 0 && (first == 0 || at < first)) first = at;
    }
    if (first != 0 || goAt) {
        const auto from = goAt ? *goAt : Clock::time_point(Clock::duration(first));
        report.seconds = std::max(0.0, std::chrono::duration<double>(stopAt - from).count());
    }
    return true;
}

}  // namespace jrv
