// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// jrvbench serve: the command line of the simulated server.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/encoding_option.h"
#include "cli/record_option.h"
#include "cli/size_option.h"
#include "codec/frame_length.h"
#include "serve/serve_session.h"

namespace jrv {

constexpr uint64_t SHORTEST_PACKET = 2;  // a type byte and a one-byte length

// Registers the options and leaves the work to the callback, which passes the filled structure to
// RunServe. The options live in a shared pointer because the parser writes to them after this
// function has returned.
void AddServeCommand(CLI::App& serve, int& exitCode) {
    auto options = std::make_shared<ServeOptions>();
    serve.add_option("--port", options->port, "Listening port; 0 lets the system choose")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    serve.add_option("--bind", options->bindAddress, "Local address to listen on (default: every IPv4 address)");
    serve.add_option("--idle-limit", options->idleLimit, "Seconds of silence after which a device is dropped")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    // The upper bound is 1 << 20, that is 1048576 devices. Zero is refused, so a server that
    // admits nobody cannot be asked for.
    serve.add_option("--max-devices", options->maxDevices,
                     "Most devices connected at once; more are refused (also bounded by the open-file limit)")
        ->check(CLI::Range(size_t{1}, size_t{1} << 20))
        ->capture_default_str();
    serve.add_option("--threads", options->threads, "Network threads (default: one per CPU it may run on)")
        ->check(CLI::Range(size_t{1}, MAX_NETWORK_THREADS));
    // The limit lies between SHORTEST_PACKET and MAX_FRAME_LENGTH. With a limit of 1 not even a
    // packet of a type byte and a zero length would fit.
    AddByteSizeOption(serve, "--max-packet", options->maxPacket, MAX_FRAME_LENGTH,
                      "Longest packet a device may announce (default 16M); a longer one closes the device",
                      SHORTEST_PACKET);
    serve.add_option("--max-pending", options->maxPending,
                     "Bytes held for packets, all devices together (incomplete ones, whole ones being handled and "
                     "their log entries); a device that would go beyond waits, or is closed when it cannot")
        ->check(CLI::Range(size_t{1}, SIZE_MAX))
        ->capture_default_str();
    serve.add_option("--log-data-limit", options->logDataLimit,
                     "Most bytes of a packet an entry shows as hex text; the rest is counted (default: all)")
        ->check(CLI::Range(size_t{1}, SIZE_MAX));
    serve.add_option("--metrics", options->metricsAddress,
                     "Serve live figures for Prometheus at http://ADDR:PORT/metrics (ADDR empty: every address)")
        ->type_name("ADDR:PORT");
    // The flag switches something off, so it needs a function that clears the field; binding the
    // field directly would set it to true.
    serve.add_flag("--no-commands", [options](int64_t) { options->readCommands = false; },
                   "Never read commands from standard input (a terminal is read only in the foreground)");
    // The parser checks that the file exists, so a mistyped path is reported before RunServe is
    // called.
    serve.add_option("--scenario", options->scenario.scenarioPath,
                     "Scenario file (JSON): rules that shape the answers to chosen packets")
        ->check(CLI::ExistingFile);
    serve.add_flag("--allow-files", options->scenario.allowFiles,
                   "with --scenario: read push files from outside the scenario's folder too");
    serve.add_option("--report", options->scenario.reportPath,
                     "Write the conformance report of every device connection to this file at the stop");
    // Kept as text because the parser checks and stores a word, while the options hold an enum. It
    // needs shared ownership too: the option refers to the string until parsing ends.
    auto format = std::make_shared<std::string>("junit");
    serve.add_option("--report-format", *format, "Report format: junit (JUnit XML) or json")
        ->check(CLI::IsMember({"junit", "json"}))
        ->capture_default_str();
    // Zero is refused here and for --duration. Leaving the option out is the way to have no such
    // stop.
    serve.add_option("--until-devices", options->scenario.untilDevices,
                     "Stop once this many device connections have ended")
        ->check(CLI::PositiveNumber);
    serve.add_option("--duration", options->scenario.durationSeconds, "Stop after this many seconds")
        ->check(CLI::PositiveNumber);
    AddEncodingOption(serve, options->encoding);
    AddRecordOption(serve, options->recordPath);
    // Runs after parsing. Its copies of both pointers keep the option values alive for as long as
    // the command exists.
    serve.callback([options, format, &exitCode] {
        // IsMember lets through only the exact words junit and json, so whatever is not json is
        // junit.
        options->scenario.reportFormat = *format == "json" ? ReportFormat::JSON : ReportFormat::JUNIT;
        exitCode = RunServe(*options);
    });
}

}  // namespace jrv
