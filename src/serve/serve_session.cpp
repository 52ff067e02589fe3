// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "serve/serve_session.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <future>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "capture/capture_recorder.h"
#include "capture/recording_start.h"
#include "metrics/metrics_endpoint.h"
#include "net/wait.h"
#include "serve/command_lines.h"
#include "serve/serve_metrics.h"
#include "serve/serve_commands.h"
#include "server/log_writer.h"
#include "server/shown_text.h"
#include "server/simulated_server.h"
#include "server/usable_cpus.h"
#include "streams/standard_streams.h"

namespace jrv {

namespace {

// How long a stop waits for standard output to take what is queued.
constexpr auto SERVE_FLUSH_LIMIT = std::chrono::milliseconds(500);
// In the background of a terminal, how often to look whether it came to the foreground.
constexpr int FOREGROUND_CHECK_MS = 200;

void PrintLine(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Room for every device beside what the network threads keep, within the hard limit.
void RaiseDescriptorLimit(size_t maxDevices, size_t threads) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = static_cast<rlim_t>(maxDevices + 2 * RESERVED_DESCRIPTORS + DESCRIPTORS_PER_LOOP * threads);
    if (limit.rlim_cur >= wanted) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

// The main thread's side of a running server: it reads the commands and the
// stop signals and keeps the idle check's beat. What touches the devices is
// posted to their network threads, where the handlers run (the idle check to
// every one, a push to its row's); the device table is read under its lock.
class ServeLoop {
public:
    ServeLoop(CTCPSocket& socket, CSimulatedServer& server, CLogWriter& output, int signals, bool readCommands,
              int stopEvent = -1, double durationSeconds = 0)
        : socket_(socket), server_(server), output_(output), signals_(signals), stopEvent_(stopEvent),
          durationSeconds_(durationSeconds), stdinOpen_(readCommands) {}

    void Run() {
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::milliseconds(IDLE_CHECK_PERIOD_MS);
        auto nextCheck = Clock::now() + period;
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(durationSeconds_));
        for (;;) {
            const auto until = durationSeconds_ > 0 ? std::min(nextCheck, end) : nextCheck;
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count() + 1;
            // A terminal is read only in the foreground: a background read would stop the process.
            const bool readInput = stdinOpen_ && StandardInputReadableHere();
            if (stdinOpen_ && !readInput) wait = std::min<int64_t>(wait, FOREGROUND_CHECK_MS);
            // No event asked of standard output: it reports an error once a pipe's reader is gone.
            WaitItem ready[4] = {{readInput ? STDIN_FILENO : NO_DESCRIPTOR, WAIT_READABLE, 0},
                                 {signals_, WAIT_READABLE, 0},
                                 {stdoutWatched_ ? STDOUT_FILENO : NO_DESCRIPTOR, 0, 0},
                                 {stopEvent_, WAIT_READABLE, 0}};
            const int count = WaitForAny(ready, static_cast<int>(std::max<int64_t>(wait, 0)));
            if (count < 0 && errno != EINTR) return;
            if (ready[1].found != 0) return;  // SIGINT or SIGTERM
            if ((ready[2].found & WAIT_INVALID) != 0) stdoutWatched_ = false;
            if ((ready[2].found & WAIT_ERROR) != 0) return;  // nobody reads the log any more
            if (ready[3].found != 0) return;                 // enough device connections ended
            if (durationSeconds_ > 0 && Clock::now() >= end) return;
            if (ready[0].found != 0 && !ReadCommands()) return;
            if (Clock::now() >= nextCheck) {
                socket_.PostAll([this] { server_.CheckIdleDevices(); });
                nextCheck += period;
            }
        }
    }

private:
    // False on `quit`. The end of standard input leaves the server running.
    bool ReadCommands() {
        char chunk[4096];
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) return true;
        if (got <= 0) {
            stdinOpen_ = false;
            lines_.Reset();
            return true;
        }
        return lines_.Feed(std::string_view(chunk, static_cast<size_t>(got)));
    }

    bool HandleCommand(const ServeCommand& command) {
        switch (command.kind) {
            case ServeCommandKind::NOTHING: break;
            case ServeCommandKind::QUIT: return false;
            case ServeCommandKind::DEVICES: ListDevices(); break;
            case ServeCommandKind::PUSH: Push(command.deviceId, command.dataOrPath); break;
            case ServeCommandKind::PUSH_USAGE: PrintLine(stderr, "usage: push DEVICE_ID DATA_OR_PATH"); break;
            case ServeCommandKind::UNKNOWN:
                PrintLine(stderr, "unknown command: " + command.text + " (" + std::string(SERVE_USAGE_TEXT) + ")");
                break;
        }
        return true;
    }

    // Through the log's writer, in order with the entries: this thread never
    // waits for standard output, so a stop always gets through.
    void ListDevices() {
        std::string text;
        server_.WithTable([&](const CDeviceTable& table) {
            for (size_t i = 0; i < table.RowCount(); ++i) {
                AppendShownText(text, table.Row(i).deviceId);
                text.append("\t").append(table.Row(i).addressText).append("\n");
            }
        });
        if (!text.empty()) output_.SubmitText(std::move(text));
    }

    // `push DEVICE_ID DATA_OR_PATH`: the first accepted device with that ID
    // gets the command, as if its row had been selected.
    void Push(const std::string& deviceId, const std::string& dataOrPath) {
        const int row = server_.WithTable([&](CDeviceTable& table) {
            const int found = table.FindDeviceId(deviceId);
            if (found != NO_ROW) table.SelectRow(found);
            return found;
        });
        if (row == NO_ROW) {
            PrintLine(stderr, std::string(PUSH_NO_SELECTION_TEXT));
            return;
        }
        // On the network thread of the row's device, where its record lives.
        const std::string message =
            OnServer(server_.RowLoop(row), [&] { return server_.PushCommand(row, dataOrPath); });
        if (!message.empty()) PrintLine(stderr, message);
    }

    template <typename Call>
    auto OnServer(size_t loop, Call call) -> decltype(call()) {
        using Result = decltype(call());
        auto task = std::make_shared<std::packaged_task<Result()>>(std::move(call));
        auto result = task->get_future();
        if (!socket_.PostTo(loop, [task] { (*task)(); })) return Result{};
        return result.get();
    }

    CTCPSocket& socket_;
    CSimulatedServer& server_;
    CLogWriter& output_;
    int signals_;
    int stopEvent_;
    double durationSeconds_;
    bool stdinOpen_;
    bool stdoutWatched_ = true;
    CommandLineReader lines_{[this](std::string_view line) { return HandleCommand(ParseServeCommand(line)); },
                             [] {
                                 PrintLine(stderr, "command line longer than " + std::to_string(MAX_COMMAND_LINE) +
                                                       " bytes skipped (" + std::string(SERVE_USAGE_TEXT) + ")");
                             }};
};

std::string DeviceLimitText(size_t inForce, size_t asked) {
    std::string text = "device limit " + std::to_string(inForce);
    if (inForce < asked) text += " (--max-devices " + std::to_string(asked) + ", bounded by the open-file limit)";
    return text;
}

std::string ErrorText(int error) { return error == 0 ? std::string() : ": " + std::system_category().message(error); }

// A refused low port is the usual first stumble: say why, and the way out.
std::string ListenFailedText(int port, int error) {
    if (error == EACCES && port > 0) {
        const int free = port * 10 >= 1024 && port * 10 <= 65535 ? port * 10 : port + 8000;  // 876: 8760
        return "创建服务器失败: 端口 " + std::to_string(port) + " 需要特权 (root 或 CAP_NET_BIND_SERVICE); 可改用 --port " +
               std::to_string(free) + ", 或 --port 0 由系统选择端口";
    }
    return "创建服务器失败" + ErrorText(error);
}

}  // namespace

int RunServe(const ServeOptions& options) {
    // Stop signals are taken as a descriptor by the main thread; blocked before
    // any thread starts, so no other thread is interrupted by them.
    const CSignalDescriptor stopSignals({SIGINT, SIGTERM});
    std::signal(SIGPIPE, SIG_IGN);

    CServeScenario scenario;
    if (!scenario.Load(options.scenario, options.encoding)) return EXIT_SERVE_REFUSED;
    const auto recorder = StartRecording(options.recordPath);
    CTCPSocket socket;
    socket.SetTrafficObserver(recorder);
    socket.SetMaxClients(options.maxDevices);
    socket.SetListenBacklog(FLEET_LISTEN_BACKLOG);
    socket.SetThreadCount(options.threads != 0 ? options.threads : UsableCpuCount());
    RaiseDescriptorLimit(options.maxDevices, socket.LoopCount());
    CSimulatedServer server(socket, options.encoding);
    server.SetIdleLimit(options.idleLimit);
    server.SetMaxPacket(options.maxPacket);
    server.SetMaxPending(options.maxPending);
    server.SetLogDataLimit(options.logDataLimit);
    scenario.Attach(server, socket);
    std::fflush(stdout);  // from here on standard output belongs to the writer
    CLogWriter output(STDOUT_FILENO, [&server](std::string_view text) { return server.Log().Stamped(EntryOf(text)); });
    server.Log().SetKeepEntries(false);  // printed, not kept: the log would only grow
    server.Log().SetBatchListener([&output](std::vector<ServerEntry>&& entries, TurnRelease written) {
        output.Submit(std::move(entries), std::move(written));
    });

    CMetricsRegistry metrics;
    AddServeMetrics(metrics, server, output);
    CMetricsEndpoint endpoint(metrics);
    std::string metricsError;

    int status = 0;
    if (!options.metricsAddress.empty() && !endpoint.Start(options.metricsAddress, metricsError)) {
        PrintLine(stderr, "jrvbench: serve: cannot serve metrics on " + metricsError);
        status = EXIT_SERVE_FAILED;
    } else if (socket.Listen(options.port, options.bindAddress) != 1) {
        PrintLine(stderr, ListenFailedText(options.port, socket.LastError()));
        status = EXIT_SERVE_FAILED;
    } else if (socket.StartThread(server) != 1) {
        PrintLine(stderr, "启动服务器失败" + ErrorText(socket.LastError()));
        status = EXIT_SERVE_FAILED;
    } else {
        PrintLine(stderr, "listening on " + socket.LocalAddress() + ":" + std::to_string(socket.LocalPort()));
        PrintLine(stderr, DeviceLimitText(socket.MaxClients(), options.maxDevices));
        if (!options.metricsAddress.empty()) PrintLine(stderr, "metrics on port " + std::to_string(endpoint.Port()));
        ServeLoop(socket, server, output, stopSignals.Get(), options.readCommands, scenario.StopDescriptor(),
                  options.scenario.durationSeconds)
            .Run();
    }
    endpoint.Stop();
    socket.Stop();
    socket.ClearListening();
    server.ClearDevices();
    // Whatever standard output does, the stop is not held up for long.
    output.Finish(SERVE_FLUSH_LIMIT);
    if (status == 0) status = scenario.WriteReport();
    // Told where it can still be read: the log itself is what was lost.
    if (const size_t lost = output.Lost(); lost > 0) {
        PrintLine(stderr, "jrvbench: serve: " + std::to_string(lost) +
                              " log entries were not written (standard output did not take them)");
        if (status == 0) status = EXIT_ENTRIES_LOST;
    }
    return status;
}

}  // namespace jrv
