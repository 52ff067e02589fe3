// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/log_filter.h"

#include <algorithm>

#include "ui/entry_listing.h"
#include "ui/scan_parts.h"

namespace jrv {
namespace {

// Below this many candidates a scan stays on the calling thread: waking helpers would cost more.
constexpr size_t PARALLEL_MIN_CANDIDATES = 16384;
// Candidates a part of a shared scan: about a megabyte of the texts of a fleet's entries.
constexpr size_t SCAN_PART = 4096;

// A scan that reads only the start of each text waits on memory for each one unless it asks ahead.
constexpr size_t PREFETCH_AHEAD = 16;

bool Holds(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The longest word first: it lets the fewest entries on to the next.
LogFilter Ordered(const LogFilter& filter) {
    LogFilter ordered = filter;
    std::stable_sort(ordered.words.begin(), ordered.words.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return ordered;
}

template <typename SeqAt>
std::vector<uint64_t> Scan(const CLogFilterKeys& keys, const LogFilter& filter, size_t count, SeqAt seqAt) {
    const LogFilter ordered = Ordered(filter);
    const bool readsTexts = !ordered.words.empty();
    auto scanPart = [&](size_t from, size_t to, std::vector<uint64_t>& passed) {
        for (size_t i = from; i < to; ++i) {
            if (readsTexts && i + PREFETCH_AHEAD < to) keys.Prefetch(seqAt(i + PREFETCH_AHEAD));
            const uint64_t seq = seqAt(i);
            if (keys.Passes(ordered, seq)) passed.push_back(seq);
        }
    };
    // Only the texts take long to read: the other keys are a few bytes an entry.
    if (count < PARALLEL_MIN_CANDIDATES || !readsTexts) {
        std::vector<uint64_t> passed;
        scanPart(0, count, passed);
        return passed;
    }
    std::vector<std::vector<uint64_t>> parts((count + SCAN_PART - 1) / SCAN_PART);
    RunScanParts(parts.size(), [&](size_t part) {
        scanPart(part * SCAN_PART, std::min(count, (part + 1) * SCAN_PART), parts[part]);
    });
    size_t total = 0;
    for (const std::vector<uint64_t>& part : parts) total += part.size();
    std::vector<uint64_t> passed;
    passed.reserve(total);
    for (const std::vector<uint64_t>& part : parts) passed.insert(passed.end(), part.begin(), part.end());
    return passed;
}

}  // namespace

bool NarrowsFilter(const LogFilter& narrower, const LogFilter& wider) {
    if (wider.messageType != NO_MESSAGE_TYPE && wider.messageType != narrower.messageType) return false;
    if (!Holds(narrower.deviceId, wider.deviceId)) return false;
    // Each word the wider filter asks for is inside one the narrower asks for.
    return std::all_of(wider.words.begin(), wider.words.end(), [&](const std::string& word) {
        return std::any_of(narrower.words.begin(), narrower.words.end(),
                           [&](const std::string& longer) { return Holds(longer, word); });
    });
}

void CLogFilterKeys::Append(const LogEntry& entry) {
    types_.push_back(static_cast<int16_t>(entry.messageType));
    devices_ += entry.deviceId;
    deviceEnds_.push_back(devices_.size());
    texts_.push_back(textCopies_.Add(entry.text));
    packets_.push_back(entry.packet);
    fromDevice_.push_back(entry.direction == CaptureDirection::FROM_DEVICE);
}

void CLogFilterKeys::DropOldest(size_t count) {
    count = std::min(count, Count());
    textCopies_.DropOldest(count);
    front_ += count;
    firstSeq_ += count;
    if (front_ == 0 || (front_ * 2 < texts_.size() && front_ < 4096)) return;
    const size_t deviceStart = deviceEnds_[front_ - 1];
    const auto dropped = static_cast<std::ptrdiff_t>(front_);
    types_.erase(types_.begin(), types_.begin() + dropped);
    deviceEnds_.erase(deviceEnds_.begin(), deviceEnds_.begin() + dropped);
    for (size_t& end : deviceEnds_) end -= deviceStart;
    devices_.erase(0, deviceStart);
    texts_.erase(texts_.begin(), texts_.begin() + dropped);
    packets_.erase(packets_.begin(), packets_.begin() + dropped);
    fromDevice_.erase(fromDevice_.begin(), fromDevice_.begin() + dropped);
    front_ = 0;
}

void CLogFilterKeys::Clear() {
    firstSeq_ = EndSeq();
    types_.clear();
    deviceEnds_.clear();
    devices_.clear();
    textCopies_.Clear();
    texts_.clear();
    packets_.clear();
    fromDevice_.clear();
    front_ = 0;
}

bool CLogFilterKeys::Passes(const LogFilter& filter, uint64_t seq) const {
    const size_t k = front_ + static_cast<size_t>(seq - firstSeq_);
    if (filter.messageType != NO_MESSAGE_TYPE && types_[k] != filter.messageType) return false;
    if (!filter.deviceId.empty()) {
        const size_t start = k == 0 ? 0 : deviceEnds_[k - 1];
        if (!Holds(std::string_view(devices_).substr(start, deviceEnds_[k] - start), filter.deviceId)) return false;
    }
    const std::string_view text = texts_[k];
    // A packet shown as hex text holds its words in its listing, made only for a word the text lacks.
    std::string listing;
    bool listed = false;
    for (const std::string& word : filter.words) {
        if (Holds(text, word)) continue;
        if (packets_[k].empty()) return false;
        if (!listed) {
            listing = PacketListing(packets_[k], fromDevice_[k], encoding_);
            listed = true;
        }
        if (!Holds(listing, word)) return false;
    }
    return true;
}

std::vector<uint64_t> MatchEntries(const CLogFilterKeys& keys, const LogFilter& filter,
                                   std::span<const uint64_t> candidates) {
    return Scan(keys, filter, candidates.size(), [candidates](size_t i) { return candidates[i]; });
}

std::vector<uint64_t> MatchEntriesFrom(const CLogFilterKeys& keys, const LogFilter& filter, uint64_t fromSeq) {
    fromSeq = std::max(fromSeq, keys.FirstSeq());
    const uint64_t endSeq = std::max(fromSeq, keys.EndSeq());
    return Scan(keys, filter, static_cast<size_t>(endSeq - fromSeq), [fromSeq](size_t i) { return fromSeq + i; });
}

}  // namespace jrv
