#include "msgset/answer.h"

#include <string>

#include "codec/field_readers.h"
#include "codec/message_catalogue.h"

namespace jrv {
namespace {

// The body of a whole packet: past the type byte and the remaining length.
bool OpenBody(std::span<const uint8_t> packet, uint8_t type, PacketBuffer& body) {
    body = MakePacketView(packet);
    uint8_t first = 0;
    uint32_t remaining = 0;
    return ReadByte(body, first) == 0 && first == type && ReadRemainingLength(body, remaining) == 0;
}

}  // namespace

bool IsAnswer(std::span<const uint8_t> packet) { return !packet.empty() && packet[0] != MSG_CMD_REQ; }

bool RepliesToAnother(uint8_t sentType, std::span<const uint8_t> answer) {
    struct Reply {
        uint8_t request, reply;
    };
    constexpr Reply REPLIES[] = {
        {MSG_CONNECT, MSG_CONNECT_RESP}, {MSG_SAVE_DATA, MSG_SAVE_DATA_RESP}, {MSG_PING, MSG_PING_RESP}};
    if (answer.empty()) return false;
    for (const Reply& reply : REPLIES)
        if (answer[0] == reply.reply) return sentType != reply.request;
    return false;
}

int AnswerReturnCode(std::span<const uint8_t> packet) {
    if (packet.empty()) return NO_RETURN_CODE;
    PacketBuffer body;
    uint8_t flags = 0;
    uint8_t code = 0;
    switch (packet[0]) {
        case MSG_CONNECT_RESP:
            if (!OpenBody(packet, MSG_CONNECT_RESP, body) || ReadByte(body, flags) != 0 || ReadByte(body, code) != 0)
                return NO_RETURN_CODE;
            return code;
        case MSG_SAVE_DATA_RESP: {
            uint16_t number = 0;
            if (!OpenBody(packet, MSG_SAVE_DATA_RESP, body) || ReadByte(body, flags) != 0 || flags != SAVE_ACK_FLAG ||
                ReadUint16(body, number) != 0 || ReadByte(body, code) != 0)
                return NO_RETURN_CODE;
            return code;
        }
        case MSG_PING_RESP: return 0;
        default: return NO_RETURN_CODE;
    }
}

bool ConnectKeepAlive(std::span<const uint8_t> packet, uint16_t& keepAlive) {
    PacketBuffer body;
    std::string protocol;
    uint8_t version = 0;
    uint8_t flags = 0;
    return OpenBody(packet, MSG_CONNECT, body) && ReadString(body, protocol) == 0 && ReadByte(body, version) == 0 &&
           ReadByte(body, flags) == 0 && ReadUint16(body, keepAlive) == 0;
}

}  // namespace jrv
