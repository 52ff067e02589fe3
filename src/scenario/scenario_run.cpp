// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "scenario/scenario_run.h"

#include <chrono>
#include <functional>
#include <random>

#include "codec/message_catalogue.h"
#include "codec/server_builders.h"
#include "scenario/rule_matching.h"
#include "server/server_entry.h"
#include "server/server_texts.h"
#include "server/shown_text.h"
#include "server/simulated_server.h"

namespace jrv {

namespace {

// Applies a scenario's rules to the packets of live connections and passes what is received and
// sent on to the conformance checks, if there are any. OnPacket counts a packet, finds its rule
// and either acts at once or leaves the rule's index in the connection; OnSend picks that index up
// when the answer goes out. OnSend gives true when it has dealt with the answer itself, be it
// sent, put off or dropped. Connections are kept per network loop and delayed work is posted to
// the same loop, while the packet counts are shared by all loops under locks.
int64_t RandomBetween(int64_t low, int64_t high) {
    // One generator per thread, so drawing needs no lock. Both ends can be drawn, and low must not
    // exceed high.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return std::uniform_int_distribution<int64_t>(low, high)(generator);
}

// The action as the log shows it, for example "delay 100 to 500 ms", or "delay 100 ms" without a
// maxMs.
std::string ActionText(const RuleAction& action) {
    std::string text = ActionKindName(action.kind);
    switch (action.kind) {
        case ActionKind::CODE:
            return text + " " + std::to_string(action.code);
        case ActionKind::DELAY:
            text += " " + std::to_string(action.ms);
            if (action.maxMs != NO_LIMIT) text += " to " + std::to_string(action.maxMs);
            return text + " ms";
        case ActionKind::PIECES:
            return text + " of " + std::to_string(action.pieceBytes) + " bytes, " + std::to_string(action.gapMs) +
                   " ms apart";
        case ActionKind::HEX:
            return text + " " + std::to_string(action.bytes.size()) + " bytes in place of the answer";
        case ActionKind::CLOSE:
            text += action.closeBefore ? " before the answer" : " after the answer";
            if (action.closeReason != 0) text += ", reason " + std::to_string(action.closeReason);
            return text;
        case ActionKind::STOP_READING:
            return text + " " + std::to_string(action.ms) + " ms";
        case ActionKind::PUSH:
            return text + " " + std::to_string(action.bytes.size()) + " bytes in " + std::to_string(action.ms) + " ms";
        case ActionKind::DROP:
        case ActionKind::TWICE:
            return text;
    }
    return text;
}

}  // namespace

// The server and the transport are held by reference and must outlive the run. There is at least
// one connection map, even if the transport reports no loops.
CScenarioRun::CScenarioRun(CSimulatedServer& server, CDeviceTransport& transport, Scenario scenario,
                           CConformance* conformance, MsClock clock)
    : server_(server),
      transport_(transport),
      scenario_(std::move(scenario)),
      conformance_(conformance),
      clock_(std::move(clock)),
      loops_(std::max<size_t>(transport.LoopCount(), 1)) {}

// Takes no lock: callers pass the loop they work for. The pointer is good only until the entry is
// erased, so delayed work looks the connection up again instead of keeping it.
CScenarioRun::Connection* CScenarioRun::Find(size_t loop, SocketHandle socket) {
    if (loop >= loops_.size()) return nullptr;
    const auto found = loops_[loop].find(socket);
    return found == loops_[loop].end() ? nullptr : &found->second;
}

void CScenarioRun::OnDeviceAccepted(size_t loop, const DeviceRecord& record) {
    if (conformance_ != nullptr) conformance_->OnAccepted(loop, record);
    if (loop >= loops_.size()) return;
    // Assigning replaces whatever an earlier connection left under the same socket handle. The
    // device ID is unknown until the connect packet.
    loops_[loop][record.socket] = Connection{{}, record.address, record.port, clock_(), -1};
}

void CScenarioRun::OnDeviceGone(size_t loop, const DeviceRecord& record) {
    if (conformance_ != nullptr) conformance_->OnGone(loop, record);
    if (loop < loops_.size()) loops_[loop].erase(record.socket);
}

// By device ID over all its connections, which may be on any network thread.
void CScenarioRun::Count(std::string_view deviceId, uint8_t type, uint32_t& all, uint32_t& ofType) {
    // A device ID hashes to the same shard each time, so one lock guards all its counts, and
    // devices in different shards do not wait for each other.
    CountShard& shard = counts_[std::hash<std::string_view>{}(deviceId) % COUNT_SHARDS];
    std::lock_guard guard(shard.lock);
    Counts& counts = shard.devices[std::string(deviceId)];
    // Copied out while the lock is held; another connection of the device may count on right
    // after.
    all = ++counts.all;
    ofType = ++counts.byType[type];
}

void CScenarioRun::LogRule(const Connection& connection, int rule, std::string_view deviceId) {
    const ScenarioRule& applied = scenario_.rules[static_cast<size_t>(rule)];
    // Numbered from 1 in the log, from 0 in the code.
    std::string what = "规则" + std::to_string(rule + 1) + " \"";
    AppendShownText(what, applied.name);  // the name comes from a file: it never breaks the log's line
    what += "\": " + ActionText(applied.action);
    server_.KeepEntry(DeviceEntry(SCENARIO_RULE_VERB, deviceId, connection.address, connection.port, what));
}

AnswerDecision CScenarioRun::OnPacket(const PacketSeen& seen) {
    if (conformance_ != nullptr) conformance_->OnPacket(seen);
    AnswerDecision decision;
    Connection* connection = Find(seen.loop, seen.record.socket);
    if (connection == nullptr) return decision;
    // Forgets the rule of the packet before, which would otherwise shape this packet's answer too.
    connection->shapingRule = -1;
    const uint8_t type = seen.read.messageType;
    // Kept for Push, whose log entry is written after this packet is gone.
    if (type == MSG_CONNECT) connection->deviceId = seen.connectDeviceId;
    // Packets that leave here are not counted, so nth and every do not advance while the rules are
    // off. The conformance checks have already seen them.
    if (!enabled_ || scenario_.rules.empty()) return decision;

    const std::string_view deviceId = type == MSG_CONNECT ? seen.connectDeviceId : std::string_view(seen.record.deviceId);
    PacketFacts facts;
    facts.messageType = type;
    facts.deviceId = deviceId;
    facts.sinceConnectMs = clock_() - connection->acceptedMs;
    // Before the search, so that the counts include this packet and nth 1 means the first. A
    // packet that no rule matches is counted as well.
    Count(deviceId, type, facts.deviceCount, facts.typeCount);
    const int rule = FindRule(scenario_, facts);
    if (rule == NO_RULE) return decision;
    LogRule(*connection, rule, deviceId);

    const RuleAction& action = scenario_.rules[static_cast<size_t>(rule)].action;
    const SocketHandle socket = seen.record.socket;
    switch (action.kind) {
        case ActionKind::CODE:
            if (type == MSG_CONNECT) {
                // The refusal goes through the decision; the answer's bytes are not touched.
                decision.refuseCode = action.code;
                return decision;
            }
            break;  // a save acknowledgement whose result byte is changed
        case ActionKind::CLOSE:
            decision.close = true;
            decision.closeReason = action.closeReason;
            // After the answer: it goes out unshaped. Before it: the index is kept as well, and
            // OnSend swallows the answer.
            if (!action.closeBefore) return decision;
            break;
        case ActionKind::STOP_READING: {
            transport_.PauseReading(socket);
            const bool posted = transport_.PostAfter(seen.loop, std::chrono::milliseconds(action.ms),
                                                     [this, socket] { transport_.ResumeReading(socket); });
            // With no timer to do it, reading would stay paused, so it is resumed at once.
            if (!posted) transport_.ResumeReading(socket);
            return decision;
        }
        case ActionKind::PUSH: {
            const size_t loop = seen.loop;
            // The rule travels as an index and the connection as loop and socket; Push looks both
            // up when the time comes. The packet's own answer is left as it is.
            transport_.PostAfter(loop, std::chrono::milliseconds(action.ms), [this, loop, socket, rule] {
                Push(loop, socket, rule);
            });
            return decision;
        }
        default:
            break;
    }
    // Reached by the kinds that change, delay or withhold the answer itself.
    decision.shapeAnswer = true;
    connection->shapingRule = rule;
    return decision;
}

void CScenarioRun::SendNow(size_t loop, SocketHandle socket, std::span<const uint8_t> bytes) {
    // The checks hear only of bytes the transport accepted.
    if (transport_.SendTo(socket, bytes) >= 0 && conformance_ != nullptr) conformance_->OnSent(loop, socket, bytes);
}

void CScenarioRun::SendLater(size_t loop, SocketHandle socket, int64_t ms, std::vector<uint8_t> bytes) {
    // The closure owns the bytes. If the socket has no entry when the time comes, they are
    // dropped.
    transport_.PostAfter(loop, std::chrono::milliseconds(ms), [this, loop, socket, bytes = std::move(bytes)] {
        if (Find(loop, socket) != nullptr) SendNow(loop, socket, bytes);
    });
}

bool CScenarioRun::OnSend(size_t loop, SocketHandle socket, std::span<const uint8_t> bytes, bool shaped) {
    const Connection* connection = shaped ? Find(loop, socket) : nullptr;
    // An answer no rule shapes is only reported here; false leaves the sending to the caller.
    if (connection == nullptr || connection->shapingRule < 0) {
        if (conformance_ != nullptr) conformance_->OnSent(loop, socket, bytes);
        return false;
    }
    const RuleAction& action = scenario_.rules[static_cast<size_t>(connection->shapingRule)].action;
    switch (action.kind) {
        case ActionKind::DELAY:
            // Copied, since the span is only borrowed for this call.
            SendLater(loop, socket, action.maxMs == NO_LIMIT ? action.ms : RandomBetween(action.ms, action.maxMs),
                      {bytes.begin(), bytes.end()});
            return true;
        case ActionKind::TWICE:
            SendNow(loop, socket, bytes);
            SendNow(loop, socket, bytes);
            return true;
        case ActionKind::PIECES: {
            // The min covers an answer shorter than one piece. With 10 bytes, pieces of 4 and a
            // gap of 50, bytes 0 to 3 go now, 4 to 7 after 50 ms and 8 to 9 after 100 ms.
            SendNow(loop, socket, bytes.first(std::min(action.pieceBytes, bytes.size())));
            int64_t at = 0;
            for (size_t start = action.pieceBytes; start < bytes.size(); start += action.pieceBytes) {
                at += action.gapMs;
                const auto piece = bytes.subspan(start, std::min(action.pieceBytes, bytes.size() - start));
                SendLater(loop, socket, at, {piece.begin(), piece.end()});
            }
            return true;
        }
        case ActionKind::HEX:
            SendNow(loop, socket, action.bytes);
            return true;
        case ActionKind::CODE: {
            std::vector<uint8_t> changed(bytes.begin(), bytes.end());
            // Only a save acknowledgement of exactly 6 bytes has its last byte, the result,
            // replaced; anything else goes out as it was.
            if (changed.size() == 6 && changed[0] == MSG_SAVE_DATA_RESP) changed[5] = action.code;
            SendNow(loop, socket, changed);
            return true;
        }
        case ActionKind::DROP:
        case ActionKind::CLOSE:  // before the answer: it never goes
            return true;
        // OnPacket returns before keeping an index for these two.
        case ActionKind::STOP_READING:
        case ActionKind::PUSH:
            break;
    }
    return false;
}

void CScenarioRun::Push(size_t loop, SocketHandle socket, int rule) {
    const Connection* connection = Find(loop, socket);
    if (connection == nullptr) return;  // gone meanwhile
    const RuleAction& action = scenario_.rules[static_cast<size_t>(rule)].action;
    const PacketPtr packet = PacketCommandRequest(COMMAND_ID, action.bytes);
    // A command that was not built or not accepted for sending leaves no log entry and starts no
    // wait for an answer.
    if (!packet || transport_.SendTo(socket, PacketBytes(*packet)) < 0) return;
    if (conformance_ != nullptr) conformance_->OnPushed(loop, socket, action.expectAnswerMs);
    server_.KeepEntry(
        DeviceEntry(SENT_TO_DEVICE, connection->deviceId, connection->address, connection->port, COMMAND_SENT_TEXT));
}

}  // namespace jrv
