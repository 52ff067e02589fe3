// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Where a scenario's push file is read from. A scenario is a file people
// share, like a message set: its push files are read only from its own folder
// (no "..", no absolute path, no symbolic link that leads out of it) unless
// the user allows files, as a message set's files are sent only when allowed.
#pragma once

#include <string>
#include <string_view>

namespace jrv {

struct PushFilePlace {
    std::string path;     // to read: the file with every link resolved, when it is there
    bool inside = false;  // within the folder (a file that is not there counts as its text says)
};

// file as the scenario writes it; folder the scenario's (empty: the working folder).
PushFilePlace PlacePushFile(std::string_view folder, std::string_view file);

}  // namespace jrv
