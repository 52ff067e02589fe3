// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What `jrvbench decode` prints for one packet (the listing, or one JSON
// object), shared by the one-packet form and `decode --each`.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "analyser/listing_line.h"
#include "codec/wire_text.h"

namespace jrv {

struct DecodeChoice {
    bool device = false;  // the device-side analysis
    bool json = false;    // one JSON object and a line end instead of the listing
    bool crlf = false;    // the listing's lines end with CR LF (else LF)
    WireEncoding encoding = DEFAULT_WIRE_ENCODING;
};

// Hands the output to `out` in pieces as it is rendered; true when the listing
// reports a fault (or the device-side result code is not 0).
bool WriteDecoded(std::span<const uint8_t> packet, const DecodeChoice& choice,
                  const std::function<void(std::string_view)>& out);
// The same into a sink that renders the bulk of a long listing's hex text itself.
bool WriteDecoded(std::span<const uint8_t> packet, const DecodeChoice& choice, const ListingSink& out);

}  // namespace jrv
