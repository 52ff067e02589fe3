// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Addresses of the system's sockets, kept whole, and as people read them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace jrv {

// Room for any socket address the system gives (what a resolve finds, what a
// connect takes), without the system's headers.
struct NetAddress {
    alignas(8) std::array<uint8_t, 128> bytes{};
    uint32_t length = 0;
};

struct Endpoint {
    std::string address;  // dotted decimal for IPv4 (also mapped into IPv6)
    uint16_t port = 0;
};

// False when the address is of no family the server speaks (IPv4, IPv6).
bool EndpointOf(const NetAddress& address, Endpoint& endpoint);
// A numeric IPv4 or IPv6 address (an IPv6 one may name its scope after '%')
// and a port; false when the text is no such address.
bool ParseAddress(std::string_view text, uint16_t port, NetAddress& address);
// The two ends of a connected or listening socket.
bool PeerEndpoint(int descriptor, Endpoint& endpoint);
bool LocalEndpoint(int descriptor, Endpoint& endpoint);

}  // namespace jrv
