// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CCaptureRecorder: every connection of a transport written as it happens to
// a pcap file of synthesized IP + TCP frames (real addresses and ports,
// consistent sequence and acknowledgement numbers, handshake and FIN or RST).
// The transport's threads only queue what they report; one writer thread of
// the recorder writes it, so a slow or failing disk never holds up a
// connection. A failed write, or a queue grown past its bound, ends the
// recording with a message; the connections go on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "codec/traffic_observer.h"

namespace jrv {

// What may wait for the writer before the recording gives up.
constexpr size_t MAX_RECORDING_QUEUE = size_t{64} << 20;

class CCaptureRecorder final : public CTrafficObserver {
public:
    // ended is called once, on the writer thread, when a failure ends the
    // recording (not after Stop), with the message to show.
    explicit CCaptureRecorder(std::function<void(const std::string& message)> ended = {});
    ~CCaptureRecorder() override;
    CCaptureRecorder(const CCaptureRecorder&) = delete;
    CCaptureRecorder& operator=(const CCaptureRecorder&) = delete;

    // Creates the file and starts the writer; false with the message when the
    // file cannot be created.
    bool Start(const std::string& path, std::string& message);
    // Writes what is queued and closes the file. Connections still open stay
    // open in the file.
    void Stop();
    bool IsRecording() const;

    void OnOpened(uint64_t connection, const TrafficEnds& ends) override;
    void OnReceived(uint64_t connection, std::span<const uint8_t> bytes) override;
    void OnSent(uint64_t connection, std::span<const uint8_t> bytes) override;
    void OnClosed(uint64_t connection, TrafficClose how) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace jrv
