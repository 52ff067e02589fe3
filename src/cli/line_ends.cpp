/*
 * Hands the sink runs of the text that leave out the CR of each pair; the LF begins the next run.
 */
#include "cli/line_ends.h"

namespace jrv {

void LineEndWriter::Write(std::string_view text) {
    if (m_keepCrLf) {
        m_sink(text);
        return;
    }
    if (text.empty()) return;
    if (m_heldCr) {
        m_heldCr = false;
        if (text.front() != '\n') m_sink("\r");
    }
    size_t start = 0;
    for (size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', cr + 1)) {
        // What follows this CR is unknown until the next Write or Finish. "a\r" then "\nb" passes
        // "a" and "\nb".
        if (cr + 1 == text.size()) {
            m_sink(text.substr(start, cr - start));
            m_heldCr = true;
            return;
        }
        if (text[cr + 1] != '\n') continue;
        m_sink(text.substr(start, cr - start));
        start = cr + 1;
    }
    m_sink(text.substr(start));
}

void LineEndWriter::Finish() {
    if (!m_heldCr) return;
    m_heldCr = false;
    m_sink("\r");
}

}  // namespace jrv
