// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// jrvbench fleet: a fleet of simulated devices against a server, with a
// report of what it answered and how fast.
#include <CLI/CLI.hpp>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <memory>

#include "cli/commands.h"
#include "fleet/devices.h"
#include "fleet/merge.h"
#include "fleet/report.h"
#include "fleet/run.h"
#include "codec/message_catalogue.h"
#include "server/usable_cpus.h"

namespace jrv {

namespace {

// Descriptors the process needs besides the devices' sockets: standard
// streams, the stop signals, and each event loop's own (its readiness set and
// its wake-up), with room to spare.
constexpr rlim_t RESERVED_FILES = 16;
constexpr rlim_t FILES_PER_THREAD = 4;

struct FleetCommandOptions {
    FleetOptions fleet;
    std::string shard = "1/1";
    std::string pingInterval = "1000";
    std::string saveInterval = "off";
    int saveType = SAVE_JSON_FORM1;
    bool json = false;
    int threads = 0;  // 0: one per CPU the process may run on
};

// An interval in milliseconds, or "off".
bool ParseInterval(const std::string& text, std::optional<uint32_t>& interval) {
    // An empty interval means off, which differs from "0", a present interval of zero.
    if (text == "off") {
        interval.reset();
        return true;
    }
    // At most nine digits pass, so the largest value is 999999999: it fits 32 bits and stoul
    // cannot throw. A refused text leaves interval untouched.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    interval = static_cast<uint32_t>(std::stoul(text));
    return true;
}

// "K/N" with 1 <= K <= N.
bool ParseShard(const std::string& text, int& index, int& count) {
    const size_t slash = text.find('/');
    // Needs digits on both sides of exactly one slash, so "/4", "2/" and "1/2/3" all fail. The
    // limit of 19 characters leaves at most 17 digits for either number, which stoll can hold.
    if (slash == std::string::npos || slash == 0 || slash + 1 == text.size() || text.size() > 19 ||
        text.find_first_not_of("0123456789/") != std::string::npos || text.find('/', slash + 1) != std::string::npos) {
        return false;
    }
    const long long k = std::stoll(text.substr(0, slash)), n = std::stoll(text.substr(slash + 1));
    // The bounds are checked on the wide values, before the casts to int. "2/4" gives index 2 and
    // count 4, while "5/4" and "0/4" are refused and leave both outputs as they were.
    if (k < 1 || n < 1 || k > n || n > FLEET_MAX_DEVICES) return false;
    index = static_cast<int>(k);
    count = static_cast<int>(n);
    return true;
}

// Runs the same parser that RunFleetCommand uses later and drops the numbers. CLI11 takes an empty
// string as acceptance and any other as the error text.
const CLI::Validator SHARD(
    [](std::string& text) {
        int index = 0, count = 0;
        return ParseShard(text, index, count) ? std::string() : "not K/N with 1 <= K <= N: " + text;
    },
    "K/N");

const CLI::Validator INTERVAL(
    [](std::string& text) {
        std::optional<uint32_t> interval;
        return ParseInterval(text, interval) ? std::string() : "not a number of milliseconds or off: " + text;
    },
    "MS|off");

// Raises the soft open-file limit to the hard one and gives what it is now.
rlim_t RaiseOpenFileLimit() {
    rlimit limit{};
    // Without a readable limit, 1024 is assumed and nothing is raised.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // The raised value is taken over only when the system accepted it, so the result is the
        // limit in force.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur;
}

int RunFleetCommand(FleetCommandOptions& options) {
    std::signal(SIGPIPE, SIG_IGN);
    FleetOptions& fleet = options.fleet;
    ParseShard(options.shard, fleet.shardIndex, fleet.shardCount);
    if (fleet.shardCount > fleet.devices) {
        std::fprintf(stderr, "jrvbench: fleet: --shard %s: more shards than the %d devices\n", options.shard.c_str(),
                     fleet.devices);
        return EXIT_USAGE;
    }
    const int sliceDevices = FleetSlice(fleet.devices, fleet.shardIndex, fleet.shardCount).Count();
    ParseInterval(options.pingInterval, fleet.pingIntervalMs);
    ParseInterval(options.saveInterval, fleet.saveIntervalMs);
    fleet.saveType = static_cast<uint8_t>(options.saveType);
    const auto cpus = static_cast<int>(std::min<size_t>(UsableCpuCount(), FLEET_MAX_THREADS));
    fleet.threads = options.threads != 0 ? options.threads : cpus;
    fleet.threads = std::min(fleet.threads, sliceDevices);

    const rlim_t files = RaiseOpenFileLimit();
    const rlim_t reserved = RESERVED_FILES + FILES_PER_THREAD * static_cast<rlim_t>(fleet.threads + 1);
    const rlim_t room = files > reserved ? files - reserved : 0;
    fleet.runnable = static_cast<int>(std::min<rlim_t>(room, static_cast<rlim_t>(sliceDevices)));
    if (fleet.runnable < sliceDevices) {
        std::fprintf(stderr,
                     "jrvbench: fleet: the open-file limit of %llu leaves room for %d connections; the other %d devices "
                     "count as refused\n",
                     static_cast<unsigned long long>(files), fleet.runnable, sliceDevices - fleet.runnable);
    }

    // The progress line is for a person watching, never for a file or a pipe.
    const bool showProgress = isatty(STDERR_FILENO) == 1;
    LatencySnapshot previous;
    const auto progress = [&](const FleetProgress& now) {
        const std::string line = FormatFleetProgress(now, sliceDevices, now.latency.Since(previous));
        previous = now.latency;
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
        std::fflush(stderr);
    };

    FleetReport report;
    std::string error;
    const bool ran = RunFleet(fleet, showProgress ? std::function<void(const FleetProgress&)>(progress) : nullptr,
                              report, error, [](int port) {
                                  std::fprintf(stderr, "metrics on port %d\n", port);
                                  std::fflush(stderr);
                              });
    if (showProgress) std::fputs("\r\033[K", stderr);
    if (!ran) {
        std::fprintf(stderr, "jrvbench: fleet: %s\n", error.c_str());
        return 1;
    }
    const std::string text = options.json ? FormatFleetReportJson(report) : FormatFleetReport(report);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    return report.Failed() ? 1 : 0;
}

// fleet merge: the reports of shards that ran side by side, as one.
struct MergeOptions {
    std::vector<std::string> reports;
    bool json = false;
};

// Appends the content to text, reading standard input for "-". After a read error text may hold a
// part of the file, so it is of use only when this gives true.
bool ReadReportFile(const std::string& path, std::string& text) {
    std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char chunk[65536];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, count);
    // Asked before fclose, after which the stream may no longer be used. Standard input was not
    // opened here and is left open.
    const bool failed = std::ferror(file) != 0;
    if (file != stdin) std::fclose(file);
    return !failed;
}

int RunFleetMerge(const MergeOptions& options) {
    std::vector<FleetReport> reports;
    for (const std::string& path : options.reports) {
        std::string text, error;
        if (!ReadReportFile(path, text)) {
            std::fprintf(stderr, "jrvbench: fleet merge: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
            return EXIT_USAGE;
        }
        // A file or a stream may hold the reports of many shards, one after another.
        if (!ParseFleetReportsJson(text, reports, error)) {
            std::fprintf(stderr, "jrvbench: fleet merge: %s is not a fleet --json report: %s\n", path.c_str(),
                         error.c_str());
            return EXIT_USAGE;
        }
    }
    FleetReport merged;
    std::string error;
    if (!MergeFleetReports(reports, merged, error)) {
        std::fprintf(stderr, "jrvbench: fleet merge: %s\n", error.c_str());
        return EXIT_USAGE;
    }
    const std::string text = options.json ? FormatFleetReportJson(merged) : FormatFleetReport(merged);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    const auto say = [&](const char* what, const std::vector<int>& shards) {
        if (shards.empty()) return;
        std::fprintf(stderr, "jrvbench: fleet merge: %s %s of %d\n", what, FormatShardList(shards).c_str(),
                     merged.shardCount);
    };
    say("shards missing:", merged.missingShards);
    say("shards given more than once (counted once):", merged.repeatedShards);
    return merged.Failed() ? 1 : 0;
}

void AddFleetMergeCommand(CLI::App& fleet, int& exitCode) {
    auto options = std::make_shared<MergeOptions>();
    CLI::App* command = fleet.add_subcommand(
        "merge", "Add up the --json reports of fleet shards that ran side by side (- reads standard input)");
    command->add_option("REPORT", options->reports,
                        "fleet --json reports: files or - , each holding one or more (a shard's other lines are passed over)")
        ->required();
    command->add_flag("--json", options->json, "Print the merged report as one JSON object");
    command->callback([options, &exitCode] { exitCode = RunFleetMerge(*options); });
}

}  // namespace

void AddFleetCommand(CLI::App& command, int& exitCode) {
    auto options = std::make_shared<FleetCommandOptions>();
    FleetOptions& fleet = options->fleet;
    command.add_option("--host", fleet.host, "Server host name or address");
    command.add_option("--port", fleet.port, "Server port")->capture_default_str()->check(CLI::Range(1, 65535));
    command.add_option("--devices", fleet.devices, "Number of devices of the whole fleet, each with its own connection")
        ->check(CLI::Range(1, FLEET_MAX_DEVICES));
    command.add_option("--shard", options->shard,
                       "Run only the K-th of N equal slices of the device IDs (N machines run one fleet)")
        ->capture_default_str()
        ->check(SHARD);
    command.add_option("--requests", fleet.requestsPerDevice,
                       "Requests of each kind per device; a device closes once they are answered")
        ->check(CLI::Range(1, 1000000000));
    command.add_option("--connect-rate", fleet.connectRate, "Connections opened per second (default: as fast as accepted)")
        ->check(CLI::PositiveNumber);
    command.add_option("--duration", fleet.durationSeconds, "Seconds to run (default: until SIGINT)")
        ->check(CLI::PositiveNumber);
    command.add_option("--ping-interval", options->pingInterval, "Milliseconds between pings; 0: back to back; off")
        ->capture_default_str()
        ->check(INTERVAL);
    command.add_option("--save-interval", options->saveInterval, "Milliseconds between save data; 0: back to back; off")
        ->capture_default_str()
        ->check(INTERVAL);
    command.add_option("--save-type", options->saveType, "Save data type, 1 to 7")
        ->capture_default_str()
        ->check(CLI::Range(1, 7));
    command.add_option("--api-key", fleet.apiKey, "API key of every device's connect request (default: empty)");
    command.add_option("--answer-timeout", fleet.answerTimeoutMs, "Milliseconds after which an answer counts as missing")
        ->capture_default_str()
        ->check(CLI::Range(1, 3600000));
    command.add_flag("--connect-first", fleet.connectFirst,
                     "Open every connection before any device sends (for measuring throughput)");
    command.add_option("--threads", options->threads,
                       "Threads that run the devices (default: one per CPU it may run on)")
        ->check(CLI::Range(1, FLEET_MAX_THREADS));
    command.add_option("--metrics", fleet.metricsAddress,
                       "Serve live figures for Prometheus at http://ADDR:PORT/metrics (ADDR empty: every address)")
        ->type_name("ADDR:PORT");
    command.add_flag("--json", options->json, "Print the report as one JSON object");
    AddFleetMergeCommand(command, exitCode);
    command.require_subcommand(0, 1);
    CLI::Option* host = command.get_option("--host");
    CLI::Option* devices = command.get_option("--devices");
    command.callback([options, &command, host, devices, &exitCode] {
        if (command.got_subcommand("merge")) return;
        // Required for a run, not for merge.
        if (host->count() == 0) throw CLI::RequiredError("--host");
        if (devices->count() == 0) throw CLI::RequiredError("--devices");
        exitCode = RunFleetCommand(*options);
    });
}

}  // namespace jrv
