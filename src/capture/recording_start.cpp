// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "capture/recording_start.h"

#include <cstdio>

#include "capture/capture_recorder.h"

namespace jrv {

namespace {

// Starts a recorder for a path and returns it only when Start succeeds; PrintMessage, handed to
// the recorder and also called here for a failed start, writes the message as a line to standard
// error and flushes it.
void PrintMessage(const std::string& message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

std::shared_ptr<CCaptureRecorder> StartRecording(const std::string& path) {
    if (path.empty()) return nullptr;
    auto recorder = std::make_shared<CCaptureRecorder>(PrintMessage);
    std::string message;
    if (!recorder->Start(path, message)) {
        PrintMessage(message);
        return nullptr;
    }
    return recorder;
}

}  // namespace jrv
