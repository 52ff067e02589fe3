// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The capture time of a frame as it is shown: local date and time to the microsecond.
#pragma once

#include <cstdint>
#include <string>

namespace jrv {

// "2026-12-21 12:13:44.123456" (local time).
std::string CaptureTimeText(int64_t micros);

}  // namespace jrv
