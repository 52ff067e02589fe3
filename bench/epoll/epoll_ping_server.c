// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
/* The floor the simulated server is measured against: a bare C epoll ping
 * server. N threads, each with its own SO_REUSEPORT listener and epoll set,
 * level-triggered, one read per ready connection per pass. It frames the byte
 * stream by the remaining length, answers a connect request with 20 02 00 00
 * and a ping with D0 00, all answers of one read in one write, and with --log
 * writes one short line per answered packet to standard output, each pass's
 * lines in one write before that pass's answers (the same order the
 * simulated server keeps). It analyses and checks nothing else.
 *
 *   epoll_ping_server [--port N] [--threads N] [--log]
 *
 * Prints "listening on 0.0.0.0:PORT" on standard error once it listens; ends
 * on SIGINT or SIGTERM. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

enum { MAX_FDS = 1 << 20, READ_SIZE = 16384, EVENTS = 256, LOG_LINE = 48 };

struct connection {
    uint8_t pending[8];  /* the start of a packet cut by a read */
    size_t held;
};

static struct connection* connections;
static int port;
static int logging;
static pthread_mutex_t logLock = PTHREAD_MUTEX_INITIALIZER;

static int Listener(int wanted) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    struct sockaddr_in address = {0};
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)wanted);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, (struct sockaddr*)&address, sizeof address) != 0 || listen(fd, 1024) != 0) {
        perror("listen");
        exit(1);
    }
    socklen_t size = sizeof address;
    getsockname(fd, (struct sockaddr*)&address, &size);
    port = ntohs(address.sin_port);
    return fd;
}

/* Answers the whole packets of bytes; what is left of a packet stays held. */
static size_t Answer(struct connection* c, const uint8_t* bytes, size_t count, uint8_t* out, size_t* answered) {
    size_t written = 0, at = 0;
    uint8_t joined[READ_SIZE + sizeof c->pending];
    if (c->held > 0) {
        memcpy(joined, c->pending, c->held);
        memcpy(joined + c->held, bytes, count);
        bytes = joined;
        count += c->held;
        c->held = 0;
    }
    while (at < count) {
        size_t i = at + 1, length = 0, multiplier = 1;
        int complete = 0;
        while (i < count && i - at <= 4) {
            length += (bytes[i] & 0x7Fu) * multiplier;
            multiplier *= 128;
            if ((bytes[i++] & 0x80) == 0) {
                complete = 1;
                break;
            }
        }
        if (!complete || i + length > count) {
            size_t rest = count - at;
            if (rest <= sizeof c->pending) {
                memcpy(c->pending, bytes + at, rest);
                c->held = rest;
            }
            break;
        }
        if (bytes[at] == 0x10) {
            memcpy(out + written, "\x20\x02\x00\x00", 4);
            written += 4;
            ++*answered;
        } else if (bytes[at] == 0xC0) {
            memcpy(out + written, "\xD0\x00", 2);
            written += 2;
            ++*answered;
        }
        at = i + length;
    }
    return written;
}

static void* Serve(void* argument) {
    int listener = (int)(intptr_t)argument;
    int set = epoll_create1(EPOLL_CLOEXEC);
    struct epoll_event event = {.events = EPOLLIN, .data.fd = listener};
    epoll_ctl(set, EPOLL_CTL_ADD, listener, &event);
    /* Each thread's own buffers. */
    uint8_t* buffer = malloc(READ_SIZE);
    uint8_t(*answers)[READ_SIZE * 2] = malloc(sizeof(uint8_t[EVENTS][READ_SIZE * 2]));
    size_t answerSize[EVENTS];
    const size_t linesSize = EVENTS * 64 * LOG_LINE;
    char* lines = malloc(linesSize);
    struct epoll_event ready[EVENTS];
    for (;;) {
        int n = epoll_wait(set, ready, EVENTS, -1);
        size_t lineBytes = 0;
        for (int k = 0; k < n; ++k) {
            int fd = ready[k].data.fd;
            answerSize[k] = 0;
            if (fd == listener) {
                int peer;
                while ((peer = accept4(listener, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
                    int one = 1;
                    setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    connections[peer].held = 0;
                    struct epoll_event added = {.events = EPOLLIN | EPOLLRDHUP, .data.fd = peer};
                    epoll_ctl(set, EPOLL_CTL_ADD, peer, &added);
                }
                continue;
            }
            ssize_t got = read(fd, buffer, READ_SIZE);
            if (got < 0 && errno == EAGAIN) continue;
            if (got <= 0) {
                close(fd);
                continue;
            }
            size_t answered = 0;
            answerSize[k] = Answer(&connections[fd], buffer, (size_t)got, answers[k], &answered);
            if (logging) {
                for (size_t a = 0; a < answered && lineBytes + LOG_LINE < linesSize; ++a) {
                    lineBytes += (size_t)snprintf(lines + lineBytes, LOG_LINE, "answered fd %d\r\n", fd);
                }
            }
        }
        if (lineBytes > 0) {
            pthread_mutex_lock(&logLock);
            for (size_t at = 0; at < lineBytes;) {
                ssize_t w = write(STDOUT_FILENO, lines + at, lineBytes - at);
                if (w <= 0) break;
                at += (size_t)w;
            }
            pthread_mutex_unlock(&logLock);
        }
        for (int k = 0; k < n; ++k) {
            if (answerSize[k] > 0) send(ready[k].data.fd, answers[k], answerSize[k], MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }
    return NULL;
}

int main(int argc, char** argv) {
    int wanted = 0, threads = 1;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--port") == 0 && i + 1 < argc) wanted = atoi(argv[++i]);
        else if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc) threads = atoi(argv[++i]);
        else if (strcmp(argv[i], "--log") == 0) logging = 1;
    }
    if (threads < 1) threads = 1;
    signal(SIGPIPE, SIG_IGN);
    /* Room for a fleet of devices, as the simulated server makes for itself. */
    struct rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    /* Blocked before any thread starts, so only sigwait below takes them. */
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, NULL);
    connections = calloc(MAX_FDS, sizeof *connections);
    int first = Listener(wanted);
    pthread_t thread;
    for (int t = 0; t < threads; ++t) {
        int listener = t == 0 ? first : Listener(port);
        pthread_create(&thread, NULL, Serve, (void*)(intptr_t)listener);
        pthread_detach(thread);
    }
    fprintf(stderr, "listening on 0.0.0.0:%d\n", port);
    int which = 0;
    sigwait(&stop, &which);
    return 0;
}
