// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Records what a CCloudClient tells its owner, for the tests to wait on and check.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "client/cloud_client.h"
#include "codec/hex_text.h"
#include "test_peer.h"

namespace jrv::test {

// Turns a CCloudClient's notifications into a list of comparable events that a test can wait on
// and check. The callbacks from EventRecorder::Events hold a pointer to the recorder, so it must
// outlive their use; they append events under a mutex and wake the waiting test. The free
// functions build expected events in the same form, so whole sequences compare with ==.
struct ClientEvent {
    // PrintTo indexes its names by these values, so both must keep the same order.
    enum Kind { STATUS, DISCONNECT_ALLOWED, SENT, RECEIVED, TOO_LONG } kind;
    std::string text;  // status, or packet text
    bool allowed = false;
    bool operator==(const ClientEvent&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ClientEvent.
inline void PrintTo(const ClientEvent& event, std::ostream* out) {
    static const char* const KINDS[] = {"Status", "Allowed", "Sent", "Received", "TooLong"};
    *out << KINDS[event.kind] << "(" << (event.kind == ClientEvent::DISCONNECT_ALLOWED ? (event.allowed ? "1" : "0") : event.text) << ")";
}

inline ClientEvent Status(std::string_view text) { return {ClientEvent::STATUS, std::string(text)}; }
inline ClientEvent Allowed(bool allowed) { return {ClientEvent::DISCONNECT_ALLOWED, {}, allowed}; }
inline ClientEvent Sent(std::string text) { return {ClientEvent::SENT, std::move(text)}; }
inline ClientEvent Received(std::string text) { return {ClientEvent::RECEIVED, std::move(text)}; }
// TooLong(101, 100) carries the text "101 > 100"; the packetTooLong callback must spell it the
// same way.
inline ClientEvent TooLong(uint64_t announced, uint64_t limit) {
    return {ClientEvent::TOO_LONG, std::to_string(announced) + " > " + std::to_string(limit)};
}

class EventRecorder {
public:
    CloudClientEvents Events() {
        CloudClientEvents events;
        events.statusChanged = [this](std::string_view status) { Add(Status(status)); };
        events.disconnectAllowed = [this](bool allowed) { Add(Allowed(allowed)); };
        events.packetSent = [this](const SentPacket& sent) { Add(Sent(sent.hexText)); };
        events.packetsReceived = [this](const ReceivedPackets& packets) {
            {
                std::lock_guard lock(lock_);
                batchSizes_.push_back(packets.Count());
            }
            for (size_t i = 0; i < packets.Count(); ++i) {
                // The text must be the rendering of the bytes handed over with it.
                const std::string_view hexText = packets.HexText(i);
                Add(Received(hexText == BytesToHexText(packets.Packet(i)) ? std::string(hexText)
                                                                           : "text does not match bytes"));
            }
        };
        events.packetTooLong = [this](uint64_t announced, uint64_t limit) {
            Add({ClientEvent::TOO_LONG, std::to_string(announced) + " > " + std::to_string(limit)});
        };
        return events;
    }

    // Returns a copy, since the client's thread may append while the test reads.
    std::vector<ClientEvent> All() const {
        std::lock_guard lock(lock_);
        return events_;
    }

    // Waits until the recorded events satisfy done; false at the safety deadline.
    bool WaitUntil(const std::function<bool(const std::vector<ClientEvent>&)>& done) {
        std::unique_lock lock(lock_);
        // The condition is tested before the first wait, so events already recorded count. It runs
        // with the lock held and must not call the recorder's own methods.
        return changed_.wait_for(lock, SAFETY_DEADLINE, [&] { return done(events_); });
    }

    // Waits until count events of the kind have come.
    bool WaitForCount(ClientEvent::Kind kind, size_t count) {
        return WaitUntil([&](const std::vector<ClientEvent>& events) {
            size_t seen = 0;
            for (const auto& event : events) seen += event.kind == kind;
            return seen >= count;
        });
    }

    bool WaitForEvent(const ClientEvent& wanted) {
        // Matches an event anywhere since the last Forget, not just the newest.
        return WaitUntil([&](const std::vector<ClientEvent>& events) {
            for (const auto& event : events) {
                if (event == wanted) return true;
            }
            return false;
        });
    }

    std::vector<std::string> Texts(ClientEvent::Kind kind) const {
        std::vector<std::string> texts;
        for (const auto& event : All()) {
            if (event.kind == kind) texts.push_back(event.text);
        }
        return texts;
    }

    // The number of packets of each receive notification, in order.
    std::vector<size_t> BatchSizes() const {
        std::lock_guard lock(lock_);
        return batchSizes_;
    }

    void Forget() {
        std::lock_guard lock(lock_);
        events_.clear();
        batchSizes_.clear();
    }

private:
    void Add(ClientEvent event) {
        {
            std::lock_guard lock(lock_);
            events_.push_back(std::move(event));
        }
        // Notified after unlocking, so a woken waiter does not block on the mutex at once.
        changed_.notify_all();
    }

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<ClientEvent> events_;
    std::vector<size_t> batchSizes_;
};

}  // namespace jrv::test
