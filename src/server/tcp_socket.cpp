#include "server/tcp_socket.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace jrv {

namespace {

using asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

// How long the acceptor rests after a failed accept instead of failing again at once.
constexpr auto ACCEPT_RETRY = std::chrono::milliseconds(50);
// Refusals are reported at most this often, with their count.
constexpr auto REFUSAL_REPORT_PERIOD = std::chrono::seconds(1);
std::atomic<SocketHandle> nextHandle{1};

// Tags of a loop's own descriptors in its readiness set; connections' handles start at 1.
constexpr uint64_t WAKE_TAG = 0;
constexpr uint64_t ACCEPT_TAG = UINT64_MAX;
// Connections accepted in one go before the first loop looks at anything else.
constexpr int ACCEPT_SHARE = 64;

// The loop the calling thread runs, if it is a network thread.
thread_local const void* currentSession = nullptr;
thread_local int currentLoop = -1;

std::string AddressText(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    }
    return address.to_string();
}

size_t DescriptorLimit(size_t loops) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    const size_t reserved = RESERVED_DESCRIPTORS + DESCRIPTORS_PER_LOOP * loops;
    return limit.rlim_cur > reserved ? static_cast<size_t>(limit.rlim_cur - reserved) : 1;
}

bool WouldBlock(const asio::error_code& error) {
    return error == asio::error::would_block || error == asio::error::try_again;
}

// The fields of the path of a packet come first, by cache line: at thousands
// of connections each line touched is a miss. The first is every path's, the
// second sending's, the third the address every notification carries.
struct alignas(64) Client : std::enable_shared_from_this<Client> {
    Client(tcp::socket s, std::string a, uint16_t p)
        : descriptor(s.native_handle()), address(std::move(a)), port(p), socket(std::move(s)) {}
    int descriptor;              // the socket's, read and written directly while not gone
    bool watched = false;        // in the loop's readiness set
    bool inTurn = false;         // already listed in the loop's open turn
    bool closing = false;        // closed by the owner: goes once what may go is out
    bool paused = false;         // the owner reads it no more for now
    bool gone = false;           // left the loop: a turn that still lists it passes it by
    uint32_t events = 0;         // and for these
    SocketHandle handle = NO_SOCKET;
    // Bytes sent and not yet written: up to releasedTotal they may go, the
    // rest wait for the end of their turn.
    uint64_t appendedTotal = 0;  // every byte ever taken, to tell turns apart
    uint64_t releasedTotal = 0;
    uint64_t writtenTotal = 0;   // handed to the socket, from the front of waiting

    std::vector<uint8_t> waiting;
    std::shared_ptr<std::vector<uint8_t>> writing;  // the write in flight, if any
    std::optional<SteadyClock::time_point> fullSince;  // waiting bytes found no room since
    size_t writingAt = 0;        // of which this much is written

    std::string address;
    uint16_t port;

    tcp::socket socket;
    SteadyClock::time_point closingSince;
    std::string localAddress;  // for a recording of the connection
    uint16_t localPort = 0;

    size_t WaitingBytes() const { return waiting.size() + (writing ? writing->size() : 0); }
};

// A pass asks for the lines of the clients a few places ahead before it
// touches them, so their misses overlap instead of coming one after another:
// the three of the client and the one before, where make_shared puts its count.
// The addresses are worked out as numbers: a prefetch reads nothing, and the
// line before is no part of the client.
constexpr int PREFETCH_AHEAD = 4;
inline void PrefetchClient(const void* client) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(client);
    for (const uintptr_t line : {at - 64, at, at + 64, at + 128}) __builtin_prefetch(reinterpret_cast<const void*>(line));
}

TrafficEnds EndsOf(const Client& client) {
    return {client.localAddress, client.localPort, client.address, client.port, false};
}

// A turn lists its clients themselves: its end and its release look none up.
struct TurnEnd {
    SocketHandle handle = NO_SOCKET;
    std::shared_ptr<Client> client;
    uint64_t end = 0;  // the client's appendedTotal at the turn's end
};

struct TurnRecord {
    uint64_t number = 0;
    std::vector<TurnEnd> ends;
    bool released = false;
};

}  // namespace

struct Session;

// One network thread: its event loop and its connections.
struct Loop {
    Loop(Session& s, size_t i) : session(s), index(i) {}
    // Only here: a thread that still holds the session may wake the loop after the stop.
    ~Loop() {
        if (wake >= 0) ::close(wake);
    }
    Session& session;
    size_t index;
    // Owns the connections' sockets; the thread waits in `readiness` itself
    // and never runs it, so no wait of the loop goes through a second epoll.
    asio::io_context io{1};
    std::thread thread;
    std::thread::id threadId;
    std::unique_ptr<CHandOff> handOff;

    // Guards the maps and every client of this loop. Only this loop's thread
    // takes it on the path of a packet, so there it is never contended; other
    // threads take it for a push, a close or a stop.
    std::mutex lock;
    std::unordered_map<SocketHandle, std::shared_ptr<Client>> clients;
    std::unordered_map<SocketHandle, std::shared_ptr<Client>> closing;
    // Clients that left during the pass, whose readiness the pass's list may
    // still hold: they last until it ends, so the list names clients
    // themselves and a ready connection costs no lookup.
    std::vector<std::shared_ptr<Client>> retired;
    // The client read last in this pass: the answers its handlers send find it at once.
    Client* recent = nullptr;

    // The turn open now, and the ended turns whose answers wait for release.
    std::vector<std::pair<SocketHandle, std::shared_ptr<Client>>> openTurn;
    uint64_t turnNumber = 0;
    std::deque<TurnRecord> ended;
    bool endPosted = false;
    bool polling = false;  // in a pass over the ready connections, which ends the turn itself
    std::shared_ptr<Loop*> alive;  // released-callbacks look the loop up through it

    // Readiness of this loop's connections, level-triggered: each ready one
    // gets one read per pass, and a pass asks the kernel once for all of
    // them, so a busy loop spends one receive per packet and no re-arming.
    int readiness = -1;
    std::array<epoll_event, 256> ready{};
    bool again = false;  // the last pass may have left work behind: look again at once

    // Work handed to the loop and its timers. Other threads wake it through
    // `wake`, an edge-triggered eventfd in `readiness` that is never read:
    // each write is one edge, so a wake costs the waker one call and the loop none.
    std::mutex taskLock;
    std::vector<std::function<void()>> tasks;
    std::multimap<SteadyClock::time_point, std::function<void()>> timers;
    int wake = -1;
    std::atomic<bool> woken{false};
    std::vector<uint8_t> buffer = std::vector<uint8_t>(READ_SHARE);  // the one receive buffer of the thread
    bool backlog = false;  // the owner had work left at the last pass
    bool inTurnEnd = false;       // this loop's thread is in the owner's OnTurnEnd
    bool releasedAtOnce = false;  // and the release came during it
};

// Everything of one run, from Listen to Stop. The network threads keep it
// alive while they run, so a thread left to finish on its own after Stop
// never meets freed memory.
struct Session : std::enable_shared_from_this<Session> {
    std::vector<std::unique_ptr<Loop>> loops;
    tcp::acceptor acceptor;
    tcp::endpoint local;
    int spareDescriptor = -1;  // given up to refuse one connection at the open-file limit

    std::atomic<size_t> clientCount{0};
    size_t maxClients = DEFAULT_MAX_CLIENTS;
    size_t maxQueuedSend = MAX_QUEUED_SEND;
    std::chrono::milliseconds sendStallLimit = SEND_STALL_LIMIT;
    size_t nextLoop = 0;

    RefusalReport refusals;  // the first loop's: counted since the last report
    SteadyClock::time_point lastReport{};
    bool reportArmed = false;

    // The recorder, told under the connection's loop lock, so it sees each
    // connection's bytes in order; `observed` spares the path of a packet
    // the tap's lock while nobody records.
    std::shared_ptr<CTrafficTap> tap;
    std::shared_ptr<std::atomic<bool>> observed;
    template <typename Call>
    void Tell(Call call) {
        if (!observed->load(std::memory_order_relaxed)) return;
        if (const auto observer = tap->Get()) call(*observer);
    }

    std::atomic<bool> running{false};
    bool started = false;
    CClientEventHandler* owner = nullptr;
    bool handOff = false;
    std::shared_ptr<std::atomic<int>> lastError;

    explicit Session(size_t threads)
        : loops(MakeLoops(threads)),
          acceptor(loops[0]->io) {}
    ~Session() {
        if (spareDescriptor >= 0) ::close(spareDescriptor);
    }

    std::vector<std::unique_ptr<Loop>> MakeLoops(size_t threads) {
        std::vector<std::unique_ptr<Loop>> made;
        for (size_t i = 0; i < threads; ++i) made.push_back(std::make_unique<Loop>(*this, i));
        return made;
    }

    // Gives the call to the owner; false when the server is stopping, and
    // then the caller touches nothing more.
    template <typename Call>
    bool Notify(Loop& loop, Call& call) {
        if (!running) return false;
        if (loop.handOff) {
            if (!loop.handOff->Run(std::function<void()>(std::ref(call)))) return false;
        } else {
            call();
        }
        return running;
    }

    // --- accepting, on the first loop ---

    // The listener sits in the first loop's readiness set, watched while accepting.
    void WatchAcceptor(bool watching) {
        epoll_event wanted{};
        wanted.events = watching ? static_cast<uint32_t>(EPOLLIN) : 0U;
        wanted.data.u64 = ACCEPT_TAG;
        epoll_ctl(loops[0]->readiness, EPOLL_CTL_MOD, acceptor.native_handle(), &wanted);
    }

    void AcceptReady() {
        for (int i = 0; i < ACCEPT_SHARE && running; ++i) {
            Loop& target = *loops[nextLoop];
            tcp::socket peer(target.io);
            asio::error_code error;
            acceptor.accept(peer, error);
            if (WouldBlock(error)) return;
            nextLoop = (nextLoop + 1) % loops.size();
            if (!OnAccept(target, error, std::move(peer))) return;
        }
    }

    // False when accepting rests for a while.
    bool OnAccept(Loop& target, const asio::error_code& error, tcp::socket peer) {
        if (!running) return false;
        if (error == asio::error::connection_aborted || error.value() == EINTR) return true;
        if (error) {
            if (error.value() == EMFILE || error.value() == ENFILE) RefuseAtDescriptorLimit();
            WatchAcceptor(false);
            AddTimer(*loops[0], SteadyClock::now() + ACCEPT_RETRY, [this] {
                if (running) WatchAcceptor(true);
            });
            return false;
        }
        asio::error_code ignored;
        const tcp::endpoint remote = peer.remote_endpoint(ignored);
        if (ignored) return true;
        if (clientCount.load() >= maxClients) {
            peer.close(ignored);  // beyond the limit: closed at once, and counted
            CountRefusal(AddressText(remote.address()), remote.port(), false);
            return true;
        }
        ++clientCount;
        peer.non_blocking(true, ignored);
        peer.set_option(tcp::no_delay(true), ignored);
        const tcp::endpoint here = peer.local_endpoint(ignored);
        auto client = std::make_shared<Client>(std::move(peer), AddressText(remote.address()), remote.port());
        client->localAddress = AddressText(here.address());
        client->localPort = here.port();
        const SocketHandle handle = nextHandle++;
        client->handle = handle;
        PostTask(target, [this, &target, handle, client = std::move(client)]() mutable { Adopt(target, handle, std::move(client)); });
        return true;
    }

    // At the open-file limit the pending connection would wait unseen in the
    // backlog: the spare descriptor makes room to take it and close it.
    void RefuseAtDescriptorLimit() {
        if (spareDescriptor < 0) return;
        ::close(spareDescriptor);
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        const int taken = ::accept(acceptor.native_handle(), reinterpret_cast<sockaddr*>(&peer), &size);
        std::string address;
        uint32_t port = 0;
        if (taken >= 0) {
            tcp::endpoint endpoint;
            if (size <= endpoint.capacity()) {
                std::memcpy(endpoint.data(), &peer, size);
                endpoint.resize(size);
                address = AddressText(endpoint.address());
                port = endpoint.port();
            }
            ::close(taken);
        }
        spareDescriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (taken >= 0) CountRefusal(address, port, true);
    }

    void CountRefusal(std::string address, uint32_t port, bool descriptors) {
        ++refusals.refused;
        refusals.address = std::move(address);
        refusals.port = port;
        refusals.descriptors = descriptors;
        refusals.limit = maxClients;
        if (reportArmed) return;
        const auto now = SteadyClock::now();
        if (now - lastReport >= REFUSAL_REPORT_PERIOD) {
            ReportRefusals();
            return;
        }
        reportArmed = true;
        AddTimer(*loops[0], lastReport + REFUSAL_REPORT_PERIOD, [this] {
            reportArmed = false;
            if (running && refusals.refused > 0) ReportRefusals();
        });
    }

    void ReportRefusals() {
        lastReport = SteadyClock::now();
        const RefusalReport report = refusals;
        refusals.refused = 0;
        auto call = [&] { owner->OnConnectionsRefused(report); };
        Notify(*loops[0], call);
        EndTurnSoon(*loops[0]);
    }

    // --- reading, on the connection's loop ---

    void Adopt(Loop& loop, SocketHandle handle, std::shared_ptr<Client> client) {
        if (!running) return;
        ClientEvent event;
        event.kind = CLIENT_CONNECTED;
        event.socket = handle;
        event.address = client->address;
        event.port = client->port;
        event.loop = loop.index;
        {
            std::lock_guard guard(loop.lock);
            Tell([&](CTrafficObserver& observer) { observer.OnOpened(handle, EndsOf(*client)); });
            loop.clients.emplace(handle, std::move(client));
        }
        auto call = [&] { owner->OnClientEvent(event); };
        if (!Notify(loop, call)) return;
        EndTurnSoon(loop);
        std::lock_guard guard(loop.lock);
        const auto found = loop.clients.find(handle);
        if (found == loop.clients.end()) return;
        Watch(loop, *found->second);
    }

    // --- the loop's own work ---

    // Runs `task` on the loop in the order given. The loop's own thread looks
    // at its tasks before it waits again, so only other threads wake it.
    void PostTask(Loop& loop, std::function<void()> task) {
        {
            std::lock_guard guard(loop.taskLock);
            loop.tasks.push_back(std::move(task));
        }
        if (currentSession != this || currentLoop != static_cast<int>(loop.index)) Wake(loop);
    }

    void AddTimer(Loop& loop, SteadyClock::time_point when, std::function<void()> task) {
        {
            std::lock_guard guard(loop.taskLock);
            loop.timers.emplace(when, std::move(task));
        }
        if (currentSession != this || currentLoop != static_cast<int>(loop.index)) Wake(loop);
    }

    // Whatever a wake already on its way: the loop must see the stop now.
    void WakeForStop(Loop& loop) {
        loop.woken.store(true);
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(loop.wake, &one, sizeof one);
    }

    void Wake(Loop& loop) {
        if (loop.woken.exchange(true)) return;  // a wake is on its way already
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(loop.wake, &one, sizeof one);
    }

    // Until a task, a timer or a connection needs the loop: at once when the
    // last pass left work, else up to the next timer (rounded up), else for good.
    int WaitTime(Loop& loop) {
        std::lock_guard guard(loop.taskLock);
        if (loop.again || !loop.tasks.empty()) return 0;
        if (loop.timers.empty()) return -1;
        const auto left = loop.timers.begin()->first - SteadyClock::now();
        if (left <= SteadyClock::duration::zero()) return 0;
        const auto millis = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        return static_cast<int>(std::min<decltype(millis)>(millis, 60'000));
    }

    // The network thread: one wait per pass, in the loop's own readiness set.
    void RunLoop(Loop& loop) {
        while (running) {
            const int count = epoll_wait(loop.readiness, loop.ready.data(), static_cast<int>(loop.ready.size()), WaitTime(loop));
            if (!running) return;
            loop.woken.store(false);
            Pass(loop, std::max(count, 0));
        }
    }

    void Pass(Loop& loop, int count) {
        {
            std::lock_guard guard(loop.lock);
            loop.polling = true;
        }
        // A pass that may have left readiness behind (a full list, a read that
        // filled the buffer) looks again at once.
        bool left = count == static_cast<int>(loop.ready.size());
        bool read = loop.again;
        for (int i = 0; i < count && running; ++i) {
            if (i + PREFETCH_AHEAD < count) {
                const epoll_event& ahead = loop.ready[static_cast<size_t>(i + PREFETCH_AHEAD)];
                if (ahead.data.u64 != WAKE_TAG && ahead.data.u64 != ACCEPT_TAG) PrefetchClient(ahead.data.ptr);
            }
            const epoll_event& ready = loop.ready[static_cast<size_t>(i)];
            if (ready.data.u64 == WAKE_TAG) continue;
            if (ready.data.u64 == ACCEPT_TAG) {
                AcceptReady();
                continue;
            }
            Client& client = *static_cast<Client*>(ready.data.ptr);
            if ((ready.events & EPOLLOUT) != 0) Writable(loop, client);
            if ((ready.events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) {
                read = true;
                left = ReadOnce(loop, client, (ready.events & (EPOLLHUP | EPOLLERR)) != 0) || left;
            }
        }
        if (!running) return;
        RunTasks(loop);
        if (!running) return;
        bool backlog = false;
        if (read) {
            auto call = [&] { backlog = owner->HandleBacklog(loop.index); };
            if (!Notify(loop, call)) return;
            if (backlog) {
                EndTurnSoon(loop);
                loop.backlog = true;
            } else if (loop.backlog) {
                EndTurnSoon(loop);
                loop.backlog = false;
            }
        }
        // The pass's answers go now, before the loop waits again.
        bool due = false;
        {
            std::lock_guard guard(loop.lock);
            loop.polling = false;
            due = loop.endPosted;
            loop.recent = nullptr;
            loop.retired.clear();
        }
        if (due) EndTurn(loop);
        loop.again = left || backlog;
    }

    // The tasks handed in before this point and the timers due by now, in order;
    // what they post meanwhile waits for the next pass.
    void RunTasks(Loop& loop) {
        std::vector<std::function<void()>> tasks;
        std::vector<std::function<void()>> timed;
        {
            std::lock_guard guard(loop.taskLock);
            tasks.swap(loop.tasks);
            const auto now = SteadyClock::now();
            while (!loop.timers.empty() && loop.timers.begin()->first <= now) {
                timed.push_back(std::move(loop.timers.begin()->second));
                loop.timers.erase(loop.timers.begin());
            }
        }
        for (auto& task : tasks) {
            if (!running) return;
            task();
        }
        for (auto& task : timed) {
            if (!running) return;
            task();
        }
    }

    // One read of at most READ_SHARE bytes, handed on in pieces of at most RECEIVE_CHUNK.
    // A paused connection is read only once it hung up or broke: its end
    // comes at once, and nothing it still had to say can be answered anyway.
    // True when the connection may have more to read now.
    bool ReadOnce(Loop& loop, Client& client, bool ended) {
        const SocketHandle handle = client.handle;
        ClientEvent event;
        event.socket = handle;
        event.loop = loop.index;
        ssize_t count = 0;
        {
            std::lock_guard guard(loop.lock);
            if (client.gone || client.closing) return false;  // closed by the owner meanwhile
            loop.recent = &client;
            if (client.paused && !ended) return false;
            count = ::recv(client.descriptor, loop.buffer.data(), loop.buffer.size(), 0);
            if (count < 0 && errno == EINTR) return true;
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
            event.address = client.address;
            event.port = client.port;
            if (count <= 0) {
                const TrafficClose how = count == 0 ? TrafficClose::PEER : TrafficClose::RESET;
                Tell([&](CTrafficObserver& observer) { observer.OnClosed(handle, how); });
                lastError->store(count < 0 ? errno : 0);
                const auto found = loop.clients.find(handle);
                std::shared_ptr<Client> gone = std::move(found->second);
                loop.clients.erase(found);
                gone->gone = true;
                Unwatch(loop, *gone);
                asio::error_code ignored;
                gone->socket.close(ignored);
                loop.retired.push_back(std::move(gone));
                --clientCount;
                event.kind = CLIENT_DISCONNECTED;
            } else {
                const std::span<const uint8_t> received(loop.buffer.data(), static_cast<size_t>(count));
                Tell([&](CTrafficObserver& observer) { observer.OnReceived(handle, received); });
            }
        }
        if (event.kind == CLIENT_DISCONNECTED) {
            auto call = [&] { owner->OnClientEvent(event); };
            if (Notify(loop, call)) EndTurnSoon(loop);
            return false;
        }
        for (size_t at = 0; at < static_cast<size_t>(count); at += RECEIVE_CHUNK) {
            event.data = loop.buffer.data() + at;
            const int piece = static_cast<int>(std::min<size_t>(RECEIVE_CHUNK, static_cast<size_t>(count) - at));
            auto call = [&] { owner->OnClientData(event, piece); };
            if (!Notify(loop, call)) return false;
        }
        EndTurnSoon(loop);
        return static_cast<size_t>(count) == loop.buffer.size();
    }

    void SetReading(Loop& loop, SocketHandle handle, bool reading) {
        std::lock_guard guard(loop.lock);
        const auto found = loop.clients.find(handle);
        if (found == loop.clients.end()) return;
        found->second->paused = !reading;
        Watch(loop, *found->second);
    }

    // Under the loop's lock: the connection is watched for what it waits for,
    // reading while open and not paused, room while a write is in flight.
    void Watch(Loop& loop, Client& client) {
        uint32_t events = 0;
        if (!client.closing && !client.paused) events |= EPOLLIN | EPOLLRDHUP;
        if (client.writing) events |= EPOLLOUT;
        if (events == 0 && client.closing) {
            Unwatch(loop, client);  // a hang-up would be reported at every wait
            return;
        }
        if (client.watched && events == client.events) return;
        epoll_event wanted{};
        wanted.events = events;
        wanted.data.ptr = &client;
        epoll_ctl(loop.readiness, client.watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, client.socket.native_handle(), &wanted);
        client.watched = true;
        client.events = events;
    }

    // Under the loop's lock: the connection is watched no more.
    void Unwatch(Loop& loop, Client& client) {
        if (!client.watched) return;
        epoll_ctl(loop.readiness, EPOLL_CTL_DEL, client.socket.native_handle(), nullptr);
        client.watched = false;
    }

    // --- sending ---

    // Under the loop's lock: the bytes wait for the end of the open turn.
    int Take(Loop& loop, Client& client, SocketHandle handle, std::span<const uint8_t> bytes) {
        if (client.WaitingBytes() + bytes.size() > maxQueuedSend) {
            lastError->store(static_cast<int>(std::errc::no_buffer_space));
            return SEND_FAILED;
        }
        client.waiting.insert(client.waiting.end(), bytes.begin(), bytes.end());
        client.appendedTotal += bytes.size();
        if (!client.inTurn) {
            client.inTurn = true;
            loop.openTurn.emplace_back(handle, client.shared_from_this());
        }
        EndTurnSoonLocked(loop);
        return static_cast<int>(bytes.size());
    }

    void EndTurnSoon(Loop& loop) {
        std::lock_guard guard(loop.lock);
        EndTurnSoonLocked(loop);
    }

    // The end of the turn runs after the handlers already due in this pass of
    // the loop, so a busy loop ends one turn for many packets.
    void EndTurnSoonLocked(Loop& loop) {
        if (loop.endPosted) return;
        loop.endPosted = true;
        if (loop.polling) return;  // the pass ends the turn itself
        PostTask(loop, [this, &loop] { EndTurn(loop); });
    }

    void EndTurn(Loop& loop) {
        if (!running) return;
        TurnRecord* turn = nullptr;
        {
            std::lock_guard guard(loop.lock);
            loop.endPosted = false;
            TurnRecord record;
            record.number = ++loop.turnNumber;
            for (auto& [handle, client] : loop.openTurn) {
                if (client->gone) continue;
                client->inTurn = false;
                const uint64_t end = client->appendedTotal;
                record.ends.push_back({handle, std::move(client), end});
            }
            loop.openTurn.clear();
            loop.ended.push_back(std::move(record));
            turn = &loop.ended.back();
        }
        const uint64_t number = turn->number;
        if (loop.handOff) {
            Released(loop, number);  // the owner's log took every entry as it came
            return;
        }
        // Weak: a release that comes after the stop finds nothing, and
        // holds nothing up. One that comes at once, on this very loop (the
        // log was written in passing), needs no trip through the queue.
        std::weak_ptr<Session> session = weak_from_this();
        std::weak_ptr<Loop*> alive = loop.alive;
        TurnRelease release = [session, alive, number] {
            const std::shared_ptr<Session> self = session.lock();
            const std::shared_ptr<Loop*> found = alive.lock();
            if (!self || !found) return;
            Loop& target = **found;
            if (currentSession == self.get() && currentLoop == static_cast<int>(target.index) && target.inTurnEnd) {
                target.releasedAtOnce = true;
                return;
            }
            self->PostTask(target, [raw = self.get(), &target, number] { raw->Released(target, number); });
        };
        loop.inTurnEnd = true;
        loop.releasedAtOnce = false;
        owner->OnTurnEnd(loop.index, std::move(release));
        loop.inTurnEnd = false;
        if (loop.releasedAtOnce) Released(loop, number);
    }

    // On the loop: turn `number` may go; turns go in their order.
    void Released(Loop& loop, uint64_t number) {
        if (!running) return;
        std::lock_guard guard(loop.lock);
        for (TurnRecord& turn : loop.ended) {
            if (turn.number == number) turn.released = true;
        }
        std::vector<TurnEnd> touched;
        while (!loop.ended.empty() && loop.ended.front().released) {
            std::vector<TurnEnd>& ends = loop.ended.front().ends;
            for (size_t i = 0; i < ends.size(); ++i) {
                if (i + PREFETCH_AHEAD < ends.size()) PrefetchClient(ends[i + PREFETCH_AHEAD].client.get());
                TurnEnd& end = ends[i];
                if (end.client->gone) continue;
                end.client->releasedTotal = std::max(end.client->releasedTotal, end.end);
                touched.push_back(std::move(end));
            }
            loop.ended.pop_front();
        }
        for (size_t i = 0; i < touched.size(); ++i) {
            if (i + PREFETCH_AHEAD < touched.size()) PrefetchClient(touched[i + PREFETCH_AHEAD].client.get());
            Write(loop, touched[i].handle, *touched[i].client);
        }
    }

    // Under the loop's lock: the open (not closing) client of the handle, if any.
    Client* FindOpen(Loop& loop, SocketHandle handle) {
        if (loop.recent != nullptr && loop.recent->handle == handle && !loop.recent->gone && !loop.recent->closing) {
            return loop.recent;
        }
        const auto found = loop.clients.find(handle);
        return found != loop.clients.end() ? found->second.get() : nullptr;
    }

    // Under the loop's lock: writes what may go now, in one call; the rest
    // follows as room comes.
    void Write(Loop& loop, SocketHandle handle, Client& written) {
        Client* client = &written;
        if (client->gone || client->writing) return;
        const size_t ready = static_cast<size_t>(client->releasedTotal - client->writtenTotal);
        if (ready == 0) {
            FinishClosing(loop, handle, *client);
            return;
        }
        const ssize_t result = ::send(client->descriptor, client->waiting.data(), ready, MSG_NOSIGNAL);
        if (result < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            // A broken connection is reported by its next receive; what waits goes.
            client->writtenTotal = client->releasedTotal = client->appendedTotal;
            client->waiting.clear();
            FinishClosing(loop, handle, *client);
            return;
        }
        const size_t sent = result > 0 ? static_cast<size_t>(result) : 0;
        if (sent > 0) {
            const std::span<const uint8_t> written(client->waiting.data(), sent);
            Tell([&](CTrafficObserver& observer) { observer.OnSent(handle, written); });
        }
        client->writtenTotal += sent;
        client->waiting.erase(client->waiting.begin(), client->waiting.begin() + static_cast<ptrdiff_t>(sent));
        if (sent == ready) {
            client->fullSince.reset();
            FinishClosing(loop, handle, *client);
            return;
        }
        if (!client->fullSince) client->fullSince = SteadyClock::now();
        ArmStallCheck(loop);
        // The rest of what may go becomes the write in flight.
        const size_t rest = ready - sent;
        client->writing = std::make_shared<std::vector<uint8_t>>(client->waiting.begin(),
                                                                 client->waiting.begin() + static_cast<ptrdiff_t>(rest));
        client->waiting.erase(client->waiting.begin(), client->waiting.begin() + static_cast<ptrdiff_t>(rest));
        client->writingAt = 0;
        Watch(loop, *client);
    }

    // The write in flight goes on as room comes; it ends once all of it is
    // written or the connection broke.
    void Writable(Loop& loop, Client& ready) {
        std::lock_guard guard(loop.lock);
        Client* client = &ready;
        const SocketHandle handle = client->handle;
        if (client->gone || !client->writing) return;
        const std::vector<uint8_t>& bytes = *client->writing;
        asio::error_code error;
        const size_t sent =
            client->socket.write_some(asio::buffer(bytes.data() + client->writingAt, bytes.size() - client->writingAt), error);
        if (error && WouldBlock(error)) return;
        client->writingAt += sent;
        if (!error && client->writingAt < bytes.size()) return;
        const size_t count = client->writingAt;
        if (count > 0) {
            const std::span<const uint8_t> written(bytes.data(), count);
            Tell([&](CTrafficObserver& observer) { observer.OnSent(handle, written); });
        }
        client->writtenTotal += count;
        client->writing.reset();
        client->writingAt = 0;
        client->fullSince.reset();
        if (error) {
            client->writtenTotal = client->releasedTotal = client->appendedTotal;
            client->waiting.clear();
        }
        Watch(loop, *client);
        Write(loop, handle, *client);
    }

    // Under the loop's lock: a closed client goes once nothing may go any more.
    void FinishClosing(Loop& loop, SocketHandle handle, Client& client) {
        if (!client.closing || client.writing || client.releasedTotal > client.writtenTotal) return;
        if (client.releasedTotal < client.appendedTotal) return;  // its last turn is not released yet
        Tell([&](CTrafficObserver& observer) { observer.OnClosed(handle, TrafficClose::LOCAL); });
        asio::error_code ignored;
        client.socket.shutdown(tcp::socket::shutdown_both, ignored);
        client.socket.close(ignored);
        client.gone = true;
        const auto found = loop.closing.find(handle);
        if (found == loop.closing.end()) return;
        loop.retired.push_back(std::move(found->second));
        loop.closing.erase(found);
    }

    // Once a second, while some connection has bytes that find no room: one
    // that stays full for SEND_STALL_LIMIT is closed (it reads nothing), and a
    // closed one that still waits is let go.
    void ArmStallCheck(Loop& loop) {
        (void)loop;
        bool expected = false;
        if (!stallArmed.compare_exchange_strong(expected, true)) return;
        const auto wait = std::min<std::chrono::milliseconds>(std::chrono::seconds(1), sendStallLimit);
        AddTimer(*loops[0], SteadyClock::now() + wait, [this] {
            stallArmed = false;
            if (!running) return;
            for (auto& each : loops) PostTask(*each, [this, raw = each.get()] { CheckStalls(*raw); });
        });
    }
    std::atomic<bool> stallArmed{false};

    void CheckStalls(Loop& loop) {
        if (!running) return;
        const auto now = SteadyClock::now();
        std::vector<ClientEvent> stalled;
        bool again = false;
        {
            std::lock_guard guard(loop.lock);
            for (auto entry = loop.closing.begin(); entry != loop.closing.end();) {
                Client& client = *entry->second;
                if (now - client.closingSince >= sendStallLimit) {
                    Tell([&](CTrafficObserver& observer) { observer.OnClosed(entry->first, TrafficClose::LOCAL); });
                    asio::error_code ignored;
                    client.socket.close(ignored);
                    client.gone = true;
                    loop.retired.push_back(std::move(entry->second));
                    entry = loop.closing.erase(entry);
                } else {
                    again = true;
                    ++entry;
                }
            }
            for (auto entry = loop.clients.begin(); entry != loop.clients.end();) {
                Client& client = *entry->second;
                if (!client.fullSince || now - *client.fullSince < sendStallLimit) {
                    again = again || client.fullSince.has_value();
                    ++entry;
                    continue;
                }
                ClientEvent event;
                event.kind = CLIENT_STALLED;
                event.socket = entry->first;
                event.address = client.address;
                event.port = client.port;
                event.loop = loop.index;
                stalled.push_back(std::move(event));
                Tell([&](CTrafficObserver& observer) { observer.OnClosed(entry->first, TrafficClose::LOCAL); });
                Unwatch(loop, client);
                asio::error_code ignored;
                client.socket.close(ignored);
                client.gone = true;
                loop.retired.push_back(std::move(entry->second));
                entry = loop.clients.erase(entry);
                --clientCount;
            }
        }
        for (const ClientEvent& event : stalled) {
            auto call = [&] { owner->OnClientEvent(event); };
            if (!Notify(loop, call)) return;
        }
        if (!stalled.empty()) EndTurnSoon(loop);
        if (again) ArmStallCheck(loop);
    }

    void Close(Loop& loop, SocketHandle handle) {
        std::lock_guard guard(loop.lock);
        const auto found = loop.clients.find(handle);
        if (found == loop.clients.end()) return;
        std::shared_ptr<Client> client = std::move(found->second);
        loop.clients.erase(found);
        --clientCount;
        Unwatch(loop, *client);
        asio::error_code ignored;
        client->socket.shutdown(tcp::socket::shutdown_receive, ignored);
        client->closing = true;
        client->closingSince = SteadyClock::now();
        Client& kept = *client;
        loop.closing.emplace(handle, std::move(client));
        if (kept.appendedTotal == kept.writtenTotal && !kept.writing) {
            FinishClosing(loop, handle, kept);
        } else {
            if (kept.writing) Watch(loop, kept);  // its write in flight still needs room
            ArmStallCheck(loop);  // let go within the limit whatever the log does
        }
    }

    // After the threads have ended, or while they stand still in a notification.
    void CloseAll() {
        asio::error_code ignored;
        acceptor.close(ignored);
        for (auto& loop : loops) {
            std::lock_guard guard(loop->lock);
            for (auto* map : {&loop->clients, &loop->closing}) {
                for (auto& [handle, client] : *map) {
                    const SocketHandle closed = handle;  // a structured binding is not captured
                    Tell([&](CTrafficObserver& observer) { observer.OnClosed(closed, TrafficClose::LOCAL); });
                    client->socket.shutdown(tcp::socket::shutdown_receive, ignored);
                    client->socket.close(ignored);
                    client->gone = true;
                    loop->retired.push_back(std::move(client));  // a pass that stood still may yet look at it
                }
                map->clear();
            }
            loop->recent = nullptr;
            loop->alive.reset();
            {
                std::lock_guard tasksGuard(loop->taskLock);
                loop->tasks.clear();
                loop->timers.clear();
            }
            if (loop->readiness >= 0) ::close(loop->readiness);
            loop->readiness = -1;
        }
        clientCount = 0;
    }

    // The loop that holds the handle: the caller's own loop first (most calls
    // come from its handlers), then each loop; there are few.
    Loop* LoopOf(SocketHandle handle, int preferred = -1) {
        if (preferred >= 0 && static_cast<size_t>(preferred) < loops.size()) {
            Loop& own = *loops[static_cast<size_t>(preferred)];
            std::lock_guard guard(own.lock);
            if (own.clients.count(handle) != 0) return &own;
        }
        for (auto& loop : loops) {
            std::lock_guard guard(loop->lock);
            if (loop->clients.count(handle) != 0) return loop.get();
        }
        return nullptr;
    }
};

struct CTCPSocket::Impl {
    mutable std::mutex sessionLock;  // guards `session` itself
    std::shared_ptr<Session> session;
    bool listening = false;
    int port = -1;
    size_t maxClients = DEFAULT_MAX_CLIENTS;
    size_t threads = 1;
    size_t maxQueuedSend = MAX_QUEUED_SEND;
    std::chrono::milliseconds sendStallLimit = SEND_STALL_LIMIT;
    int backlog = LISTEN_BACKLOG;
    PostFunction post;
    std::shared_ptr<CTrafficTap> tap = std::make_shared<CTrafficTap>();
    std::shared_ptr<std::atomic<bool>> observed = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> lastError = std::make_shared<std::atomic<int>>(0);

    // `session` without its lock: on the path of every packet the network
    // threads would otherwise all take one lock and one reference count.
    std::atomic<Session*> sessionSeen{nullptr};

    std::shared_ptr<Session> Current() const {
        std::lock_guard guard(sessionLock);
        return session;
    }
    void SetCurrent(std::shared_ptr<Session> next) {
        std::lock_guard guard(sessionLock);
        session = std::move(next);
        sessionSeen.store(session.get(), std::memory_order_release);
    }
    // The current session when the caller is one of its network threads
    // (which keep it alive while they run), else null.
    Session* OwnSession() const {
        Session* seen = sessionSeen.load(std::memory_order_acquire);
        return seen != nullptr && currentSession == seen ? seen : nullptr;
    }
};

CTCPSocket::CTCPSocket() : impl_(std::make_unique<Impl>()) {}

CTCPSocket::~CTCPSocket() { Stop(); }

int CTCPSocket::Listen(int port, std::string_view bindAddress) {
    if (impl_->listening || port < 0 || port > 65535) return 0;
    auto session = std::make_shared<Session>(impl_->threads);
    session->lastError = impl_->lastError;
    session->tap = impl_->tap;
    session->observed = impl_->observed;
    asio::error_code error;
    asio::ip::address address = asio::ip::address_v4::any();
    if (!bindAddress.empty()) address = asio::ip::make_address(std::string(bindAddress), error);
    if (!error) {
        const tcp::endpoint endpoint(address, static_cast<uint16_t>(port));
        session->acceptor.open(endpoint.protocol(), error);
        if (!error) session->acceptor.set_option(asio::socket_base::keep_alive(true), error);
        // A stopped server leaves connections in TIME_WAIT; listening again on
        // the same port must still work.
        if (!error) session->acceptor.set_option(asio::socket_base::reuse_address(true), error);
        if (!error) session->acceptor.bind(endpoint, error);
        if (!error) session->acceptor.listen(impl_->backlog, error);
        if (!error) session->local = session->acceptor.local_endpoint(error);
    }
    if (error) {
        impl_->lastError->store(error.value());
        asio::error_code ignored;
        session->acceptor.close(ignored);
        return 0;
    }
    session->maxClients = std::min(impl_->maxClients, DescriptorLimit(impl_->threads));
    session->maxQueuedSend = impl_->maxQueuedSend;
    session->sendStallLimit = impl_->sendStallLimit;
    session->spareDescriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    impl_->SetCurrent(std::move(session));
    impl_->port = port;
    impl_->listening = true;
    return 1;
}

int CTCPSocket::StartThread(CClientEventHandler& owner) {
    const auto session = impl_->Current();
    if (!impl_->listening || !session || session->started) return 0;
    session->owner = &owner;
    for (auto& loop : session->loops) {
        loop->readiness = epoll_create1(EPOLL_CLOEXEC);
        if (loop->readiness < 0) {
            impl_->lastError->store(errno);
            return 0;
        }
        loop->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_event wanted{};
        wanted.events = EPOLLIN | EPOLLET;
        wanted.data.u64 = WAKE_TAG;
        if (loop->wake < 0 || epoll_ctl(loop->readiness, EPOLL_CTL_ADD, loop->wake, &wanted) != 0) {
            impl_->lastError->store(errno);
            return 0;
        }
    }
    {
        asio::error_code error;
        session->acceptor.non_blocking(true, error);
        epoll_event wanted{};
        wanted.events = EPOLLIN;
        wanted.data.u64 = ACCEPT_TAG;
        if (error || epoll_ctl(session->loops[0]->readiness, EPOLL_CTL_ADD, session->acceptor.native_handle(), &wanted) != 0) {
            impl_->lastError->store(error ? error.value() : errno);
            return 0;
        }
    }
    for (auto& loop : session->loops) {
        if (impl_->post) loop->handOff = std::make_unique<CHandOff>(impl_->post);
        loop->alive = std::make_shared<Loop*>(loop.get());
    }
    session->running = true;
    session->started = true;
    try {
        for (auto& loop : session->loops) {
            Loop* raw = loop.get();
            loop->thread = std::thread([session, raw] {
                currentSession = session.get();
                currentLoop = static_cast<int>(raw->index);
                session->RunLoop(*raw);
            });
            loop->threadId = loop->thread.get_id();
        }
    } catch (const std::system_error& failure) {
        session->running = false;
        for (auto& loop : session->loops) {
            session->WakeForStop(*loop);
            if (loop->thread.joinable()) loop->thread.join();
        }
        session->started = false;
        impl_->lastError->store(failure.code().value());
        return 0;
    }
    return 1;
}

int CTCPSocket::Stop() {
    const auto session = impl_->Current();
    if (!impl_->listening || !session) return 0;
    if (!session->started) {
        session->CloseAll();
        impl_->SetCurrent(nullptr);
        return 0;
    }
    session->running = false;
    for (auto& loop : session->loops) {
        if (loop->handOff) loop->handOff->Close();
        session->WakeForStop(*loop);
    }
    // Called from inside a notification (or a posted task) a network thread
    // is waiting for this very call: it cannot be joined, so it is left to end
    // by itself; it touches nothing once it sees `running` cleared.
    for (auto& loop : session->loops) {
        const bool insideThread = std::this_thread::get_id() == loop->threadId ||
                                  (loop->handOff && loop->handOff->InCallOnThisThread());
        if (insideThread) {
            loop->thread.detach();
        } else {
            loop->thread.join();
        }
    }
    session->CloseAll();
    impl_->SetCurrent(nullptr);
    return 1;
}

void CTCPSocket::CloseClient(SocketHandle socket) {
    const auto session = impl_->Current();
    if (!session) return;
    if (Loop* loop = session->LoopOf(socket, CurrentLoop())) session->Close(*loop, socket);
}

int CTCPSocket::SendTo(SocketHandle socket, std::span<const uint8_t> bytes) {
    std::shared_ptr<Session> held;
    Session* session = impl_->OwnSession();
    const int current = session != nullptr ? currentLoop : -1;
    if (session == nullptr) {
        held = impl_->Current();
        session = held.get();
    }
    if (session == nullptr) return SEND_NOT_WATCHED;
    auto tryLoop = [&](Loop& loop) -> std::optional<int> {
        std::lock_guard guard(loop.lock);
        Client* found = session->FindOpen(loop, socket);
        if (found == nullptr) return std::nullopt;
        return session->Take(loop, *found, socket, bytes);
    };
    if (current >= 0) {
        if (const auto sent = tryLoop(*session->loops[static_cast<size_t>(current)])) return *sent;
    }
    for (auto& loop : session->loops) {
        if (const auto sent = tryLoop(*loop)) return *sent;
    }
    return SEND_NOT_WATCHED;
}

void CTCPSocket::PauseReading(SocketHandle socket) {
    const auto session = impl_->Current();
    if (Loop* loop = session ? session->LoopOf(socket, CurrentLoop()) : nullptr) session->SetReading(*loop, socket, false);
}

void CTCPSocket::ResumeReading(SocketHandle socket) {
    const auto session = impl_->Current();
    if (Loop* loop = session ? session->LoopOf(socket, CurrentLoop()) : nullptr) session->SetReading(*loop, socket, true);
}

bool CTCPSocket::IsListening() const { return impl_->listening; }

void CTCPSocket::ClearListening() { impl_->listening = false; }

bool CTCPSocket::IsRunning() const {
    const auto session = impl_->Current();
    return session && session->running;
}

int CTCPSocket::LastError() const { return impl_->lastError->load(); }

int CTCPSocket::Port() const { return impl_->port; }

int CTCPSocket::LocalPort() const {
    const auto session = impl_->Current();
    return session ? session->local.port() : -1;
}

std::string CTCPSocket::LocalAddress() const {
    const auto session = impl_->Current();
    return session ? AddressText(session->local.address()) : std::string();
}

size_t CTCPSocket::ClientCount() const {
    const auto session = impl_->Current();
    return session ? session->clientCount.load() : 0;
}

void CTCPSocket::SetMaxClients(size_t maxClients) { impl_->maxClients = std::max<size_t>(maxClients, 1); }

size_t CTCPSocket::MaxClients() const {
    const auto session = impl_->Current();
    return session ? session->maxClients : std::min(impl_->maxClients, DescriptorLimit(impl_->threads));
}

void CTCPSocket::SetMaxQueuedSend(size_t bytes) { impl_->maxQueuedSend = std::max<size_t>(bytes, 1); }

void CTCPSocket::SetSendStallLimit(std::chrono::milliseconds limit) {
    impl_->sendStallLimit = std::max(limit, std::chrono::milliseconds(1));
}

void CTCPSocket::SetListenBacklog(int backlog) { impl_->backlog = std::max(backlog, 1); }

void CTCPSocket::SetTrafficObserver(std::shared_ptr<CTrafficObserver> observer) {
    const auto session = impl_->Current();
    if (!session) {
        impl_->observed->store(observer != nullptr);
        impl_->tap->Set(std::move(observer));
        return;
    }
    // Under every loop's lock: the connections already open are announced
    // before any of their bytes can reach the new observer.
    std::vector<std::unique_lock<std::mutex>> held;
    for (auto& loop : session->loops) held.emplace_back(loop->lock);
    impl_->tap->Set(observer);
    impl_->observed->store(observer != nullptr);
    if (!observer) return;
    for (auto& loop : session->loops) {
        for (auto* map : {&loop->clients, &loop->closing}) {
            for (const auto& [handle, client] : *map) observer->OnOpened(handle, EndsOf(*client));
        }
    }
}

void CTCPSocket::SetOwnerThread(PostFunction post) { impl_->post = std::move(post); }

void CTCPSocket::SetThreadCount(size_t threads) { impl_->threads = std::clamp<size_t>(threads, 1, MAX_NETWORK_THREADS); }

size_t CTCPSocket::LoopCount() const { return impl_->threads; }

int CTCPSocket::CurrentLoop() const { return impl_->OwnSession() != nullptr ? currentLoop : -1; }

bool CTCPSocket::Post(std::function<void()> task) { return PostTo(0, std::move(task)); }

bool CTCPSocket::PostTo(size_t loop, std::function<void()> task) {
    const auto session = impl_->Current();
    if (!session || !session->running || loop >= session->loops.size()) return false;
    Loop& target = *session->loops[loop];
    // The loop's thread keeps the session alive while it runs the task.
    session->PostTask(target, [raw = session.get(), &target, task = std::move(task)] {
        if (!raw->running) return;
        task();
        raw->EndTurnSoon(target);  // what the task logged and sent goes out as a turn
    });
    return true;
}

bool CTCPSocket::PostAll(const std::function<void()>& task) {
    const auto session = impl_->Current();
    if (!session || !session->running) return false;
    for (size_t loop = 0; loop < session->loops.size(); ++loop) PostTo(loop, task);
    return true;
}

bool CTCPSocket::PostAfter(size_t loop, std::chrono::milliseconds delay, std::function<void()> task) {
    const auto session = impl_->Current();
    if (!session || !session->running || loop >= session->loops.size()) return false;
    Loop& target = *session->loops[loop];
    // A stop drops the timer with the loop's other work.
    session->AddTimer(target, SteadyClock::now() + delay, [raw = session.get(), &target, task = std::move(task)] {
        if (!raw->running) return;
        auto call = [&] { task(); };
        if (raw->Notify(target, call)) raw->EndTurnSoon(target);
    });
    return true;
}

}  // namespace jrv
