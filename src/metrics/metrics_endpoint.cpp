// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "metrics/metrics_endpoint.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace jrv {
namespace {

using Clock = std::chrono::steady_clock;

// The time left until deadline as a socket time-out; false when none is left.
bool SetTimeLeft(int socket, Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(left.count() / 1000000);
    limit.tv_usec = static_cast<suseconds_t>(left.count() % 1000000);
    return setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 &&
           setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

std::string Response(std::string_view status, std::string_view type, std::string_view body, bool withBody) {
    std::string response = "HTTP/1.1 ";
    response += status;
    response += "\r\nContent-Type: ";
    response += type;
    response += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    if (withBody) response += body;
    return response;
}

}  // namespace

bool SplitHostPort(std::string_view text, std::string& host, std::string& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon + 1 == text.size()) return false;
    std::string_view name = text.substr(0, colon);
    if (name.starts_with('[')) {
        if (!name.ends_with(']')) return false;
        name = name.substr(1, name.size() - 2);
    } else if (name.find(':') != std::string_view::npos) {
        return false;  // an IPv6 address wants its brackets
    }
    const std::string_view digits = text.substr(colon + 1);
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoi(std::string(digits)) > 65535) {
        return false;
    }
    host = name;
    port = digits;
    return true;
}

CMetricsEndpoint::CMetricsEndpoint(const CMetricsRegistry& registry) : registry_(registry) {}

CMetricsEndpoint::~CMetricsEndpoint() { Stop(); }

bool CMetricsEndpoint::Start(std::string_view address, std::string& error) {
    std::string host, port;
    if (!SplitHostPort(address, host, port)) {
        error = "not ADDR:PORT: " + std::string(address);
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int looked = getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
    if (looked != 0) {
        error = std::string(address) + ": " + gai_strerror(looked);
        return false;
    }
    int bound = -1;
    int why = 0;
    for (addrinfo* at = found; at != nullptr && bound < 0; at = at->ai_next) {
        const int socket = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (socket < 0) continue;
        const int on = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(socket, at->ai_addr, at->ai_addrlen) == 0 && listen(socket, 16) == 0) {
            bound = socket;
        } else {
            why = errno;
            close(socket);
        }
    }
    freeaddrinfo(found);
    if (bound < 0) {
        error = std::string(address) + ": " + std::strerror(why);
        return false;
    }
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    getsockname(bound, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&local)->sin6_port
                                               : reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    listener_ = bound;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void CMetricsEndpoint::Stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    // Both calls wake the thread where it blocks: in accept, or in a scrape.
    shutdown(listener_, SHUT_RDWR);
    const int client = client_.load();
    if (client >= 0) shutdown(client, SHUT_RDWR);
    thread_.join();
    close(listener_);
    listener_ = -1;
}

void CMetricsEndpoint::Serve() {
    while (!stopping_) {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) continue;
            return;
        }
        client_ = client;
        if (!stopping_) Answer(client);
        client_ = -1;
        close(client);
    }
}

void CMetricsEndpoint::Answer(int client) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(METRICS_SCRAPE_LIMIT_MS);
    std::string request;
    char chunk[1024];
    while (request.find("\r\n\r\n") == std::string::npos && request.find("\n\n") == std::string::npos) {
        if (request.size() >= MAX_METRICS_REQUEST || !SetTimeLeft(client, deadline)) return;
        const ssize_t n = recv(client, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        request.append(chunk, static_cast<size_t>(n));
    }
    const std::string_view line = std::string_view(request).substr(0, request.find_first_of("\r\n"));
    const bool head = line.starts_with("HEAD ");
    std::string response;
    if (!line.starts_with("GET ") && !head) {
        response = Response("405 Method Not Allowed", "text/plain; charset=utf-8", "GET /metrics\n", true);
    } else {
        std::string_view target = line.substr(line.find(' ') + 1);
        target = target.substr(0, target.find(' '));
        const bool metrics = target == "/metrics" || target.starts_with("/metrics?");
        response = metrics ? Response("200 OK", "text/plain; version=0.0.4; charset=utf-8", registry_.Render(), !head)
                           : Response("404 Not Found", "text/plain; charset=utf-8", "GET /metrics\n", !head);
    }
    size_t sent = 0;
    while (sent < response.size() && SetTimeLeft(client, deadline)) {
        const ssize_t n = send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

}  // namespace jrv
