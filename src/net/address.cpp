// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "net/address.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace jrv {

namespace {

// Converts socket addresses between the system's binary form and readable text with a port. The
// lookups by descriptor and by stored bytes both end in EndpointOfSystem, which picks the family
// and asks ScopeText for the interface of a link-local IPv6 address. ParseAddress goes the other
// way, from numeric text to bytes, and resolves no host names. The functions keep no state between
// calls and answer with a bool and an output parameter.
std::string ScopeText(uint32_t scope) {
    char name[IF_NAMESIZE] = {};
    if (if_indextoname(scope, name) != nullptr) return name;
    return std::to_string(scope);
}

// A link-local IPv6 address names the interface it belongs to.
bool NamesScope(const in6_addr& address) {
    return IN6_IS_ADDR_LINKLOCAL(&address) || IN6_IS_ADDR_MC_LINKLOCAL(&address);
}

bool EndpointOfSystem(const sockaddr_storage& stored, socklen_t length, Endpoint& endpoint) {
    char text[INET6_ADDRSTRLEN] = {};
    // The length is checked with the family, so the fields read below were really filled in and
    // are not just the zeros the callers start from.
    if (stored.ss_family == AF_INET && length >= sizeof(sockaddr_in)) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(stored);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        endpoint = {text, ntohs(v4.sin_port)};
        return true;
    }
    if (stored.ss_family != AF_INET6 || length < sizeof(sockaddr_in6)) return false;
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(stored);
    endpoint.port = ntohs(v6.sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
        // The IPv4 address is the last four of the 16 bytes, 12 to 15, so a mapped peer reads the
        // same as one on an IPv4 socket.
        inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
        endpoint.address = text;
        return true;
    }
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    endpoint.address = text;
    if (v6.sin6_scope_id != 0 && NamesScope(v6.sin6_addr)) {
        endpoint.address.push_back('%');
        endpoint.address.append(ScopeText(v6.sin6_scope_id));
    }
    return true;
}

template <typename Name>
bool EndpointByName(int descriptor, Endpoint& endpoint, Name name) {
    sockaddr_storage stored{};
    // Goes in as the room available and comes back as the size of the address.
    socklen_t length = sizeof stored;
    if (name(descriptor, reinterpret_cast<sockaddr*>(&stored), &length) != 0) return false;
    return EndpointOfSystem(stored, length, endpoint);
}

}  // namespace

bool EndpointOf(const NetAddress& address, Endpoint& endpoint) {
    sockaddr_storage stored{};
    // The limit keeps the copy inside `stored`; a length of 0 leaves the family zero, which ends
    // in false.
    const size_t length = std::min<size_t>(address.length, sizeof stored);
    std::memcpy(&stored, address.bytes.data(), length);
    return EndpointOfSystem(stored, static_cast<socklen_t>(length), endpoint);
}

bool ParseAddress(std::string_view text, uint16_t port, NetAddress& address) {
    static_assert(sizeof(address.bytes) >= sizeof(sockaddr_storage));
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string whole(text);
    address = {};
    sockaddr_in v4{};
    if (inet_pton(AF_INET, whole.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        std::memcpy(address.bytes.data(), &v4, sizeof v4);
        address.length = sizeof v4;
        return true;
    }
    sockaddr_in6 v6{};
    const size_t percent = whole.find('%');
    // Without a '%' the position is npos, and substr then takes the whole text.
    const std::string host = whole.substr(0, percent);
    if (inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) != 1) return false;
    if (percent != std::string::npos) {
        const std::string scope = whole.substr(percent + 1);
        v6.sin6_scope_id = if_nametoindex(scope.c_str());
        // Index 0 means no interface has that name, so the scope is read as a number: "%3" gives
        // index 3.
        if (v6.sin6_scope_id == 0) v6.sin6_scope_id = static_cast<uint32_t>(std::strtoul(scope.c_str(), nullptr, 10));
    }
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    std::memcpy(address.bytes.data(), &v6, sizeof v6);
    address.length = sizeof v6;
    return true;
}

bool PeerEndpoint(int descriptor, Endpoint& endpoint) { return EndpointByName(descriptor, endpoint, ::getpeername); }

bool LocalEndpoint(int descriptor, Endpoint& endpoint) { return EndpointByName(descriptor, endpoint, ::getsockname); }

}  // namespace jrv
