// What `jrvbench decode` prints for one packet, shared by the one-packet form
// and `decode --each`.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/wire_text.h"

namespace jrv {

class COutputBlocks;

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
// The same into output blocks, the bulk of a long listing rendered in them.
bool WriteDecoded(std::span<const uint8_t> packet, const DecodeChoice& choice, COutputBlocks& out);

}  // namespace jrv

namespace jrv {

// decode --each: every non-blank line of each source (a path, or "-" and no
// sources at all for standard input) is one packet's hex text; prints what
// WriteDecoded prints for each, in order. A line that is not hex text is
// reported on standard error with its place (and, in JSON, as an object with
// an "error"), and the rest goes on. Gives 2 when a source could not be read or
// a line was not hex text, else 1 when any packet reports a fault, else 0.
int RunDecodeEach(const std::vector<std::string>& sources, const DecodeChoice& choice);

}  // namespace jrv
