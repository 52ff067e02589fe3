// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The parts of `jrvbench decode` that its one-packet form and --each share.
#pragma once

#include <string>
#include <vector>

#include "analyser/decode_output.h"
#include "analyser/listing_line.h"

namespace jrv {

class COutputBlocks;

// decode --each: every non-blank line of each source (a path, or "-" and no
// sources at all for standard input) is one packet's hex text; prints what
// WriteDecoded prints for each, in order. A line that is not hex text is
// reported on standard error with its place (and, in JSON, as an object with
// an "error"), and the rest goes on. Gives 2 when a source could not be read or
// a line was not hex text, else 1 when any packet reports a fault, else 0.
int RunDecodeEach(const std::vector<std::string>& sources, const DecodeChoice& choice);

// Output blocks as a listing's sink: the bulk of a long listing is rendered in them.
ListingSink BlocksSink(COutputBlocks& out);

}  // namespace jrv
