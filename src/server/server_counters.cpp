/*
 * Maps a message type to its first index in MESSAGE_TYPES, or one past the end.
 */
#include "server/server_counters.h"

namespace jrv {

size_t PacketKindOf(uint8_t messageType) {
    for (size_t i = 0; i < MESSAGE_TYPES.size(); ++i) {
        if (MESSAGE_TYPES[i].type == messageType) return i;
    }
    return MESSAGE_TYPES.size();
}

}  // namespace jrv
