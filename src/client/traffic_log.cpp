#include "client/traffic_log.h"

namespace jrv {

namespace {
constexpr std::string_view ENTRY_SEPARATOR = "\r\n\r\n";
}

std::string TrafficLogEntry(const LogTime& time, std::string_view text) {
    const std::string stamp = FormatLogTime(time);
    std::string entry;
    entry.reserve(stamp.size() + text.size() + 3 + ENTRY_SEPARATOR.size());
    entry.append("[").append(stamp).append("] ").append(text).append(ENTRY_SEPARATOR);
    return entry;
}

void CTrafficLog::AddEntry(const LogTime& time, std::string_view packetText) {
    if (packetText.empty()) return;
    std::string entry = TrafficLogEntry(time, packetText);
    m_textSize += entry.size();
    m_entries.push_back(std::move(entry));
}

void CTrafficLog::Clear() {
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_textSize = 0;
}

std::string CTrafficLog::Text() const {
    std::string text;
    text.reserve(m_textSize);
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) text.append(*entry);
    return text;
}

std::string_view CTrafficLog::Entry(size_t newestFirstIndex) const {
    if (newestFirstIndex >= m_entries.size()) return {};
    return m_entries[m_entries.size() - 1 - newestFirstIndex];
}

}  // namespace jrv
