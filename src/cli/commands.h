// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The subcommands of jrvbench. Each adds its options to its subcommand, made
// by main with its name and description, and, when it runs, leaves the process
// exit status in exitCode.
#pragma once

#include <cstddef>

#include "codec/frame_length.h"

namespace CLI {
class App;
}

namespace jrv {

// Exit status of a command line that cannot be understood.
constexpr int EXIT_USAGE = 2;
// send: an answer that differs from what was expected.
constexpr int EXIT_ANSWER_DIFFERS = 4;
// send: a connect refusal in an answer.
constexpr int EXIT_SEND_REFUSED = 3;

// The longest hex text the command line reads as one packet: that of the
// largest packet the client takes by default, written "0XAB" with a CR LF per
// byte (96 MiB for 16 MiB).
constexpr size_t HEX_TEXT_PER_BYTE = 6;
constexpr size_t MAX_HEX_INPUT = HEX_TEXT_PER_BYTE * DEFAULT_MAX_PACKET;

void AddDecodeCommand(CLI::App& command, int& exitCode);
void AddEncodeCommand(CLI::App& command, int& exitCode);
void AddSendCommand(CLI::App& command, int& exitCode);
void AddServeCommand(CLI::App& command, int& exitCode);
void AddFleetCommand(CLI::App& command, int& exitCode);
void AddReadCommand(CLI::App& command, int& exitCode);
void AddDissectorCommand(CLI::App& command, int& exitCode);

}  // namespace jrv
