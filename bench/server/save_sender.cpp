// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// One device that sends large binary saves back to back, each after the
// answer to the one before, for the rows that measure how much one large
// sender delays the other devices of a server.
//   save_sender --port P [--host H] [--bytes N] [--duration S]
// Prints one JSON line: saves sent, saves answered, the slowest answer.
//   save_sender --hex [--bytes N]
// Prints the hex text of one such save instead (to learn its entry's size).
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "codec/device_builders.h"
#include "codec/field_writers.h"
#include "codec/hex_text.h"
#include "codec/message_catalogue.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// A binary save of about `size` bytes in all, with message number `number`.
Bytes MakeSave(size_t size, uint16_t number) {
    const std::string description = "{\"ds_id\":\"big\"}";
    // The overhead is 31 bytes here: 15 of description and 16 for the rest, 6 of them the two
    // length fields written below. A size at or under that still gets one data byte, so the data
    // is never empty.
    const size_t overhead = 16 + description.size();
    const size_t dataSize = size > overhead ? size - overhead : 1;
    Bytes payload;
    payload.reserve(description.size() + 6 + dataSize);
    // The description's length takes two bytes with the high one fixed at zero, so the description
    // has to stay under 256 bytes.
    payload.push_back(0x00);
    payload.push_back(static_cast<uint8_t>(description.size()));
    payload.insert(payload.end(), description.begin(), description.end());
    // The data length goes out as four bytes, highest first: the default size gives 16777152 - 31
    // = 16777121, written as 00 FF FF A1.
    for (const int shift : {24, 16, 8, 0}) payload.push_back(static_cast<uint8_t>(dataSize >> shift));
    payload.resize(payload.size() + dataSize, 0x5A);
    jrv::PacketPtr packet = jrv::StartSaveData(static_cast<uint32_t>(payload.size()), std::nullopt, number,
                                               jrv::SAVE_BINARY);
    if (!packet) return {};
    jrv::WriteBytes(*packet, payload);
    const auto bytes = jrv::PacketBytes(*packet);
    return {bytes.begin(), bytes.end()};
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a write to a closed
// connection into an error return instead of a SIGPIPE, which would end the program before it
// prints its result.
bool SendAll(int fd, const Bytes& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Asks for no more than the bytes still wanted, so nothing of a later answer is consumed. The
// timeout covers each wait for data, not the whole read, so an answer arriving in pieces may take
// longer.
bool ReadExactly(int fd, size_t n, Bytes& into, int timeoutMs) {
    into.clear();
    while (into.size() < n) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, timeoutMs) <= 0) return false;
        uint8_t chunk[64];
        const ssize_t got = recv(fd, chunk, std::min(sizeof chunk, n - into.size()), 0);
        if (got <= 0) return false;
        into.insert(into.end(), chunk, chunk + got);
    }
    return true;
}

int Connect(const char* host, const char* port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, port, &hints, &found) != 0) return -1;
    int fd = -1;
    // Tries the addresses in turn until one connects. A failed socket is closed and reset to -1,
    // which keeps the loop going and is the result if none connects.
    for (addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
        fd = socket(at->ai_family, at->ai_socktype, at->ai_protocol);
        if (fd >= 0 && connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    const char* host = "127.0.0.1";
    const char* port = nullptr;
    size_t bytes = (size_t{16} << 20) - 64;
    double duration = 5;
    bool hex = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--hex") {
            hex = true;
            continue;
        }
        // Every name but --hex takes the next argument as its value, unknown names too; a last
        // name without a value ends the parsing.
        if (i + 1 >= argc) break;
        const char* value = argv[++i];
        if (name == "--host") host = value;
        else if (name == "--port") port = value;
        else if (name == "--bytes") bytes = std::strtoull(value, nullptr, 10);
        else if (name == "--duration") duration = std::strtod(value, nullptr);
    }
    if (hex) {
        const std::string text = jrv::BytesToHexText(MakeSave(bytes, 1)) + "\n";
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
    }
    if (port == nullptr) {
        std::fprintf(stderr, "usage: save_sender --port P [--host H] [--bytes N] [--duration S] | --hex [--bytes N]\n");
        return 2;
    }
    const int fd = Connect(host, port);
    if (fd < 0) {
        std::fprintf(stderr, "save_sender: cannot connect to %s:%s\n", host, port);
        return 1;
    }
    const int one = 1;
    // Otherwise the last small segment of a save could be held until earlier data is acknowledged,
    // and that wait would count in the answer times.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const jrv::PacketPtr connectRequest = jrv::PacketConnectApiKey("big", "");
    const auto connectBytes = jrv::PacketBytes(*connectRequest);
    Bytes answer;
    // Taking these four bytes off the stream first leaves the next six to be the answer to the
    // first save.
    if (!SendAll(fd, Bytes(connectBytes.begin(), connectBytes.end())) || !ReadExactly(fd, 4, answer, 5000)) {
        std::fprintf(stderr, "save_sender: no answer to the connect request\n");
        return 1;
    }
    // Both saves are built before the clock starts, so building them is not measured. The loop
    // alternates them by sent % 2, so consecutive saves carry different message numbers.
    std::vector<Bytes> saves;
    for (uint16_t number = 1; number <= 2; ++number) saves.push_back(MakeSave(bytes, number));
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(duration));
    unsigned sent = 0, answered = 0;
    double slowestMs = 0;
    while (Clock::now() < end) {
        const Bytes& save = saves[sent % 2];
        const auto start = Clock::now();
        if (!SendAll(fd, save)) break;
        ++sent;
        // ReadExactly comes first because answer[0] may be looked at only once the bytes are
        // there. Leaving here keeps sent one above answered, which makes the exit status 1.
        if (!ReadExactly(fd, 6, answer, 30000) || answer[0] != 0x90) break;
        ++answered;
        slowestMs = std::max(slowestMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    close(fd);
    std::printf("{\"bytes\":%zu,\"saves\":%u,\"answered\":%u,\"slowestMs\":%.3f}\n", saves[0].size(), sent, answered,
                slowestMs);
    return sent == answered && answered > 0 ? 0 : 1;
}
