// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The encode action end to end: a 3 MiB file read as binary save data or push
// data, built and turned into hex text, and a small JSON message with Chinese
// text in the default wire encoding.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "payload/encode_message.h"

namespace {

constexpr size_t FILE_BYTES = 3 * 1024 * 1024;  // the largest binary save data

// A file of random bytes, removed when the program ends.
class DataFile {
public:
    // The seed is fixed, so each run encodes the same bytes. mkstemp writes the chosen name over
    // the XXXXXX in path_ itself, which is why it gets the mutable data().
    DataFile() {
        path_ = (std::filesystem::temp_directory_path() / "jrv-encode-bench-XXXXXX").string();
        const int fd = mkstemp(path_.data());
        std::mt19937 random(42);
        std::vector<uint8_t> bytes(FILE_BYTES);
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
        // A single write must take all 3 MiB. A short write or a failed mkstemp leaves ok_ false,
        // which the benchmarks check before they encode.
        ok_ = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        if (fd >= 0) close(fd);
    }
    ~DataFile() { std::remove(path_.c_str()); }
    const std::string& Path() const { return path_; }
    bool Ok() const { return ok_; }

private:
    std::string path_;
    bool ok_ = false;
};

// Built on the first call and shared by both file benchmarks. Its destructor deletes the file at
// normal program exit.
const DataFile& File() {
    static const DataFile file;
    return file;
}

void RunEncode(benchmark::State& state, uint8_t type, uint8_t subtype, const jrv::EncodeFields& fields) {
    size_t packetBytes = 0;
    for (auto _ : state) {
        const jrv::EncodeResult result = jrv::EncodeMessage(type, subtype, fields);
        // An empty hexText counts as a refusal. It ends the run with an error, so the time of a
        // failed encode is not reported as a result.
        if (result.hexText.empty()) {
            state.SkipWithError("refused");
            return;
        }
        // Each packet byte takes five characters of text, as in "0XC0 ", so 3 MiB of packet gives
        // 15 MiB of text. Dividing makes the throughput count packet bytes, not characters.
        packetBytes = result.hexText.size() / 5;
        benchmark::DoNotOptimize(result.hexText.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * packetBytes));
}

void BM_EncodeBinarySaveDataFile3MiB(benchmark::State& state) {
    // This first use of File() also creates the file, which keeps the writing of 3 MiB out of the
    // timed loop.
    if (!File().Ok()) return state.SkipWithError("no data file");
    jrv::EncodeFields fields;
    fields.targetDeviceId = "设备一";
    fields.messageNumber = "258";
    fields.description = "{\"ds_id\":\"图像\",\"desc\":\"3 MiB\"}";
    fields.dataOrPath = File().Path();
    RunEncode(state, jrv::MSG_SAVE_DATA, jrv::SAVE_BINARY, fields);
}
BENCHMARK(BM_EncodeBinarySaveDataFile3MiB)->Unit(benchmark::kMillisecond);

void BM_EncodePushDataFile3MiB(benchmark::State& state) {
    if (!File().Ok()) return state.SkipWithError("no data file");
    jrv::EncodeFields fields;
    fields.targetDeviceId = "设备一";
    fields.dataOrPath = File().Path();
    RunEncode(state, jrv::MSG_PUSH_DATA, 0, fields);
}
BENCHMARK(BM_EncodePushDataFile3MiB)->Unit(benchmark::kMillisecond);

void BM_EncodeJsonForm1Chinese(benchmark::State& state) {
    jrv::EncodeFields fields;
    fields.messageNumber = "7";
    fields.dataText =
        "{\"datastreams\":[{\"id\":\"温度\",\"datapoints\":[{\"at\":\"2013-04-22 22:22:22\",\"value\":36.5}]}]}";
    RunEncode(state, jrv::MSG_SAVE_DATA, jrv::SAVE_JSON_FORM1, fields);
}
BENCHMARK(BM_EncodeJsonForm1Chinese)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
