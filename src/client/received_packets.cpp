#include "client/received_packets.h"

#include "codec/hex_text.h"

namespace jrv {

std::string_view ReceivedPackets::HexText(size_t index) const {
    m_textBuffer.clear();  // keeps its room: no allocation once it has grown
    AppendHexText(m_textBuffer, Packet(index));
    return m_textBuffer;
}

}  // namespace jrv
