// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "scenario/conformance.h"

#include <algorithm>
#include <chrono>

#include "codec/field_past_refusal.h"
#include "codec/hex_text.h"
#include "codec/message_catalogue.h"
#include "server/server_texts.h"

namespace jrv {

namespace {

struct CheckInfo {
    Check check;
    const char* name;
    const char* rule;  // what the device must do
};
// Rows stand in the enum's order, because CheckName and Fail index this table by the enum's value
// and OnAccepted lays out each report's results in the same order. A check added or moved in the
// enum needs the same change here.
constexpr CheckInfo CHECKS[CHECK_COUNT] = {
    {Check::CONNECT_FIRST, "connectFirst", "the first packet is a well-formed connect request"},
    {Check::RESULT_CODES, "resultCodes", "every packet reads with result code 0"},
    {Check::KEEP_ALIVE, "keepAlive", "a packet comes at least every 1.5 keep-alive times"},
    {Check::SAVE_NUMBERS, "saveNumbers", "a save-data message number is not reused while unacknowledged"},
    {Check::BACKOFF, "backoff", "after a refused connect the device waits before it connects again"},
    {Check::PUSH_ANSWERED, "pushAnswered", "a pushed command is answered in the time the scenario gives"},
};

// The keep-alive of a connect request, in seconds; 0 when it was not read.
int64_t KeepAliveSeconds(const PacketRecord& read) {
    const RecordField* field = FindRecordField(read, FieldId::KEEP_ALIVE);
    return field != nullptr ? field->number : 0;
}

// Cut to tenths, not rounded: 1990 ms reads "1.9 s".
std::string Seconds(int64_t ms) {
    std::string text = std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100);
    return text + " s";
}

}  // namespace

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const char* CheckName(Check check) { return CHECKS[static_cast<size_t>(check)].name; }

bool ConnectionReport::Passed() const {
    return std::all_of(checks.begin(), checks.end(), [](const CheckResult& each) { return each.passed; });
}

std::string ConnectionReport::SuiteName() const {
    return deviceId + " " + address + ":" + std::to_string(port);
}

// One map per network loop, sized here and not resized afterwards, so handlers of different loops
// work on separate maps without a lock. At least one loop is kept.
CConformance::CConformance(const ConformanceSettings& settings, size_t loops, MsClock clock)
    : settings_(settings), clock_(std::move(clock)), loops_(std::max<size_t>(loops, 1)) {}

// The pointer stays good while other connections come and go in the map, but not past this
// connection's own erasure. An unknown loop or socket gives null, which callers take as nothing to
// record.
CConformance::Connection* CConformance::Find(size_t loop, SocketHandle socket) {
    if (loop >= loops_.size()) return nullptr;
    const auto found = loops_[loop].find(socket);
    return found == loops_[loop].end() ? nullptr : &found->second;
}

// Without seen the failure carries no packet, as when the fault is a silence; the report writers
// then leave packet and listing out.
void CConformance::Fail(Connection& connection, Check check, std::string message, const PacketSeen* seen) {
    CheckResult& result = connection.report.checks[static_cast<size_t>(check)];
    if (!result.passed) return;  // the first fault of a check is the one reported
    result.passed = false;
    result.message = std::string(CHECKS[static_cast<size_t>(check)].rule) + ": " + message;
    if (seen != nullptr) {
        result.packetHex = BytesToHexText(seen->read.bytes);
        result.listing = std::string(seen->listing);
    }
}

void CConformance::OnAccepted(size_t loop, const DeviceRecord& record) {
    if (loop >= loops_.size()) return;
    Connection connection;
    connection.report.address = record.address;
    connection.report.port = record.port;
    connection.report.startMs = clock_();
    connection.lastPacketMs = connection.report.startMs;
    // Drawn from one counter for all loops, so Reports can put open connections from several maps
    // into their order of acceptance.
    connection.sequence = ++accepted_;
    for (const CheckInfo& info : CHECKS) {
        CheckResult result;
        result.check = info.check;
        connection.report.checks.push_back(std::move(result));
    }
    loops_[loop][record.socket] = std::move(connection);
}

void CConformance::OnPacket(const PacketSeen& seen) {
    Connection* connection = Find(seen.loop, seen.record.socket);
    if (connection == nullptr) return;
    const int64_t now = clock_();
    const uint8_t type = seen.read.messageType;
    const size_t number = ++connection->packets;
    const std::string which = "packet " + std::to_string(number);

    if (number == 1 && (type != MSG_CONNECT || seen.result != 0)) {
        Fail(*connection, Check::CONNECT_FIRST,
             which + (type != MSG_CONNECT ? " is no connect request" : " is malformed (result code " +
                                                                           std::to_string(seen.result) + ")"),
             &seen);
    }
    if (seen.result != 0) {
        Fail(*connection, Check::RESULT_CODES, which + " has result code " + std::to_string(seen.result), &seen);
    }
    const int64_t gap = now - connection->lastPacketMs;
    // Three halves in whole numbers: with a keep-alive of 60000 ms a gap of 90000 passes and 90001
    // fails. While the keep-alive is 0, before a connect was read or when it gives none, nothing
    // is judged.
    if (connection->keepAliveMs > 0 && gap * 2 > connection->keepAliveMs * 3) {
        Fail(*connection, Check::KEEP_ALIVE,
             which + " came " + Seconds(gap) + " after the one before; the keep-alive is " +
                 Seconds(connection->keepAliveMs),
             &seen);
    }
    connection->lastPacketMs = now;

    if (type == MSG_CONNECT && seen.result == 0) {
        connection->report.deviceId = seen.connectDeviceId;
        connection->keepAliveMs = KeepAliveSeconds(seen.read) * 1000;
        std::lock_guard guard(sharedLock_);
        const auto refused = refusedAt_.find(std::string(seen.connectDeviceId));
        if (refused != refusedAt_.end()) {
            // Counted to the acceptance of this connection, not to its connect packet. Refused at
            // 10000 and accepted at 13000 gives 3000, a failure when the least is 5000.
            const int64_t waited = connection->report.startMs - refused->second;
            // Taken out whether or not the wait was long enough, so one refusal is held against
            // one connect.
            refusedAt_.erase(refused);
            if (waited < settings_.minBackoffMs) {
                Fail(*connection, Check::BACKOFF,
                     "connected again " + Seconds(waited) + " after its connect was refused; the least is " +
                         Seconds(settings_.minBackoffMs),
                     &seen);
            }
        }
    }
    if (type == MSG_SAVE_DATA && seen.result == 0 && seen.read.messageNumber) {
        const uint16_t number16 = *seen.read.messageNumber;
        auto& waiting = connection->unacknowledged;
        // A reused number is reported but not added again, so a single acknowledgement seen by
        // OnSent frees it.
        if (std::find(waiting.begin(), waiting.end(), number16) != waiting.end()) {
            Fail(*connection, Check::SAVE_NUMBERS,
                 which + " reuses message number " + std::to_string(number16) + ", not yet acknowledged", &seen);
        } else {
            waiting.push_back(number16);
        }
    }
    const std::string_view commandId(reinterpret_cast<const char*>(seen.read.text.data()), seen.read.text.size());
    if (type == MSG_CMD_RESP && seen.result == 0 && commandId == COMMAND_ID) {
        auto& pushes = connection->pushes;
        if (!pushes.empty()) {
            // Answers are matched to pushes by order, the oldest first, since the command ID
            // compared is the same for all. Pushes without a limit are taken off too, or the next
            // answer would be matched to the wrong push. Copied because the erase ends the
            // element.
            const Push push = pushes.front();
            pushes.erase(pushes.begin());
            const int64_t took = now - push.sentMs;
            if (push.expectMs != NO_LIMIT && took > push.expectMs) {
                Fail(*connection, Check::PUSH_ANSWERED,
                     which + " answers the command " + Seconds(took) + " after it was pushed; the most is " +
                         Seconds(push.expectMs),
                     &seen);
            }
        }
    }
}

// Reads the server's own answers to learn what the device may now do: a save response frees its
// message number, a connect response tells refusal from success.
void CConformance::OnSent(size_t loop, SocketHandle socket, std::span<const uint8_t> bytes) {
    Connection* connection = Find(loop, socket);
    if (connection == nullptr || bytes.size() < 2) return;
    thread_local PacketRecord sent;  // one per network thread; its field list keeps its room
    ReadPacket(bytes, sent);
    uint32_t code = 0;
    if (sent.messageType == MSG_SAVE_DATA_RESP && sent.messageNumber) {
        auto& waiting = connection->unacknowledged;
        const auto found = std::find(waiting.begin(), waiting.end(), *sent.messageNumber);
        if (found != waiting.end()) waiting.erase(found);
    } else if (sent.messageType == MSG_CONNECT_RESP &&
               ReadFieldPastRefusal(sent, CONNECT_RESPONSE_FIELDS, FieldId::RETURN_CODE, code)) {
        // Noted by device ID, so that OnPacket can find the refusal when the same device connects
        // again on another connection, perhaps on another loop; hence the lock.
        if (code != 0 && !connection->accepted) {
            std::lock_guard guard(sharedLock_);
            refusedAt_[connection->report.deviceId] = clock_();
        } else {
            connection->accepted = true;  // a later refusal answers a repeated request
        }
    }
}

void CConformance::OnPushed(size_t loop, SocketHandle socket, int64_t expectMs) {
    if (Connection* connection = Find(loop, socket)) connection->pushes.push_back(Push{clock_(), expectMs});
}

// Judges what no further packet can show: a connection that stayed empty, silence up to the end,
// and pushes left unanswered. Faults already recorded keep their first message, because Fail
// ignores later ones.
void CConformance::Finish(Connection& connection, int64_t endMs, bool open) {
    connection.report.endMs = endMs;
    connection.report.open = open;
    if (connection.packets == 0) Fail(connection, Check::CONNECT_FIRST, "no packet came", nullptr);
    const int64_t gap = endMs - connection.lastPacketMs;
    if (connection.keepAliveMs > 0 && gap * 2 > connection.keepAliveMs * 3) {
        Fail(connection, Check::KEEP_ALIVE,
             "nothing came in the last " + Seconds(gap) + "; the keep-alive is " + Seconds(connection.keepAliveMs),
             nullptr);
    }
    for (const Push& push : connection.pushes) {
        if (push.expectMs == NO_LIMIT) continue;
        // After a close the answer can no longer come, so a push sent a moment ago fails as well;
        // on an open connection it fails only once its limit has passed.
        if (!open || endMs - push.sentMs > push.expectMs) {
            Fail(connection, Check::PUSH_ANSWERED,
                 "a command pushed " + Seconds(endMs - push.sentMs) + " before the end was not answered", nullptr);
            break;
        }
    }
}

void CConformance::OnGone(size_t loop, const DeviceRecord& record) {
    if (loop >= loops_.size()) return;
    const auto found = loops_[loop].find(record.socket);
    if (found == loops_[loop].end()) return;
    // Moved out and erased first, so a second call for this socket finds nothing and the
    // connection is counted once.
    Connection connection = std::move(found->second);
    loops_[loop].erase(found);
    Finish(connection, clock_(), false);
    {
        std::lock_guard guard(sharedLock_);
        finished_.push_back(std::move(connection.report));
    }
    // Raised after the report is stored, so a count of n means at least n finished reports. The
    // lock is released by then, which lets the listener call Reports, where the same non-recursive
    // mutex is taken.
    const size_t count = ++ended_;
    if (endListener_) endListener_(count);
}

std::vector<ConnectionReport> CConformance::Reports() {
    std::vector<ConnectionReport> reports;
    {
        std::lock_guard guard(sharedLock_);
        reports = finished_;
    }
    const int64_t now = clock_();
    // Copies, because Finish writes an end time and may record faults that a connection still
    // running must not keep.
    std::vector<Connection> open;
    for (const Connections& loop : loops_) {
        for (const auto& [socket, connection] : loop) open.push_back(connection);
    }
    // Hash maps have no order of their own; the sequence makes the list repeatable.
    std::sort(open.begin(), open.end(),
              [](const Connection& a, const Connection& b) { return a.sequence < b.sequence; });
    for (Connection& connection : open) {
        Finish(connection, now, true);
        reports.push_back(std::move(connection.report));
    }
    return reports;
}

}  // namespace jrv
