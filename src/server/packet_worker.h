// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CPacketWorker: a few threads that take the long work on large packets off
// the network threads, so one device's large packet delays no other device.
// It knows nothing of packets: it runs the jobs it is given, each in a place
// reserved first. The places are few, so what waits for the worker (the
// packets and what is made of them) stays bounded; without a place the caller
// does the work itself, as it would without a worker.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace jrv {

constexpr size_t PACKET_WORKER_THREADS = 2;
// Jobs at the worker or waiting for it, their results not yet taken.
constexpr size_t PACKET_WORKER_PLACES = 4;

class CPacketWorker {
public:
    // Held as long as the job's result is; freed when it goes.
    class Place {
    public:
        ~Place();
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;

    private:
        friend class CPacketWorker;
        struct State;
        explicit Place(std::shared_ptr<State> state);
        std::shared_ptr<State> state_;
    };

    explicit CPacketWorker(size_t threads = PACKET_WORKER_THREADS, size_t places = PACKET_WORKER_PLACES);
    // Drops the jobs not started and waits for those running.
    ~CPacketWorker();
    CPacketWorker(const CPacketWorker&) = delete;
    CPacketWorker& operator=(const CPacketWorker&) = delete;

    // A place for one more job, or null when every place is taken. Any thread.
    std::unique_ptr<Place> Reserve();
    // Runs job on a worker thread (started at the first job), in the order given.
    void Run(std::function<void()> job);

private:
    struct Threads;
    std::shared_ptr<Place::State> places_;
    std::unique_ptr<Threads> threads_;
};

}  // namespace jrv
