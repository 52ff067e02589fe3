// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
/* Packets for `jrvbench send`: accepts connections one after the other, reads
 * the two-byte packet the client sends, answers with --count packets (default
 * 1) of exactly --bytes bytes each (type 0x30, a body of counting bytes), all
 * in one stream, and closes.
 *
 *   packet_server --port N --bytes N [--count N]
 * Prints "listening on 127.0.0.1:PORT" on standard error once it listens (with
 * --port 0 the port the system chose) and runs until SIGINT or SIGTERM. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static void Stop(int signal) {
    (void)signal;
    _exit(0);
}

int main(int argc, char** argv) {
    /* Started in the background by a script, SIGINT would be ignored. */
    signal(SIGINT, Stop);
    signal(SIGTERM, Stop);
    int port = 0;
    size_t bytes = 1000, count = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--port") == 0) port = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--bytes") == 0) bytes = (size_t)strtoull(argv[i + 1], NULL, 10);
        else if (strcmp(argv[i], "--count") == 0) count = (size_t)strtoull(argv[i + 1], NULL, 10);
        else {
            fprintf(stderr, "usage: %s --port N --bytes N [--count N]\n", argv[0]);
            return 2;
        }
    }
    /* Type byte, then the remaining length in as many bytes as it takes. */
    uint8_t head[5] = {0x30};
    size_t headSize = 1, remaining = 0;
    for (size_t lengthBytes = 1; lengthBytes <= 4; ++lengthBytes) {
        remaining = bytes - 1 - lengthBytes;
        if (remaining < ((size_t)1 << (7 * lengthBytes))) {
            for (size_t value = remaining, k = 0; k < lengthBytes; ++k, value >>= 7)
                head[headSize++] = (uint8_t)((value & 0x7F) | (k + 1 < lengthBytes ? 0x80 : 0));
            break;
        }
    }
    const size_t total = bytes * count;
    uint8_t* packet = malloc(total);
    memcpy(packet, head, headSize);
    for (size_t i = headSize; i < bytes; ++i) packet[i] = (uint8_t)i;
    for (size_t k = 1; k < count; ++k) memcpy(packet + k * bytes, packet, bytes);

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {.sin_family = AF_INET, .sin_port = htons((uint16_t)port)};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, (struct sockaddr*)&address, length) != 0 || listen(listener, 4) != 0) {
        perror("listen");
        return 1;
    }
    getsockname(listener, (struct sockaddr*)&address, &length);
    fprintf(stderr, "listening on 127.0.0.1:%u\n", ntohs(address.sin_port));
    for (;;) {
        const int connection = accept(listener, NULL, NULL);
        if (connection < 0) continue;
        uint8_t request[2];
        if (recv(connection, request, 2, MSG_WAITALL) == 2) {
            for (size_t sent = 0; sent < total;) {
                const ssize_t n = send(connection, packet + sent, total - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += (size_t)n;
            }
        }
        close(connection);
    }
}
