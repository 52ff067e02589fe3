// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Names to addresses, for a connecting side.
#pragma once

#include <string>
#include <vector>

#include "net/address.h"

namespace jrv {

// The first TCP address of host and port; false with `message` telling why.
bool ResolveTcp(const std::string& host, int port, NetAddress& address, std::string& message);
// Every TCP address of host and port, in the system's order; false with
// `message` telling why, and `unknownHost` set when the name is not known (or
// not yet: the lookup may be tried again later).
bool ResolveTcpAll(const std::string& host, int port, std::vector<NetAddress>& addresses, std::string& message,
                   bool& unknownHost);

}  // namespace jrv
