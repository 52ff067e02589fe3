// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "codec/wire_text.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "codec/utf8_text.h"

namespace jrv {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Length of the character at the front of GB18030 text that did not convert:
// a well-formed four-byte sequence (lead 0x81-0xFE, digit, lead, digit) that the
// table does not map is one character; anything else counts byte by byte, so
// decoding resumes after it and the characters that follow stay intact.
size_t Gb18030SkipLength(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto lead = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
    const auto digit = [](unsigned char b) { return b >= 0x30 && b <= 0x39; };
    if (text.size() >= 4 && lead(byte(0)) && digit(byte(1)) && lead(byte(2)) && digit(byte(3))) return 4;
    return 1;
}

// Length of the UTF-8 character at the front of text that did not convert.
size_t Utf8SkipLength(std::string_view text) { return std::max<size_t>(Utf8SequenceLength(text), 1); }

// Copies valid UTF-8 sequences and puts `bad` in place of each byte that starts none.
std::string RepairUtf8(std::string_view text, std::string_view bad) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const size_t length = Utf8SequenceLength(text);
        if (length == 0) {
            out += bad;
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return out;
}

// One converter per thread and direction: iconv descriptors are not thread-safe
// and opening one is far dearer than a conversion.
class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter() {
        if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts text, putting `bad` in place of each input character that does not
    // convert; skip gives that character's length.
    std::string Convert(std::string_view text, std::string_view bad, size_t (*skip)(std::string_view)) {
        std::string out;
        out.reserve(text.size() * 2 + 8);
        Run(text, &out, [&](std::string_view rest) {
            out += bad;
            return skip(rest);
        });
        return out;
    }

    // Where the first character that does not convert begins, or npos.
    size_t FirstFailure(std::string_view text) {
        return Run(text, nullptr, [](std::string_view) { return size_t{0}; });
    }

private:
    // Runs text through the descriptor, the output appended to out when given.
    // At each character that does not convert, onBad(the rest of the text)
    // gives how many bytes to pass over, or 0 to stop there. Returns where it
    // stopped, or npos at the end of the text.
    template <typename OnBad>
    size_t Run(std::string_view text, std::string* out, OnBad onBad) {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) {
            if (out != nullptr) out->append(text);
            return std::string_view::npos;
        }
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        char chunk[4096];
        auto* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        while (inLeft > 0) {
            char* outPtr = chunk;
            size_t outLeft = sizeof chunk;
            const size_t result = iconv(handle_, &in, &inLeft, &outPtr, &outLeft);
            if (out != nullptr) out->append(chunk, outPtr - chunk);
            if (result != static_cast<size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            // EILSEQ: an invalid sequence; EINVAL: one cut off at the end.
            const size_t length = std::min(onBad(std::string_view(in, inLeft)), inLeft);
            if (length == 0) return text.size() - inLeft;
            in += length;
            inLeft -= length;
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        }
        return std::string_view::npos;
    }

    iconv_t handle_;
};

Converter& ToGbk() {
    thread_local Converter converter("GB18030", "UTF-8");
    return converter;
}

Converter& FromGbk() {
    thread_local Converter converter("UTF-8", "GB18030");
    return converter;
}

}  // namespace

std::string ToWireText(std::string_view utf8, WireEncoding encoding) {
    if (IsAscii(utf8)) return std::string(utf8);
    if (encoding == WireEncoding::UTF8) return RepairUtf8(utf8, "?");
    // A few private-use characters have no GB18030 form in the C library (FindUnwritable).
    return ToGbk().Convert(RepairUtf8(utf8, "?"), "?", Utf8SkipLength);
}

size_t FindUnwritable(std::string_view utf8, WireEncoding encoding) {
    if (IsAscii(utf8)) return std::string_view::npos;
    // A character GB18030 lacks may stand before the first invalid byte.
    const size_t invalid = FirstInvalidUtf8(utf8);
    if (encoding == WireEncoding::UTF8) return invalid;
    const size_t unwritable = ToGbk().FirstFailure(utf8.substr(0, std::min(invalid, utf8.size())));
    return unwritable != std::string_view::npos ? unwritable : invalid;
}

std::string CharacterName(std::string_view utf8) {
    if (utf8.empty()) return {};
    const size_t length = Utf8SequenceLength(utf8);
    char name[16];
    if (length == 0) {
        std::snprintf(name, sizeof name, "0X%02X", static_cast<unsigned char>(utf8[0]));
        return name;
    }
    // The lead byte's payload bits, then six from each continuation byte.
    constexpr unsigned char LEAD_MASK[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    unsigned long point = static_cast<unsigned char>(utf8[0]) & LEAD_MASK[length];
    for (size_t i = 1; i < length; ++i) point = (point << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    std::snprintf(name, sizeof name, "U+%04lX", point);
    return name;
}

std::string FromWireText(std::string_view wire, WireEncoding encoding) {
    wire = wire.substr(0, std::min(wire.find('\0'), wire.size()));
    if (IsAscii(wire)) return std::string(wire);
    if (encoding == WireEncoding::UTF8) return RepairUtf8(wire, REPLACEMENT);
    return FromGbk().Convert(wire, REPLACEMENT, Gb18030SkipLength);
}

bool ParseWireEncoding(std::string_view name, WireEncoding& encoding) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "gbk") {
        encoding = WireEncoding::GBK;
        return true;
    }
    if (lower == "utf-8" || lower == "utf8") {
        encoding = WireEncoding::UTF8;
        return true;
    }
    return false;
}

std::string_view WireEncodingName(WireEncoding encoding) {
    return encoding == WireEncoding::UTF8 ? "utf-8" : "gbk";
}

}  // namespace jrv
