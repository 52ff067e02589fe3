// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "net/resolve.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

namespace jrv {

namespace {

// Looks up a host name and port with getaddrinfo and copies the results into NetAddress values
// that outlive the system's list. ResolveTcp is ResolveTcpAll cut down to the first result. On
// failure the lookup code goes two ways: into a message, through the table or the system's own
// text, and into a flag for an unknown host.
struct ResolveFailure {
    int code;
    const char* message;
};

// The messages the load generator has always given for a failed lookup.
constexpr std::array<ResolveFailure, 7> RESOLVE_FAILURES = {{
    {EAI_NONAME, "Host not found (authoritative)"},
    {EAI_AGAIN, "Host not found (non-authoritative), try again later"},
    {EAI_FAIL, "A non-recoverable error occurred during database lookup"},
    {EAI_SERVICE, "Service not found"},
    {EAI_SOCKTYPE, "Socket type not supported"},
    {EAI_FAMILY, "Address family not supported by protocol"},
    {EAI_MEMORY, "Cannot allocate memory"},
}};

std::string FailureText(int code, int systemError) {
    // With EAI_SYSTEM the reason is in errno; for other codes systemError is not used.
    if (code == EAI_SYSTEM) return std::system_category().message(systemError);
#ifdef EAI_NODATA
    // Folded into EAI_NONAME so that both give the same message from the table.
    if (code == EAI_NODATA) code = EAI_NONAME;
#endif
    for (const ResolveFailure& failure : RESOLVE_FAILURES) {
        if (failure.code == code) return failure.message;
    }
    return gai_strerror(code);
}

// The #ifdefs are there because some C libraries leave these two codes undefined.
bool IsUnknownHost(int code) {
#ifdef EAI_ADDRFAMILY
    if (code == EAI_ADDRFAMILY) return true;
#endif
#ifdef EAI_NODATA
    if (code == EAI_NODATA) return true;
#endif
    return code == EAI_NONAME || code == EAI_AGAIN;
}

}  // namespace

bool ResolveTcpAll(const std::string& host, int port, std::vector<NetAddress>& addresses, std::string& message,
                   bool& unknownHost) {
    addresses.clear();
    unknownHost = false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the same address could come back once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // Leaves out a family for which this machine has no address configured.
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int code = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    // Saved at once, as later calls may overwrite errno.
    const int systemError = errno;
    // Frees the list on every return; a null pointer, as after a failed lookup, is not passed to
    // freeaddrinfo.
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> held(found, &freeaddrinfo);
    if (code != 0) {
        unknownHost = IsUnknownHost(code);
        message = FailureText(code, systemError);
        return false;
    }
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        // An address larger than the 128 bytes of NetAddress is skipped, which is why the list can
        // still be empty below.
        if (entry->ai_addrlen > sizeof(NetAddress::bytes)) continue;
        NetAddress& address = addresses.emplace_back();
        std::memcpy(address.bytes.data(), entry->ai_addr, entry->ai_addrlen);
        address.length = static_cast<uint32_t>(entry->ai_addrlen);
    }
    if (addresses.empty()) {
        message = "no address";
        return false;
    }
    return true;
}

bool ResolveTcp(const std::string& host, int port, NetAddress& address, std::string& message) {
    std::vector<NetAddress> addresses;
    bool unknownHost = false;
    if (!ResolveTcpAll(host, port, addresses, message, unknownHost)) return false;
    // Success means at least one address, so front() is valid here.
    address = addresses.front();
    return true;
}

}  // namespace jrv
