// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The message-set file reader on any text: a refusal says where and leaves the
// set alone; a set it takes prints to a text that reads back to the same set.
#include <string_view>

#include "fuzz_check.h"
#include "msgset/set_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    jrv::MessageSet set;
    set.host = "untouched";
    const jrv::MessageSet before = set;
    jrv::SetFileError error;
    if (!jrv::ParseMessageSet(text, set, error)) {
        FUZZ_CHECK(set == before);
        FUZZ_CHECK(error.line >= 1 && error.column >= 1);
        FUZZ_CHECK(!error.problem.empty());
        FUZZ_CHECK(!jrv::DescribeSetFileError(error).empty());
        return 0;
    }
    const std::string printed = jrv::PrintMessageSet(set);
    jrv::MessageSet again;
    FUZZ_CHECK(jrv::ParseMessageSet(printed, again, error));
    FUZZ_CHECK(again == set);
    FUZZ_CHECK(jrv::PrintMessageSet(again) == printed);
    return 0;
}
