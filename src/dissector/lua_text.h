// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Lua source text for the generated dissector: literals and table entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace jrv {

// A Lua string literal holding text byte for byte (UTF-8 passes unchanged).
void AppendLuaString(std::string& out, std::string_view text);

// One table of `name = value` entries, written one entry at a time.
class LuaTable {
public:
    explicit LuaTable(std::string& out) : out_(out) { out_ += '{'; }
    ~LuaTable() { out_ += '}'; }
    LuaTable(const LuaTable&) = delete;
    LuaTable& operator=(const LuaTable&) = delete;

    LuaTable& Number(std::string_view name, int64_t value);
    LuaTable& Text(std::string_view name, std::string_view value);
    LuaTable& Flag(std::string_view name, bool value);
    // The key of an entry whose value the caller writes next (a nested table).
    std::string& Key(std::string_view name);
    // `[index] = `, for a value the caller writes next.
    std::string& Index(int64_t index);

private:
    std::string& Separate();
    std::string& out_;
    bool first_ = true;
};

}  // namespace jrv
