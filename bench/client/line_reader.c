// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
/* The baseline of `jrvbench send` receiving many packets: a plain C client
 * that connects, sends a ping (C0 00), cuts what arrives into packets by their
 * length fields and prints each as send does, "< [hh:mm:ss.0mmm] 0XAB ...",
 * through stdio with its usual buffering, until the server closes.
 *
 *   line_reader PORT */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { RECEIVE = 262144 }; /* the client's receive size */

/* Length of the whole packet at the front of bytes, 0 when it is not whole yet. */
static size_t WholePacket(const uint8_t* bytes, size_t size) {
    size_t remaining = 0;
    for (size_t k = 0; k < 4; ++k) {
        if (size < k + 2) return 0;
        remaining |= (size_t)(bytes[k + 1] & 0x7F) << (7 * k);
        if ((bytes[k + 1] & 0x80) == 0) {
            const size_t total = k + 2 + remaining;
            return total <= size ? total : 0;
        }
    }
    fprintf(stderr, "line_reader: a length field longer than four bytes\n");
    exit(1);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s PORT\n", argv[0]);
        return 2;
    }
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {.sin_family = AF_INET, .sin_port = htons((uint16_t)atoi(argv[1]))};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, (struct sockaddr*)&address, sizeof address) != 0 || send(fd, "\xC0\x00", 2, 0) != 2) {
        perror("line_reader: connect");
        return 1;
    }
    static const char DIGITS[] = "0123456789ABCDEF";
    static uint8_t buffer[4 * RECEIVE];
    size_t held = 0;
    static char line[8192];
    for (;;) {
        if (held == sizeof buffer) {
            fprintf(stderr, "line_reader: a packet larger than %zu bytes\n", sizeof buffer);
            return 1;
        }
        const size_t room = sizeof buffer - held < RECEIVE ? sizeof buffer - held : RECEIVE;
        const ssize_t got = recv(fd, buffer + held, room, 0);
        if (got <= 0) break;
        held += (size_t)got;
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        struct tm local;
        localtime_r(&now.tv_sec, &local);
        char stamp[32];
        snprintf(stamp, sizeof stamp, "< [%02d:%02d:%02d.%04ld] ", local.tm_hour, local.tm_min, local.tm_sec,
                 now.tv_nsec / 1000000);
        const size_t stampSize = strlen(stamp);
        size_t at = 0, length;
        /* Each line is made in a buffer and written with one fwrite (a long one in pieces). */
        while ((length = WholePacket(buffer + at, held - at)) > 0) {
            memcpy(line, stamp, stampSize);
            size_t used = stampSize;
            for (size_t i = 0; i < length; ++i) {
                if (used + 6 > sizeof line) {
                    fwrite(line, 1, used, stdout);
                    used = 0;
                }
                line[used++] = '0';
                line[used++] = 'X';
                line[used++] = DIGITS[buffer[at + i] >> 4];
                line[used++] = DIGITS[buffer[at + i] & 15];
                line[used++] = ' ';
            }
            line[used++] = '\n';
            fwrite(line, 1, used, stdout);
            at += length;
        }
        memmove(buffer, buffer + at, held - at);
        held -= at;
    }
    close(fd);
    return fflush(stdout) == 0 ? 0 : 1;
}
