// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A parsed cJSON document that deletes itself.
#pragma once

#include <cjson/cJSON.h>

#include <memory>
#include <string>
#include <string_view>

namespace jrv {

struct JsonDeleter {
    void operator()(cJSON* tree) const { cJSON_Delete(tree); }
};
using JsonTree = std::unique_ptr<cJSON, JsonDeleter>;

// Parsed as a NUL-terminated text: bytes from a first zero byte on are not part of it.
inline JsonTree ParseJsonText(std::string_view text) {
    const std::string terminated(text.substr(0, text.find('\0')));
    return JsonTree(cJSON_Parse(terminated.c_str()));
}

}  // namespace jrv
