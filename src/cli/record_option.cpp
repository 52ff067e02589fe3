// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "cli/record_option.h"

#include <CLI/CLI.hpp>

namespace jrv {

void AddRecordOption(CLI::App& command, std::string& path) {
    command.add_option("--record", path, "write every connection to this pcap file as it happens");
}

}  // namespace jrv
