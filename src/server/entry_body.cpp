// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "server/entry_body.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>

#include "codec/hex_text.h"

namespace jrv {

namespace {

// Text gathered into one piece, handed on whenever the next part would not fit.
class PieceWriter {
public:
    explicit PieceWriter(const std::function<bool(std::string_view)>& sink) : sink_(sink) {}

    bool Ok() const { return ok_; }

    void Append(std::string_view text) {
        while (ok_ && !text.empty()) {
            const size_t part = std::min(text.size(), BODY_PIECE - used_);
            std::copy_n(text.data(), part, piece_.data() + used_);
            used_ += part;
            text.remove_prefix(part);
            if (used_ == BODY_PIECE) Flush();
        }
    }

    void AppendHex(std::span<const uint8_t> bytes) {
        while (ok_ && !bytes.empty()) {
            const size_t room = (BODY_PIECE - used_) / 5;
            if (room == 0) {
                Flush();
                continue;
            }
            const size_t part = std::min(room, bytes.size());
            used_ = static_cast<size_t>(WriteHexText(bytes.first(part), piece_.data() + used_) - piece_.data());
            bytes = bytes.subspan(part);
        }
    }

    void Flush() {
        if (ok_ && used_ > 0) ok_ = sink_(std::string_view(piece_.data(), used_));
        used_ = 0;
    }

private:
    const std::function<bool(std::string_view)>& sink_;
    std::array<char, BODY_PIECE + HEX_TEXT_SLACK> piece_;  // the hex text's last store is wide
    size_t used_ = 0;
    bool ok_ = true;
};

}  // namespace

bool StreamBody(const EntryBody& body, const std::function<bool(std::string_view)>& sink) {
    auto writer = std::make_unique<PieceWriter>(sink);  // a piece is too large for a thread's stack
    for (const SharedBytes& part : body.hexParts) writer->AppendHex(part);
    if (!body.lines.empty()) {
        StreamListing(body.listed, body.lines,
                      ListingSink{[&](std::string_view text) { writer->Append(text); },
                                  [&](std::span<const uint8_t> bytes) { writer->AppendHex(bytes); }});
    }
    writer->Append(body.after);
    writer->Flush();
    return writer->Ok();
}

void AppendBody(const EntryBody& body, std::string& out) {
    StreamBody(body, [&out](std::string_view piece) {
        out.append(piece);
        return true;
    });
}

}  // namespace jrv
