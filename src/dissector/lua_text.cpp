// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "dissector/lua_text.h"

#include <cstdio>

namespace jrv {

void AppendLuaString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            // Three digits, so a digit that follows cannot join the escape.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03u", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

std::string& LuaTable::Separate() {
    if (!first_) out_ += ", ";
    first_ = false;
    return out_;
}

std::string& LuaTable::Key(std::string_view name) {
    Separate() += name;
    return out_ += " = ";
}

std::string& LuaTable::Index(int64_t index) {
    std::string& out = Separate();
    out += '[';
    out += std::to_string(index);
    return out += "] = ";
}

LuaTable& LuaTable::Number(std::string_view name, int64_t value) {
    Key(name) += std::to_string(value);
    return *this;
}

LuaTable& LuaTable::Text(std::string_view name, std::string_view value) {
    AppendLuaString(Key(name), value);
    return *this;
}

LuaTable& LuaTable::Flag(std::string_view name, bool value) {
    Key(name) += value ? "true" : "false";
    return *this;
}

}  // namespace jrv
