// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// jrvbench serve: the simulated server without a window, run until `quit`,
// SIGINT or SIGTERM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/message_catalogue.h"
#include "codec/wire_text.h"
#include "serve/serve_scenario.h"
#include "server/server_texts.h"
#include "server/tcp_socket.h"

namespace jrv {

constexpr int EXIT_SERVE_FAILED = 1;
// A scenario that cannot be used: as a wrong command line.
constexpr int EXIT_SERVE_REFUSED = 2;
constexpr int EXIT_ENTRIES_LOST = 1;  // log entries were dropped: standard output did not take them

struct ServeOptions {
    int port = JRV_DEFAULT_PORT;
    std::string bindAddress;  // empty: every local IPv4 address
    int64_t idleLimit = IDLE_LIMIT;
    size_t maxDevices = DEFAULT_MAX_CLIENTS;
    size_t threads = 0;  // 0: one per CPU the process may run on
    size_t maxPacket = DEFAULT_MAX_PACKET;
    size_t maxPending = DEFAULT_MAX_PENDING;
    size_t logDataLimit = NO_LOG_DATA_LIMIT;  // --log-data-limit: most bytes of a packet an entry shows
    WireEncoding encoding = DEFAULT_WIRE_ENCODING;
    ScenarioOptions scenario;
    std::string recordPath;  // empty: no recording
    bool readCommands = true;  // --no-commands: standard input is never read
    std::string metricsAddress;  // ADDR:PORT of the live figures' endpoint; empty: none
};

// Gives the exit status: 0 after a clean stop, EXIT_SERVE_FAILED when the
// server could not start, EXIT_SERVE_REFUSED for a scenario refused, EXIT_CHECK_FAILED
// when a conformance check of the report failed, else EXIT_ENTRIES_LOST when
// log entries were lost (their count is said on standard error).
int RunServe(const ServeOptions& options);

}  // namespace jrv
