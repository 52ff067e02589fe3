// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Times process start-up: runs each given command once per round, in an order
// that turns around every round, and prints each command's median time and the
// median over the rounds of the first command's time against each other's.
// Usage: start_timer ROUNDS COMMAND [ARG...] [-- COMMAND [ARG...]]...
// Each command's standard output goes through a pipe read to its end.
#define _GNU_SOURCE
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { MAX_COMMANDS = 4 };

extern char** environ;

static long long NowNs(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

// One start of a command, from spawn to its exit and the end of its output; -1 if it failed.
static long long TimeOneStart(char** command) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const long long start = NowNs();
    pid_t child;
    const int spawned = posix_spawn(&child, command[0], &actions, NULL, command, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1;
    }
    char buffer[4096];
    while (read(out[0], buffer, sizeof buffer) > 0) {
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const long long elapsed = NowNs() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

static int CompareDoubles(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static double Median(double* values, int count) {
    qsort(values, (size_t)count, sizeof *values, CompareDoubles);
    return count % 2 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

int main(int argc, char** argv) {
    if (argc < 3 || atoi(argv[1]) <= 0) {
        fprintf(stderr, "usage: start_timer ROUNDS COMMAND [ARG...] [-- COMMAND [ARG...]]...\n");
        return 2;
    }
    const int rounds = atoi(argv[1]);
    char** commands[MAX_COMMANDS];
    int count = 0;
    commands[count++] = &argv[2];
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--") != 0) continue;
        argv[i] = NULL;
        if (count == MAX_COMMANDS || i + 1 == argc) {
            fprintf(stderr, "start_timer: at most %d commands, none empty\n", MAX_COMMANDS);
            return 2;
        }
        commands[count++] = &argv[i + 1];
    }
    double* times[MAX_COMMANDS];
    double* ratios[MAX_COMMANDS];
    for (int c = 0; c < count; ++c) {
        times[c] = malloc(sizeof(double) * (size_t)rounds);
        ratios[c] = malloc(sizeof(double) * (size_t)rounds);
    }
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < count; ++k) {
            const int c = r % 2 ? count - 1 - k : k;
            const long long elapsed = TimeOneStart(commands[c]);
            if (elapsed < 0) {
                fprintf(stderr, "start_timer: %s failed\n", commands[c][0]);
                return 1;
            }
            times[c][r] = (double)elapsed;
        }
        for (int c = 1; c < count; ++c) ratios[c][r] = times[0][r] / times[c][r];
    }
    // "median_us C" per command, then "ratio C median" for the first against command C.
    for (int c = 0; c < count; ++c) printf("median_us %d %.1f\n", c, Median(times[c], rounds) / 1000);
    for (int c = 1; c < count; ++c) printf("ratio %d %.3f\n", c, Median(ratios[c], rounds));
    return 0;
}
