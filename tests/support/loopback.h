// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Sockets on 127.0.0.1, where every test server and device lives, with ports
// the system chooses.
#pragma once

#include <netinet/in.h>

namespace jrv::test {

sockaddr_in LoopbackAddress(int port);
// A TCP socket bound to 127.0.0.1 on a port the system chooses; -1 when that fails.
int BoundLoopbackSocket();
// The same, listening with the backlog; -1 when that fails.
int LoopbackListener(int backlog);
// Connects fd to 127.0.0.1:port; false when refused or failed.
bool ConnectLoopback(int fd, int port);
// The port fd is bound to; 0 when none.
int LocalPort(int fd);

}  // namespace jrv::test
