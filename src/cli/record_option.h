// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The --record FILE option of send and serve: the connections written as a
// pcap file while they run (capture/recording_start.h starts it).
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace jrv {

void AddRecordOption(CLI::App& command, std::string& path);

}  // namespace jrv
