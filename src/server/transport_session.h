// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Inside CTCPSocket: one network thread's loop and connections, and the
// session that holds them from Listen to Stop. Accepting, reading, sending
// and closing are each in a file of their own (transport_*.cpp).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codec/traffic_observer.h"
#include "net/address.h"
#include "net/descriptor.h"
#include "net/event_loop.h"
#include "server/handle_index.h"
#include "server/tcp_socket.h"
#include "server/transport_client.h"

namespace jrv::transport {

// How long the acceptor rests after a failed accept instead of failing again at once.
constexpr auto ACCEPT_RETRY = std::chrono::milliseconds(50);
// Refusals are reported at most this often, with their count.
constexpr auto REFUSAL_REPORT_PERIOD = std::chrono::seconds(1);
// The listener's tag in the first loop's readiness set; connections are tagged with themselves.
constexpr uint64_t ACCEPT_TAG = UINT64_MAX;
// Connections accepted in one go before the first loop looks at anything else.
constexpr int ACCEPT_SHARE = 64;

// The session and the loop the calling thread runs, if it is a network
// thread. One record, read whole: in the subcommands' module each
// thread-local costs a call to find it, and the path of a packet asks twice.
struct ThreadPlace {
    const void* session = nullptr;
    int loop = -1;
};
extern constinit thread_local ThreadPlace currentPlace;

size_t DescriptorLimit(size_t loops);

struct Session;

// A connection that had sent nothing when adopted, in its loop's accept order.
struct SilentEntry {
    SocketHandle handle = NO_SOCKET;
    SteadyClock::time_point since;  // accepted
};

// An accepted connection on its way to its loop.
struct Arrival {
    Arrival(CDescriptor s, std::string a, uint16_t p, SteadyClock::time_point t)
        : socket(std::move(s)), address(std::move(a)), port(p), since(t) {}
    CDescriptor socket;
    std::string address;
    uint16_t port;
    SteadyClock::time_point since;  // accepted
};

// One network thread: its event loop and its connections.
struct Loop {
    Loop(Session& s, size_t i) : session(s), index(i) {}
    Session& session;
    size_t index;
    // The thread, its readiness set (level-triggered: each ready connection
    // gets one read per pass, and a pass asks the kernel once for all of
    // them, so a busy loop spends one receive per packet and no re-arming),
    // and the work other threads hand it. It lasts as long as the session:
    // a thread that still holds the session may wake the loop after the stop.
    CEventLoop events;

    // Guards the maps and every client of this loop. Only this loop's thread
    // takes it on the path of a packet, so there it is never contended; other
    // threads take it for a push, a close or a stop.
    std::mutex lock;
    // The open clients in one array (a node each would cost an idle
    // connection more than its slot), the closed ones still sending apart.
    HandleIndex<std::shared_ptr<Client>> clients;
    std::unordered_map<SocketHandle, ClosingClient> closing;
    // Clients that left during the pass, whose readiness the pass's list may
    // still hold: they last until it ends, so the list names clients
    // themselves and a ready connection costs no lookup.
    std::vector<std::shared_ptr<Client>> retired;
    // The connections adopted silent, oldest first. An entry whose client has
    // spoken or left stays until it reaches the front or the list is pruned.
    std::deque<SilentEntry> silent;
    // The client read last in this pass: the answers its handlers send find it at once.
    Client* recent = nullptr;

    // The turn open now, and the ended turns whose answers wait for release.
    std::vector<std::pair<SocketHandle, std::shared_ptr<Client>>> openTurn;
    uint64_t turnNumber = 0;
    std::deque<TurnRecord> ended;
    bool endPosted = false;
    bool polling = false;  // in a pass over the ready connections, which ends the turn itself
    std::shared_ptr<Loop*> alive;  // released-callbacks look the loop up through it

    bool again = false;  // the last pass may have left work behind: look again at once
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
    CDescriptor acceptor;
    Endpoint local;
    CDescriptor spareDescriptor;  // given up to refuse one connection at the open-file limit

    std::atomic<size_t> clientCount{0};
    size_t maxClients = DEFAULT_MAX_CLIENTS;
    size_t maxQueuedSend = MAX_QUEUED_SEND;
    std::chrono::milliseconds sendStallLimit = SEND_STALL_LIMIT;
    std::chrono::milliseconds silentGrace = SILENT_GRACE;
    size_t nextLoop = 0;

    RefusalReport refusals;  // the first loop's: counted since the last report
    SteadyClock::time_point lastReport{};
    bool reportArmed = false;
    std::atomic<bool> stallArmed{false};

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
    std::shared_ptr<std::atomic<int>> lastError;

    explicit Session(size_t threads);

    // Gives the call to the owner; false when the server is stopping, and
    // then the caller touches nothing more.
    template <typename Call>
    bool Notify(Call& call) {
        if (!running) return false;
        call();
        return running;
    }

    // Accepting, on the first loop (transport_accept.cpp).
    void WatchAcceptor(bool watching);
    void AcceptReady();
    bool OnAccept(Loop& target, int error, CDescriptor peer);
    bool Admit(Loop& target, CDescriptor peer);
    bool TakeAtDescriptorLimit(Loop& target);
    void CountRefusal(std::string address, uint32_t port, bool descriptors);
    void ReportRefusals();
    void Adopt(Loop& loop, SocketHandle handle, Arrival& arrival);

    // Making room at the limit (transport_silent.cpp).
    void KeepSilent(Loop& loop, SocketHandle handle, SteadyClock::time_point since);
    const SilentEntry* OldestSilent(Loop& loop);
    bool EvictSilent();

    // Reading, on the connection's loop (transport_read.cpp).
    bool RunPass(Loop& loop, std::span<const Readiness> ready);
    void Pass(Loop& loop, std::span<const Readiness> ready);
    bool ReadOnce(Loop& loop, Client& client, bool ended);
    void SetReading(Loop& loop, SocketHandle handle, bool reading);
    void Watch(Loop& loop, Client& client);
    void Unwatch(Loop& loop, Client& client);

    // Sending (transport_send.cpp).
    int Take(Loop& loop, Client& client, SocketHandle handle, std::span<const uint8_t> bytes);
    void EndTurnSoon(Loop& loop);
    void EndTurnSoonLocked(Loop& loop);
    void EndTurn(Loop& loop);
    void Released(Loop& loop, uint64_t number);
    Client* FindOpen(Loop& loop, SocketHandle handle);
    void Write(Loop& loop, SocketHandle handle, Client& written);
    void Writable(Loop& loop, Client& ready);
    void FinishClosing(Loop& loop, SocketHandle handle, Client& client);

    // Closing (transport_close.cpp).
    void ArmStallCheck();
    void CheckStalls(Loop& loop);
    void Drop(Loop& loop, SocketHandle handle);
    void Close(Loop& loop, SocketHandle handle);
    void CloseAll();
    Loop* LoopOf(SocketHandle handle, int preferred = -1);
};

}  // namespace jrv::transport
