/*
 * Splits input chunks at LF, keeping an unfinished line in m_pending between Feed calls and, once
 * a line passes the limit, discarding its bytes up to the next LF.
 */
#include "cli/command_lines.h"

namespace jrv {

bool CommandLineReader::Feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        const std::string_view part = bytes.substr(0, end);
        if (!m_skipping && m_pending.size() + part.size() > MAX_COMMAND_LINE) {
            m_skipping = true;
            m_pending.clear();
            m_onTooLong();
        }
        if (!m_skipping) m_pending.append(part);
        if (end == std::string_view::npos) return true;
        bytes.remove_prefix(end + 1);
        const bool skipped = m_skipping;
        m_skipping = false;
        if (skipped) continue;
        const std::string line = std::move(m_pending);
        // A moved-from string has unspecified content, so it is emptied before the next line.
        m_pending.clear();
        if (!m_onLine(line)) return false;
    }
    return true;
}

void CommandLineReader::Reset() {
    m_pending.clear();
    m_skipping = false;
}

}  // namespace jrv
