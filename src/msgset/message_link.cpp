/*
 * Judges a send by whether the watch's sent count rose during the client's call, under a lock that
 * keeps concurrent sends apart.
 */
#include "msgset/message_link.h"

#include "client/cloud_client.h"
#include "msgset/traffic_watch.h"

namespace jrv {

bool CClientLink::SendPacket(std::span<const uint8_t> bytes, const std::string& hexText) {
    std::lock_guard guard(sending_);
    const uint64_t before = watch_.Counts().sent;
    client_.SendPacket(bytes, hexText);
    return watch_.Counts().sent > before;
}

bool CClientLink::IsConnected() const { return client_.IsConnected(); }

}  // namespace jrv
