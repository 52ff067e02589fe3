// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
/* A bare C load generator for the ping servers: the devices of `jrvbench
 * fleet` (the same connect request, the same pings) on N threads, each with
 * its own epoll set, so that at 10,000 devices the load is never what caps the
 * server under test. Every device connects and is accepted before any pings;
 * then each pings back to back (--ping-interval 0) or once per interval, the
 * devices spread evenly over it. Each answer must be D0 00; anything else is
 * counted wrong, a ping unanswered at the end missing, a closed connection
 * dropped.
 *
 *   epoll_ping_fleet --port N [--host A] [--devices N] [--threads N]
 *                    [--ping-interval MS] [--duration S] [--cpu-of PID] [--json] [--idle]
 *
 * With --idle the devices send nothing after their connect request: a line
 * "connected" goes out once all are accepted, and they hold their
 * connections for the duration.
 *
 * Prints one line: answers per second, round trip p50/p99 in milliseconds
 * (with --json the members jrvbench fleet --json has for them) and, with
 * --cpu-of, the CPU ticks (user + system, and user alone) process PID spent
 * from the end of connecting to the last answer: the server's cost of the
 * pings alone. Ends
 * with 1 when the devices could not all connect. */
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
#include <time.h>
#include <unistd.h>

/* Round trips to the microsecond up to FINE_US, then to the millisecond. */
enum { FINE_US = 1 << 16, COARSE_MS = 60000, EVENTS = 256, CONNECT_WINDOW = 64, CONNECT_SIZE = 25 };
/* Seconds the answers still under way at the end may take. */
enum { DRAIN_SECONDS = 2, CONNECT_SECONDS = 30 };

static const uint8_t CONNECT_TEMPLATE[CONNECT_SIZE] = {0x10, 0x17, 0x00, 0x03, 'J', 'R', 'V', 0x01, 0x40,
                                                      0x01, 0x2C, 0x00, 0x0A, 'd', 'e', 'v', '-', '0',
                                                      '0', '0', '0', '0', '0', 0x00, 0x00};
static const uint8_t CONNECT_ANSWER[4] = {0x20, 0x02, 0x00, 0x00};
static const uint8_t PING[2] = {0xC0, 0x00};
static const uint8_t PING_ANSWER[2] = {0xD0, 0x00};

struct device {
    int fd;
    int number;
    int accepted;     /* its connect answer came */
    int outstanding;  /* a ping waits for its answer */
    int64_t sentAt;   /* of that ping, ns */
    int64_t due;      /* the next ping's time (interval mode) */
    size_t heldCount;  /* bytes of the expected answer matched so far */
};

struct worker {
    pthread_t thread;
    int first, count;
    struct device* devices;
    uint64_t answers, wrong, dropped, missing, late;
    uint32_t* fine;
    uint32_t* coarse;
    int failed;
};

static struct sockaddr_in server;
static int intervalMs;
/* --idle: connected and accepted, the devices say nothing more until the end. */
static int idle;
static double durationSeconds = 5;
static pthread_barrier_t connected;
static int64_t startNs, endNs;
static volatile int connectFailed;

/* utime and stime of the process; 0 when they cannot be read. */
static int CpuTicks(int pid, long long* userTicks, long long* systemTicks) {
    char path[64], text[1024];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* file = fopen(path, "r");
    if (file == NULL) return 0;
    size_t got = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    text[got] = 0;
    /* The name may hold spaces: the fields count from its closing parenthesis. */
    char* at = strrchr(text, ')');
    unsigned long long user = 0, system = 0;
    if (at == NULL || sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2) return 0;
    *userTicks = (long long)user;
    *systemTicks = (long long)system;
    return 1;
}

static int64_t NowNs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void Record(struct worker* w, int64_t ns) {
    int64_t us = ns / 1000;
    if (us < FINE_US) {
        ++w->fine[us];
    } else {
        int64_t ms = us / 1000;
        ++w->coarse[ms < COARSE_MS ? ms : COARSE_MS - 1];
    }
}

static int SendAll(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        bytes += n;
        size -= (size_t)n;
    }
    return 1;
}

static void Drop(struct worker* w, struct device* d, int epoll) {
    epoll_ctl(epoll, EPOLL_CTL_DEL, d->fd, NULL);
    close(d->fd);
    d->fd = -1;
    d->outstanding = 0;
    ++w->dropped;
}

static void Ping(struct worker* w, struct device* d, int64_t now) {
    if (d->fd < 0) return;
    if (d->outstanding) {
        ++w->late;  /* the last one is not answered yet: no second in flight */
        return;
    }
    d->outstanding = 1;
    d->sentAt = now;
    if (send(d->fd, PING, sizeof PING, MSG_NOSIGNAL | MSG_DONTWAIT) != (ssize_t)sizeof PING) d->outstanding = 0;
}

/* One read of the device: its connect answer while connecting, else ping answers. */
static void Receive(struct worker* w, struct device* d, int epoll, int measuring) {
    uint8_t bytes[512];
    ssize_t got = recv(d->fd, bytes, sizeof bytes, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (got <= 0) {
        Drop(w, d, epoll);
        return;
    }
    int64_t now = NowNs();
    for (ssize_t i = 0; i < got; ++i) {
        const uint8_t* expected = d->accepted ? PING_ANSWER : CONNECT_ANSWER;
        const size_t size = d->accepted ? sizeof PING_ANSWER : sizeof CONNECT_ANSWER;
        if (bytes[i] != expected[d->heldCount]) {
            ++w->wrong;
            d->heldCount = 0;
            continue;
        }
        if (++d->heldCount < size) continue;
        d->heldCount = 0;
        if (!d->accepted) {
            d->accepted = 1;
            continue;
        }
        if (!d->outstanding) {
            ++w->wrong;  /* an answer nobody asked for */
            continue;
        }
        d->outstanding = 0;
        ++w->answers;
        Record(w, now - d->sentAt);
        if (measuring && intervalMs == 0 && now < endNs) Ping(w, d, now);
    }
}

static int Connect(struct device* d, int epoll) {
    d->fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (d->fd < 0 || connect(d->fd, (struct sockaddr*)&server, sizeof server) != 0) return 0;
    int one = 1;
    setsockopt(d->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    uint8_t request[CONNECT_SIZE];
    memcpy(request, CONNECT_TEMPLATE, sizeof request);
    char digits[8];
    snprintf(digits, sizeof digits, "%06d", d->number % 1000000);
    memcpy(request + 17, digits, 6);
    if (!SendAll(d->fd, request, sizeof request)) return 0;
    struct epoll_event wanted = {.events = EPOLLIN | EPOLLRDHUP, .data.ptr = d};
    return epoll_ctl(epoll, EPOLL_CTL_ADD, d->fd, &wanted) == 0;
}

static void* Run(void* argument) {
    struct worker* w = argument;
    int epoll = epoll_create1(EPOLL_CLOEXEC);
    struct epoll_event ready[EVENTS];
    /* Connecting, a window at a time: the server's backlog never overflows. */
    int64_t deadline = NowNs() + (int64_t)CONNECT_SECONDS * 1000000000;
    for (int at = 0; at < w->count && !w->failed;) {
        int end = at + CONNECT_WINDOW < w->count ? at + CONNECT_WINDOW : w->count;
        for (int i = at; i < end; ++i) {
            if (!Connect(&w->devices[i], epoll)) w->failed = 1;
        }
        for (int waiting = 1; waiting && !w->failed;) {
            if (NowNs() > deadline) w->failed = 1;
            int n = epoll_wait(epoll, ready, EVENTS, 100);
            for (int k = 0; k < n; ++k) Receive(w, ready[k].data.ptr, epoll, 0);
            waiting = 0;
            for (int i = at; i < end; ++i) {
                if (w->devices[i].fd < 0) w->failed = 1;
                else if (!w->devices[i].accepted) waiting = 1;
            }
        }
        at = end;
    }
    if (w->failed) connectFailed = 1;
    pthread_barrier_wait(&connected);
    if (connectFailed) return NULL;
    pthread_barrier_wait(&connected);  /* startNs is set */
    int64_t now = NowNs();
    if (intervalMs == 0 && !idle) {
        for (int i = 0; i < w->count; ++i) Ping(w, &w->devices[i], now);
    }
    /* Interval mode: the devices are due in their order, one interval apart each. */
    int next = 0;
    for (;;) {
        now = NowNs();
        if (intervalMs > 0 && now < endNs) {
            while (w->devices[next].due <= now) {
                Ping(w, &w->devices[next], now);
                w->devices[next].due += (int64_t)intervalMs * 1000000;
                next = (next + 1) % w->count;
            }
        }
        int64_t until = now < endNs ? (intervalMs > 0 && w->devices[next].due < endNs ? w->devices[next].due : endNs)
                                    : endNs + (int64_t)DRAIN_SECONDS * 1000000000;
        if (now >= endNs) {
            int left = 0;
            for (int i = 0; i < w->count && !left; ++i) left = w->devices[i].outstanding;
            if (!left || now >= until) break;
        }
        int timeout = until > now ? (int)((until - now + 999999) / 1000000) : 0;
        int n = epoll_wait(epoll, ready, EVENTS, timeout);
        for (int k = 0; k < n; ++k) Receive(w, ready[k].data.ptr, epoll, 1);
    }
    for (int i = 0; i < w->count; ++i) {
        if (w->devices[i].outstanding) ++w->missing;
        if (w->devices[i].fd >= 0) close(w->devices[i].fd);
    }
    close(epoll);
    return NULL;
}

static double Percentile(struct worker* workers, int threads, uint64_t total, double share) {
    uint64_t wanted = (uint64_t)(share * (double)total), seen = 0;
    if (total == 0) return 0;
    for (int us = 0; us < FINE_US; ++us) {
        for (int t = 0; t < threads; ++t) seen += workers[t].fine[us];
        if (seen > wanted) return us / 1000.0;
    }
    for (int ms = 0; ms < COARSE_MS; ++ms) {
        for (int t = 0; t < threads; ++t) seen += workers[t].coarse[ms];
        if (seen > wanted) return ms;
    }
    return COARSE_MS;
}

int main(int argc, char** argv) {
    const char* host = "127.0.0.1";
    int port = 0, devices = 1000, threads = 4, json = 0, cpuOf = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--host") == 0 && i + 1 < argc) host = argv[++i];
        else if (strcmp(argv[i], "--port") == 0 && i + 1 < argc) port = atoi(argv[++i]);
        else if (strcmp(argv[i], "--devices") == 0 && i + 1 < argc) devices = atoi(argv[++i]);
        else if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc) threads = atoi(argv[++i]);
        else if (strcmp(argv[i], "--ping-interval") == 0 && i + 1 < argc) intervalMs = atoi(argv[++i]);
        else if (strcmp(argv[i], "--duration") == 0 && i + 1 < argc) durationSeconds = atof(argv[++i]);
        else if (strcmp(argv[i], "--cpu-of") == 0 && i + 1 < argc) cpuOf = atoi(argv[++i]);
        else if (strcmp(argv[i], "--json") == 0) json = 1;
        else if (strcmp(argv[i], "--idle") == 0) idle = 1;
        else {
            fprintf(stderr, "epoll_ping_fleet: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (port <= 0 || devices < 1 || threads < 1 || intervalMs < 0 || durationSeconds <= 0) {
        fprintf(stderr, "epoll_ping_fleet: --port is needed; --devices, --threads, --duration positive\n");
        return 2;
    }
    if (threads > devices) threads = devices;
    signal(SIGPIPE, SIG_IGN);
    struct rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
        files.rlim_cur < (rlim_t)devices + 16) {
        fprintf(stderr, "epoll_ping_fleet: the open-file limit of %llu is too low for %d devices (raise ulimit -Hn)\n",
                (unsigned long long)files.rlim_cur, devices);
        return 1;
    }
    server.sin_family = AF_INET;
    server.sin_port = htons((uint16_t)port);
    if (inet_pton(AF_INET, host, &server.sin_addr) != 1) {
        fprintf(stderr, "epoll_ping_fleet: %s is no IPv4 address\n", host);
        return 2;
    }
    struct worker* workers = calloc((size_t)threads, sizeof *workers);
    struct device* all = calloc((size_t)devices, sizeof *all);
    for (int i = 0; i < devices; ++i) all[i].number = i + 1, all[i].fd = -1;
    pthread_barrier_init(&connected, NULL, (unsigned)threads + 1);
    for (int t = 0, at = 0; t < threads; ++t) {
        struct worker* w = &workers[t];
        w->first = at;
        w->count = devices / threads + (t < devices % threads ? 1 : 0);
        w->devices = all + at;
        at += w->count;
        w->fine = calloc(FINE_US, sizeof *w->fine);
        w->coarse = calloc(COARSE_MS, sizeof *w->coarse);
        pthread_create(&w->thread, NULL, Run, w);
    }
    pthread_barrier_wait(&connected);
    if (idle && !connectFailed) {
        puts("connected");
        fflush(stdout);
    }
    long long userBefore = 0, systemBefore = 0, userAfter = 0, systemAfter = 0;
    const int cpuBefore = cpuOf > 0 && CpuTicks(cpuOf, &userBefore, &systemBefore);
    if (!connectFailed) {
        startNs = NowNs();
        endNs = startNs + (int64_t)(durationSeconds * 1e9);
        /* Device i of the fleet pings first at i/devices of the interval. */
        for (int i = 0; i < devices; ++i) all[i].due = startNs + (int64_t)intervalMs * 1000000 * i / devices;
        pthread_barrier_wait(&connected);
    }
    uint64_t answers = 0, wrong = 0, dropped = 0, missing = 0, late = 0;
    for (int t = 0; t < threads; ++t) {
        pthread_join(workers[t].thread, NULL);
        answers += workers[t].answers;
        wrong += workers[t].wrong;
        dropped += workers[t].dropped;
        missing += workers[t].missing;
        late += workers[t].late;
    }
    const int cpuAfter = cpuBefore && CpuTicks(cpuOf, &userAfter, &systemAfter);
    long long userTicks = cpuAfter ? userAfter - userBefore : -1;
    long long ticks = cpuAfter ? userTicks + systemAfter - systemBefore : -1;
    if (connectFailed) {
        fprintf(stderr, "epoll_ping_fleet: not every device connected and was accepted\n");
        return 1;
    }
    double rate = answers / durationSeconds;
    double p50 = Percentile(workers, threads, answers, 0.50), p99 = Percentile(workers, threads, answers, 0.99);
    if (json) {
        printf("{\"devices\":%d,\"answers\":%llu,\"requestsPerSecond\":%.1f,\"missing\":%llu,\"wrong\":%llu,"
               "\"dropped\":%llu,\"late\":%llu,\"serverTicks\":%lld,\"serverUserTicks\":%lld,"
               "\"roundTripMs\":{\"p50\":%.3f,\"p99\":%.3f}}\n",
               devices, (unsigned long long)answers, rate, (unsigned long long)missing, (unsigned long long)wrong,
               (unsigned long long)dropped, (unsigned long long)late, ticks, userTicks, p50, p99);
    } else {
        printf("%d devices: %.0f answers/s, %llu missing, %llu wrong, %llu dropped, %llu late; round trip p50 %.3f ms, p99 %.3f ms\n",
               devices, rate, (unsigned long long)missing, (unsigned long long)wrong, (unsigned long long)dropped,
               (unsigned long long)late, p50, p99);
    }
    return 0;
}
