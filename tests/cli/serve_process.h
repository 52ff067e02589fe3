// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A running `jrvbench serve` for the command-line tests.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_process.h"

namespace jrv::test {

// A running jrvbench serve with pipes on all three standard streams; the
// streams are read as the test waits for what it expects.
class ServeProcess {
public:
    // How long one wait for output may take.
    int waitMs = 5000;

    // program: jrvbench unless another is named (a tool started beside it).
    explicit ServeProcess(const std::vector<std::string>& arguments, const std::string& program = JRVBENCH_PATH) {
        const SpawnedProcess process = SpawnProgram(program, arguments);
        pid_ = process.pid;
        input_ = process.input;
        output_ = process.output;
        errors_ = process.errors;
    }
    ~ServeProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {input_, output_, errors_}) {
            if (fd >= 0) close(fd);
        }
    }

    // The port of the "listening on ADDR:PORT" line; 0 when none came.
    int WaitListening() {
        if (!WaitFor(err, "\n")) return 0;
        const size_t colon = err.rfind(':');
        return err.starts_with("listening on ") && colon != std::string::npos ? std::stoi(err.substr(colon + 1)) : 0;
    }
    // Reads both outputs until text appears in the chosen one.
    bool WaitFor(const std::string& stream, const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (stream.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !ReadSome(deadline)) return false;
        }
        return true;
    }
    // Reads both outputs until text appears count times in the chosen one.
    bool WaitForCount(const std::string& stream, const std::string& text, size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        const auto occurrences = [&] {
            size_t found = 0;
            for (size_t at = stream.find(text); at != std::string::npos; at = stream.find(text, at + text.size()))
                ++found;
            return found;
        };
        while (occurrences() < count) {
            if (std::chrono::steady_clock::now() > deadline || !ReadSome(deadline)) return false;
        }
        return true;
    }
    void Type(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void TypeWithoutLineEnd(const std::string& text) {
        ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // As `serve | head -1` does once it has its line.
    void CloseOutput() {
        close(output_);
        output_ = -1;
    }
    void CloseInput() {
        close(input_);
        input_ = -1;
    }
    void Signal(int number) { kill(pid_, number); }
    // The exit status, or -1 when it did not exit normally in time.
    int WaitExit() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (ReadSome(deadline)) {
        }
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            poll(nullptr, 0, 10);  // a safety net: the outputs have closed already
        }
        return -1;
    }

    // The exit status without reading the outputs, which stay as they are
    // (a standard output nobody reads); -1 when it did not exit in time.
    int WaitExitUnread() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            poll(nullptr, 0, 5);  // polls for the exit, which gives no descriptor to wait on
        }
        return -1;
    }
    pid_t Pid() const { return pid_; }
    // Our end of its standard output, for a test that reads it its own way.
    int Output() const { return output_; }

    std::string out;
    std::string err;

private:
    // False when both outputs have ended or the deadline passed.
    bool ReadSome(std::chrono::steady_clock::time_point deadline) {
        pollfd ready[2] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}};
        if (output_ < 0 && errors_ < 0) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(ready, 2, static_cast<int>(left.count())) <= 0) return false;
        int* fds[2] = {&output_, &errors_};
        std::string* texts[2] = {&out, &err};
        for (int i = 0; i < 2; ++i) {
            if (ready[i].revents == 0) continue;
            char chunk[65536];
            const ssize_t got = read(*fds[i], chunk, sizeof chunk);
            if (got > 0) {
                texts[i]->append(chunk, static_cast<size_t>(got));
            } else {
                close(*fds[i]);
                *fds[i] = -1;
            }
        }
        return true;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int errors_ = -1;
};

}  // namespace jrv::test
