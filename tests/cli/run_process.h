// Runs jrvbench as a child process for the command-line tests.
#pragma once

#include <string>
#include <vector>

namespace jrv::test {

struct ProcessResult {
    int exitCode = -1;  // the exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs the built jrvbench with the arguments, feeding `input` to its standard
// input and closing it, and waits for it to end.
ProcessResult RunJrvbench(const std::vector<std::string>& arguments, const std::string& input = {});

// How else to start it: standard input from a file (or directory) instead of
// the input text, and environment variables removed.
struct RunSetting {
    std::string inputPath;
    std::vector<std::string> unsetVariables;
};
ProcessResult RunJrvbench(const std::vector<std::string>& arguments, const RunSetting& setting);

}  // namespace jrv::test
