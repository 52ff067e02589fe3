// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
/* The floor for `jrvbench fleet --ping-interval 0 --connect-first`: the same
 * work in plain C on epoll. Each device logs in with the same connect request,
 * then pings back to back, one ping in flight; every answer is checked to be
 * D0 00 and its round trip goes into the same kind of log-linear histogram.
 * All devices connect first; the duration runs from the start, connecting
 * included, and the rate counts answers from the end of connecting to the end
 * of the duration; the answers still due are waited for. All of that as the
 * fleet does, so both spend the same time and the same connecting on the
 * figures, and CPU per request compares the same work.
 *
 *   fleet_load_generator --host ADDR --port N --devices N [--threads N] [--duration S]
 * Prints one JSON object: requestsPerSecond, answers, wrong, seconds. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#define SUB_BITS 6
#define BUCKETS ((64 - SUB_BITS + 1) << SUB_BITS)
#define READ_CHUNK 1024

struct device {
    int fd;
    int number;
    int inFlight;
    uint64_t sentAt;
};

struct worker {
    pthread_t thread;
    struct device* devices;
    int count;
    uint64_t answers;
    uint64_t wrong;
    uint64_t histogram[BUCKETS];
};

static struct sockaddr_in server;
static pthread_barrier_t connected; /* every worker and the main thread: all devices are in */
static atomic_int stopping;

static uint64_t Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

static int Bucket(uint64_t value) {
    const uint64_t sub = 1u << SUB_BITS;
    if (value < 2 * sub) return (int)value;
    const int shift = 63 - __builtin_clzll(value) - SUB_BITS;
    return (int)((uint64_t)(shift + 1) * sub + ((value >> shift) - sub));
}

/* The fleet's first-method connect request for dev-NNNNNN with an empty API key. */
static size_t ConnectRequest(int number, uint8_t* out) {
    static const uint8_t head[] = {0x10, 0x17, 0x00, 0x03, 'J', 'R', 'V', 0x01, 0x40, 0x01, 0x2C, 0x00, 0x0A};
    memcpy(out, head, sizeof head);
    char id[16];
    snprintf(id, sizeof id, "dev-%06d", number);
    memcpy(out + sizeof head, id, 10);
    out[sizeof head + 10] = 0;
    out[sizeof head + 11] = 0;
    return sizeof head + 12;
}

static int ReadExactly(int fd, uint8_t* into, size_t count) {
    size_t got = 0;
    while (got < count) {
        const ssize_t n = recv(fd, into + got, count - got, 0);
        if (n <= 0) return -1;
        got += (size_t)n;
    }
    return 0;
}

static int LogIn(struct device* device) {
    device->fd = socket(AF_INET, SOCK_STREAM, 0);
    if (device->fd < 0 || connect(device->fd, (struct sockaddr*)&server, sizeof server) != 0) return -1;
    const int one = 1;
    setsockopt(device->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    uint8_t request[32], answer[4];
    const size_t length = ConnectRequest(device->number, request);
    if (send(device->fd, request, length, MSG_NOSIGNAL) != (ssize_t)length) return -1;
    if (ReadExactly(device->fd, answer, 4) != 0) return -1;
    static const uint8_t accepted[] = {0x20, 0x02, 0x00, 0x00};
    if (memcmp(answer, accepted, 4) != 0) return -1;
    fcntl(device->fd, F_SETFL, fcntl(device->fd, F_GETFL) | O_NONBLOCK);
    return 0;
}

static void Ping(struct device* device) {
    static const uint8_t ping[] = {0xC0, 0x00};
    device->sentAt = Now();
    if (send(device->fd, ping, 2, MSG_NOSIGNAL) == 2) device->inFlight = 1;
}

static void* Run(void* argument) {
    struct worker* worker = argument;
    const int epoll = epoll_create1(0);
    for (int i = 0; i < worker->count; ++i) {
        if (LogIn(&worker->devices[i]) != 0) {
            fprintf(stderr, "device %d could not log in\n", worker->devices[i].number);
            exit(1);
        }
        struct epoll_event event = {.events = EPOLLIN, .data.ptr = &worker->devices[i]};
        epoll_ctl(epoll, EPOLL_CTL_ADD, worker->devices[i].fd, &event);
    }
    pthread_barrier_wait(&connected);
    for (int i = 0; i < worker->count; ++i) Ping(&worker->devices[i]);
    int open = worker->count;
    struct epoll_event events[256];
    uint8_t chunk[READ_CHUNK];
    while (open > 0) {
        const int ready = epoll_wait(epoll, events, 256, 100);
        const int stop = atomic_load_explicit(&stopping, memory_order_relaxed);
        for (int e = 0; e < ready; ++e) {
            struct device* device = events[e].data.ptr;
            const ssize_t n = recv(device->fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                if (n < 0 && errno == EAGAIN) continue;
                fprintf(stderr, "device %d lost\n", device->number);
                exit(1);
            }
            const uint64_t now = Now();
            /* One ping in flight: the answer is exactly D0 00. */
            if (n == 2 && chunk[0] == 0xD0 && chunk[1] == 0x00 && device->inFlight) {
                ++worker->answers;
                ++worker->histogram[Bucket(now - device->sentAt)];
            } else {
                ++worker->wrong;
            }
            device->inFlight = 0;
            if (!stop) {
                Ping(device);
            } else {
                close(device->fd);
                device->fd = -1;
                --open;
            }
        }
        if (stop) {
            /* Devices with nothing in flight close at once. */
            for (int i = 0; i < worker->count; ++i) {
                struct device* device = &worker->devices[i];
                if (device->fd >= 0 && !device->inFlight) {
                    close(device->fd);
                    device->fd = -1;
                    --open;
                }
            }
        }
    }
    close(epoll);
    return NULL;
}

int main(int argc, char** argv) {
    const char* host = "127.0.0.1";
    int port = 876, devices = 1, threads = (int)sysconf(_SC_NPROCESSORS_ONLN);
    double duration = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--host") == 0) host = argv[i + 1];
        else if (strcmp(argv[i], "--port") == 0) port = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--devices") == 0) devices = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--threads") == 0) threads = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--duration") == 0) duration = atof(argv[i + 1]);
        else {
            fprintf(stderr, "usage: %s --host ADDR --port N --devices N [--threads N] [--duration S]\n", argv[0]);
            return 2;
        }
    }
    if (threads > devices) threads = devices;
    if (threads < 1) threads = 1;
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    server.sin_family = AF_INET;
    server.sin_port = htons((uint16_t)port);
    if (inet_pton(AF_INET, host, &server.sin_addr) != 1) {
        fprintf(stderr, "not a numeric IPv4 address: %s\n", host);
        return 2;
    }
    struct device* all = calloc((size_t)devices, sizeof *all);
    struct worker* workers = calloc((size_t)threads, sizeof *workers);
    /* Device k goes to worker k mod threads, as in the fleet. */
    for (int t = 0; t < threads; ++t) workers[t].devices = calloc((size_t)devices / (size_t)threads + 1, sizeof *all);
    for (int k = 0; k < devices; ++k) {
        struct worker* worker = &workers[k % threads];
        worker->devices[worker->count].number = k + 1;
        worker->devices[worker->count].fd = -1;
        ++worker->count;
    }
    free(all);
    const uint64_t began = Now();
    pthread_barrier_init(&connected, NULL, (unsigned)threads + 1);
    for (int t = 0; t < threads; ++t) pthread_create(&workers[t].thread, NULL, Run, &workers[t]);
    pthread_barrier_wait(&connected);
    const uint64_t start = Now();
    const uint64_t until = began + (uint64_t)(duration * 1e9);
    const struct timespec wait = {(time_t)(until / 1000000000u), (long)(until % 1000000000u)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wait, NULL) == EINTR) {
    }
    const uint64_t end = Now();
    atomic_store(&stopping, 1);
    uint64_t answers = 0, wrong = 0;
    for (int t = 0; t < threads; ++t) {
        pthread_join(workers[t].thread, NULL);
        answers += workers[t].answers;
        wrong += workers[t].wrong;
    }
    const double seconds = (double)(end - start) / 1e9;
    printf("{\"requestsPerSecond\":%.1f,\"answers\":%llu,\"wrong\":%llu,\"seconds\":%.3f}\n",
           (double)answers / seconds, (unsigned long long)answers, (unsigned long long)wrong, seconds);
    return wrong > 0 ? 1 : 0;
}
