// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// jrv_make_dissector FILE: writes the Lua dissector, a build step of the tree.
#include <cstdio>
#include <string>

#include "dissector/dissector_script.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: jrv_make_dissector FILE\n", stderr);
        return 2;
    }
    std::string script, error;
    if (!jrv::MakeDissectorScript(script, error)) {
        std::fprintf(stderr, "jrv_make_dissector: %s\n", error.c_str());
        return 1;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(script.data(), 1, script.size(), out) != script.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "jrv_make_dissector: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
