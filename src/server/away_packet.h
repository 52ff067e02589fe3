// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A large packet at the packet worker: what it needs of its device (as the
// device was when the packet was taken), and what the worker makes of it, for
// the device's network thread to answer it with.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/packet_record.h"
#include "codec/shared_bytes.h"
#include "codec/wire_text.h"
#include "server/held_amount.h"
#include "server/packet_worker.h"
#include "server/server_entry.h"
#include "server/server_rules.h"
#include "server/server_texts.h"
#include "server/socket_types.h"

namespace jrv {

// The entries of one packet made ahead for the rule its analysis foresaw,
// each with room for its stamp (server_entry.h).
struct MadeEntries {
    const MessageRule* rule = nullptr;
    bool connected = false;    // the device state the rule was chosen for
    std::string deviceId;
    ServerEntry entry;         // the packet's
    ServerEntry forwardEntry;  // the forward image's; empty when there is none
    SharedBytes packet;        // AwayPacket::packet, once the packet is taken back
    // For a log that wants facts: the forward image's destination and bytes.
    std::string forwardTarget;
    SharedBytes forwardImage;
};

struct AwayPacket {
    size_t loop = 0;
    SocketHandle socket = NO_SOCKET;
    SharedBytes packet;  // read borrows it; so do the entries' bodies
    WireEncoding encoding = DEFAULT_WIRE_ENCODING;
    std::string address;
    uint16_t port = 0;
    std::string wireDeviceId;
    std::unique_ptr<CPacketWorker::Place> place;
    bool wantsFacts = false;  // the log's, when the packet was taken
    size_t dataLimit = NO_LOG_DATA_LIMIT;
    bool wantsListing = true;  // a hook sees the listing of every packet
    bool bodies = false;       // the entries keep the packet as bodies, not its text (CServerLog::TakesBodies)
    HeldShare held;

    // Made by the worker; done says they are all there.
    uint8_t result = 0;
    PacketRecord read;
    std::string connectDeviceId;
    std::string listing;  // when the entry does not hold it
    size_t listingAt = 0;  // else where the entry holds it
    size_t listingSize = 0;
    MadeEntries made;
    std::atomic<bool> done{false};

    std::string_view Listing() const {
        return listing.empty() && listingSize > 0 ? std::string_view(made.entry.text).substr(listingAt, listingSize)
                                                  : std::string_view(listing);
    }
};

// The worker's part: the analysis and the entries, as HandlePacket would make them.
void AnalyseAway(AwayPacket& away);

// Wire bytes up to a first zero byte, as a text field holds them.
inline std::string_view UpToZero(std::span<const uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return text.substr(0, text.find('\0'));
}

// The entry of the forward image of a save data from sender to target; empty when none can be built.
// With image, the image's bytes go there too.
// At most dataLimit bytes of the image are shown.
std::string ForwardImageEntry(std::string_view sender, const PacketRecord& save, std::string_view target,
                              size_t dataLimit, SharedBytes* image = nullptr);
// The same entry with the image's hex text as a body: the image's own start,
// then the payload where packet (the save's bytes, which save reads) holds it.
ServerEntry StreamedForwardEntry(std::string_view sender, const PacketRecord& save, std::string_view target,
                                 size_t dataLimit, const SharedBytes& packet);

}  // namespace jrv
