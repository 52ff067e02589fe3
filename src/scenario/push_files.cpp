// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "scenario/push_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace jrv {

namespace {

// An absolute path or one with a ".." step: out of the folder as it is written.
bool LeadsOutAsWritten(std::string_view file) {
    if (file.empty() || file.front() == '/') return true;
    for (const auto& step : std::filesystem::path(file)) {
        if (step == "..") return true;
    }
    return false;
}

}  // namespace

PushFilePlace PlacePushFile(std::string_view folder, std::string_view file) {
    namespace fs = std::filesystem;
    const fs::path base = folder.empty() ? fs::path(".") : fs::path(folder);
    PushFilePlace place;
    place.path = !file.empty() && file.front() == '/' ? std::string(file) : (base / fs::path(file)).string();
    const bool outAsWritten = LeadsOutAsWritten(file);
    std::error_code error;
    const fs::path resolved = fs::canonical(place.path, error);
    if (error) {  // nothing there to read: refused as such, unless its text leads out
        place.inside = !outAsWritten;
        return place;
    }
    place.path = resolved.string();
    const fs::path root = fs::canonical(base, error);
    if (error || outAsWritten) return place;
    // Within the folder: the folder itself, then a step down, once every link is followed.
    const auto [rootEnd, at] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    place.inside = rootEnd == root.end() && at != resolved.end();
    return place;
}

}  // namespace jrv
