// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A recording that a command starts from a path it was given: what goes wrong
// is said on standard error, and the command goes on without recording.
#pragma once

#include <memory>
#include <string>

namespace jrv {

class CCaptureRecorder;

// A recorder writing to path, or none when path is empty or the file cannot
// be created (the message is on standard error; the command goes on without
// recording). A failure later ends the recording with a message there too.
std::shared_ptr<CCaptureRecorder> StartRecording(const std::string& path);

}  // namespace jrv
