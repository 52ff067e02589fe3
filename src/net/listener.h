// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The listening side of TCP on plain non-blocking descriptors: a listener
// and the connections it takes. Functions give 0 or the system's error number.
#pragma once

#include <string_view>

#include "net/address.h"
#include "net/descriptor.h"

namespace jrv {

// A non-blocking listener with keep-alive, bound on bindAddress (any IPv4
// address when empty) and port; it may bind a port still in TIME_WAIT.
int OpenListener(std::string_view bindAddress, int port, int backlog, CDescriptor& listener);
// One pending connection, non-blocking and closed on exec; EAGAIN when none
// is pending. The peer's address comes with it when asked for (a connection
// whose address cannot be had is still taken).
int AcceptConnection(int listener, CDescriptor& peer, Endpoint* remote = nullptr);
bool IsPassingAcceptError(int error);  // a connection that went before it was taken
bool IsWouldBlock(int error);

// On a connected socket.
void SetNoDelay(int descriptor);
void ShutdownReceiving(int descriptor);
void ShutdownBoth(int descriptor);

}  // namespace jrv
