// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The host's own name and IPv4 addresses, shown on the server page only.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace jrv {

// Nothing when the system gives no host name.
std::optional<std::string> LocalHostName();
// The IPv4 addresses the name resolves to, dotted decimal, without repeats;
// none when it does not resolve.
std::vector<std::string> ResolveIPv4Addresses(const std::string& hostName);
// The IPv4 addresses of the machine's interfaces that are up, dotted decimal, without repeats.
std::vector<std::string> InterfaceIPv4Addresses();

}  // namespace jrv
