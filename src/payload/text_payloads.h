// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Save data typed as plain text: delimited strings (types 5 and 6) and float
// points (type 7), the texts read here and the packets built by the codec.
// Texts are wire bytes; a message number text of 0 (by the text-to-integer
// rule, low 16 bits) or none means no message number.
#pragma once

#include <optional>
#include <string_view>

#include "codec/packet_buffer.h"

namespace jrv {

constexpr int MAX_FLOAT_POINTS = 1000;
inline constexpr std::string_view FLOAT_TEXT_EXAMPLE = "1,0.5;100,-0.9;2,8";

using OptionalText = std::optional<std::string_view>;

PacketPtr PacketSaveDelimited(OptionalText deviceId, OptionalText messageNumber, std::string_view text);

// A time text of exactly 14 characters is read as YYYYMMDDhhmmss; any other
// (or none) means the current local time.
PacketPtr PacketSaveDelimitedWithTime(OptionalText deviceId, OptionalText messageNumber, std::string_view text,
                                      OptionalText defaultTime);

// nullptr when the float text breaks the grammar "id,value;id,value...".
PacketPtr PacketSaveFloatsWithTime(OptionalText deviceId, OptionalText messageNumber, std::string_view floats,
                                   OptionalText defaultTime);

}  // namespace jrv
