// Names to addresses, for a connecting side.
#pragma once

#include <string>

#include "net/address.h"

namespace jrv {

// The first TCP address of host and port; false with `message` telling why.
bool ResolveTcp(const std::string& host, int port, NetAddress& address, std::string& message);

}  // namespace jrv
