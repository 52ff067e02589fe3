// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "cli/option_checks.h"

#include <CLI/CLI.hpp>

#include <cmath>

namespace jrv {
namespace {

// strtod takes what the option text means; CLI11's own number check lets
// "nan" and "1e308" through.
std::string CheckSeconds(const std::string& text, bool zeroAllowed) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // The end test refuses trailing text such as "5s", isfinite refuses "nan" and an overflow such
    // as "1e999". Empty text needs its own test, because strtod then leaves end on the terminating
    // NUL.
    const bool number = !text.empty() && end != nullptr && *end == '\0' && std::isfinite(seconds);
    // For a CLI11 validator an empty string means accepted; any other text is the error shown.
    if (number && seconds <= SECONDS_PER_DAY && (zeroAllowed ? seconds >= 0 : seconds > 0)) return {};
    return "must be a number of seconds " + std::string(zeroAllowed ? "from 0" : "above 0") + " to 86400: " + text;
}

}  // namespace

const CLI::Validator& SecondsUpToADay() {
    static const CLI::Validator check([](std::string& text) { return CheckSeconds(text, true); }, "0..86400");
    return check;
}

const CLI::Validator& PositiveSecondsUpToADay() {
    static const CLI::Validator check([](std::string& text) { return CheckSeconds(text, false); }, "(0..86400]");
    return check;
}

const CLI::Validator& RemotePort() {
    static const CLI::Validator check = CLI::Range(1, 65535);
    return check;
}

std::string HostWithoutBrackets(const std::string& host) {
    // "[]" holds no address and stays as it is, hence more than two characters.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

std::vector<std::string> SplitPacketLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        // "0X01\r\n\n0X02" gives "0X01" and "0X02". A last line without an LF ends at the text's
        // size, which puts start past it and ends the loop.
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace jrv
