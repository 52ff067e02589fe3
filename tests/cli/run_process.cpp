// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace jrv::test {

SpawnedProcess SpawnJrvbench(const std::vector<std::string>& arguments, const RunSetting& setting) {
    return SpawnProgram(JRVBENCH_PATH, arguments, setting);
}

SpawnedProcess SpawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const RunSetting& setting) {
    // A child may end before it has read its input; with SIGPIPE ignored, the write in Run then
    // fails instead of killing the test program. This holds for the whole process from here on.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (setting.inputPath.empty()) posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    else posix_spawn_file_actions_addopen(&actions, 0, setting.inputPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Actions run in the order they were added, so the ends are duplicated before they are closed.
    // A child still holding in[1] would never see the end of its own input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (auto& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    pid_t pid = 0;
    std::vector<char*> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        bool removed = false;
        // The '=' must follow the name, so unsetting TZ leaves a variable such as TZDIR in place.
        for (const std::string& name : setting.unsetVariables)
            removed = removed || (std::strncmp(*variable, name.c_str(), name.size()) == 0 && (*variable)[name.size()] == '=');
        if (!removed) environment.push_back(*variable);
    }
    environment.push_back(nullptr);
    const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, pointers.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held out[1] or err[1], reading the outputs would never reach their end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return {};
    }
    return {pid, in[1], out[0], err[0]};
}

namespace {

ProcessResult Run(const SpawnedProcess& process, const std::string& input) {
    ProcessResult result;
    if (process.pid < 0) return result;
    const pid_t pid = process.pid;

    // Feed the input and drain both outputs together, so no pipe fills up.
    size_t written = 0;
    int inFd = process.input;
    // With nothing to feed, the child sees the end of its input at once.
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    }
    int outputs[2] = {process.output, process.errors};
    while (outputs[0] >= 0 || outputs[1] >= 0) {
        pollfd fds[3] = {{outputs[0], POLLIN, 0}, {outputs[1], POLLIN, 0}, {inFd, POLLOUT, 0}};
        if (poll(fds, inFd >= 0 ? 3 : 2, -1) < 0 && errno != EINTR) break;
        char chunk[65536];
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report POLLHUP without POLLIN; the read then returns 0 and the
            // output is marked done with -1, which poll skips.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(outputs[i], chunk, sizeof chunk);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(chunk, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(outputs[i]);
                outputs[i] = -1;
            }
        }
        if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(inFd, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            if (n < 0 || written == input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
    }
    // Still open when the child closed both outputs before taking all its input.
    if (inFd >= 0) close(inFd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status and gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace

ProcessResult RunJrvbench(const std::vector<std::string>& arguments, const std::string& input) {
    return Run(SpawnJrvbench(arguments), input);
}

ProcessResult RunJrvbench(const std::vector<std::string>& arguments, const RunSetting& setting) {
    return Run(SpawnJrvbench(arguments, setting), {});
}

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input) {
    return Run(SpawnProgram(program, arguments), input);
}

ProcessResult FinishProcess(const SpawnedProcess& process) { return Run(process, {}); }

}  // namespace jrv::test
