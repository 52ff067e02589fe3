// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// `jrvbench serve &` from an interactive shell: a pseudo-terminal with a
// shell-like session leader in the foreground and serve as a background job.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace jrv {
namespace {

constexpr int WAIT_MS = 5000;

class TerminalSession {
public:
    TerminalSession() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const std::string slaveName = ptsname(master_);
        int report[2], control[2];
        if (pipe(report) != 0 || pipe(control) != 0) return;
        std::vector<std::string> arguments{JRVBENCH_PATH, "serve", "--port", "0"};
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);

        shell_ = fork();
        if (shell_ == 0) {
            // The "shell": leads the session, owns the terminal's foreground.
            setsid();
            const int slave = open(slaveName.c_str(), O_RDWR);
            ioctl(slave, TIOCSCTTY, 0);
            tcsetpgrp(slave, getpgrp());
            const pid_t job = fork();
            if (job == 0) {
                setpgid(0, 0);  // `&`: its own group, not the foreground one
                for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
                execv(argv[0], argv.data());
                _exit(127);
            }
            setpgid(job, job);
            if (write(report[1], &job, sizeof job) != sizeof job) _exit(125);
            char command = 0;
            if (read(control[0], &command, 1) == 1) tcsetpgrp(slave, job);  // `fg`
            int status = 0;
            waitpid(job, &status, 0);
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
        }
        close(report[1]);
        close(control[0]);
        control_ = control[1];
        if (read(report[0], &job_, sizeof job_) != sizeof job_) job_ = -1;
        close(report[0]);
    }
    ~TerminalSession() {
        if (job_ > 0) kill(job_, SIGKILL);
        if (shell_ > 0) {
            kill(shell_, SIGKILL);
            waitpid(shell_, nullptr, 0);
        }
        if (control_ >= 0) close(control_);
        if (master_ >= 0) close(master_);
    }

    // Reads the terminal until text appears.
    bool WaitFor(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        while (screen.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{master_, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
            char chunk[4096];
            const ssize_t got = read(master_, chunk, sizeof chunk);
            if (got <= 0) return false;
            screen.append(chunk, static_cast<size_t>(got));
        }
        return true;
    }
    void Type(const std::string& text) { ASSERT_EQ(write(master_, text.data(), text.size()), (ssize_t)text.size()); }
    void BringToForeground() { ASSERT_EQ(write(control_, "f", 1), 1); }
    // The job's exit status as the shell saw it; -1 when it did not end in time.
    int WaitExit() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(shell_, &status, WNOHANG) == shell_) {
                shell_ = job_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            WaitFor("\x01never");  // drains the terminal while the job ends
        }
        return -1;
    }

    std::string screen;

private:
    int master_ = -1;
    int control_ = -1;
    pid_t shell_ = -1;
    pid_t job_ = -1;
};

// Connects as a device and sends a ping before any connect request: the
// server answers with a close reason, which only a running server can.
bool ServerAnswers(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool answered = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, "\xC0\x00", 2, MSG_NOSIGNAL) == 2) {
        pollfd ready{fd, POLLIN, 0};
        uint8_t answer[3] = {};
        answered = poll(&ready, 1, WAIT_MS) == 1 && recv(fd, answer, 3, MSG_WAITALL) == 3 && answer[0] == 0x40;
    }
    close(fd);
    return answered;
}

TEST(ServeTerminalTest, InTheBackgroundOfAShellItServesAndReadsCommandsOnlyOnceInTheForeground) {
    TerminalSession session;
    ASSERT_TRUE(session.WaitFor("\r\n")) << session.screen;
    const size_t colon = session.screen.find("listening on ") == 0 ? session.screen.rfind(':') : std::string::npos;
    ASSERT_NE(colon, std::string::npos) << session.screen;
    const int port = std::atoi(session.screen.c_str() + colon + 1);

    // The user types the next command line into the shell while serve runs.
    session.Type("jrvbench fleet\n");
    EXPECT_TRUE(ServerAnswers(port)) << "stopped by the terminal?\n" << session.screen;

    session.BringToForeground();
    session.Type("quit\n");
    EXPECT_EQ(session.WaitExit(), 0) << session.screen;
    EXPECT_NE(session.screen.find("unknown command: jrvbench fleet"), std::string::npos) << session.screen;
}

}  // namespace
}  // namespace jrv
