// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/local_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace jrv {
namespace {

// Appends the IPv4 address as dotted decimal text unless it is there already.
void AddAddress(std::vector<std::string>& addresses, const sockaddr* address) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
    if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) == nullptr) return;
    // The search keeps the first-seen order and leaves out repeats, such as an address that two
    // interfaces hold.
    if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.emplace_back(text);
}

}  // namespace

std::optional<std::string> LocalHostName() {
    std::array<char, 256> name{};
    // The last byte is kept out of the call, so it stays zero and ends the name even where a
    // cut-off one comes back without its own zero.
    if (gethostname(name.data(), name.size() - 1) != 0) return std::nullopt;
    return std::string(name.data());
}

std::vector<std::string> ResolveIPv4Addresses(const std::string& hostName) {
    std::vector<std::string> addresses;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type is named because the lookup may otherwise list the same address once for
    // each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0) return addresses;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) AddAddress(addresses, entry->ai_addr);
    freeaddrinfo(found);
    return addresses;
}

std::vector<std::string> InterfaceIPv4Addresses() {
    std::vector<std::string> addresses;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return addresses;
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        // An interface may carry no address at all, so null is tested before the family is read;
        // the family test is also what makes the cast in AddAddress valid.
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET && (entry->ifa_flags & IFF_UP) != 0)
            AddAddress(addresses, entry->ifa_addr);
    }
    freeifaddrs(interfaces);
    return addresses;
}

}  // namespace jrv
