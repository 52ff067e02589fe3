// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The listing of a binary save-data packet, up to the largest one (3 MiB of
// data, whose byte part is one line of 15 MiB), and of a large JSON save data.
#include <benchmark/benchmark.h>

#include <cjson/cJSON.h>

#include <random>
#include <string>
#include <vector>

#include "analyser/device_analysis.h"
#include "analyser/packet_analyser.h"
#include "codec/device_builders.h"
#include "codec/hex_text.h"
#include "codec/message_catalogue.h"

namespace {

using namespace jrv;

PacketPtr BinarySaveData(size_t dataBytes) {
    std::mt19937 random(42);
    std::vector<uint8_t> data(dataBytes);
    for (auto& b : data) b = static_cast<uint8_t>(random());
    cJSON* description = cJSON_Parse(R"({"ds_id":"bench"})");
    PacketPtr packet = PacketSaveBinary("device", description, data, 7);
    cJSON_Delete(description);
    return packet;
}

// A fresh listing text per packet, as the translator and the server log make it.
void BM_ListBinarySaveData(benchmark::State& state) {
    const PacketPtr packet = BinarySaveData(static_cast<size_t>(state.range(0)));
    const std::span<const uint8_t> bytes = PacketBytes(*packet);
    for (auto _ : state) {
        std::string listing;
        AnalysePacket(bytes, listing);
        benchmark::DoNotOptimize(listing.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ListBinarySaveData)
    ->RangeMultiplier(4)
    ->Range(3 << 10, MAX_BINARY_DATA)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The same into one reused text: the cost without fresh memory.
void BM_ListBinarySaveDataReusedText(benchmark::State& state) {
    const PacketPtr packet = BinarySaveData(MAX_BINARY_DATA);
    const std::span<const uint8_t> bytes = PacketBytes(*packet);
    std::string listing;
    for (auto _ : state) {
        AnalysePacket(bytes, listing);
        benchmark::DoNotOptimize(listing.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ListBinarySaveDataReusedText)->Unit(benchmark::kMillisecond);

// A form-1 JSON text near the 64 KiB a string field holds, with Chinese stream
// names in the GBK wire form: decoding, validation and the listing together.
void BM_ListJsonSaveDataDeviceSide(benchmark::State& state) {
    cJSON* document = cJSON_CreateObject();
    cJSON* streams = cJSON_AddArrayToObject(document, "datastreams");
    for (int i = 0; i < 700; ++i) {
        cJSON* stream = cJSON_CreateObject();
        cJSON_AddStringToObject(stream, "id", ("温度传感器" + std::to_string(i)).c_str());
        cJSON* point = cJSON_CreateObject();
        cJSON_AddNumberToObject(point, "value", i * 0.5);
        cJSON_AddItemToArray(cJSON_AddArrayToObject(stream, "datapoints"), point);
        cJSON_AddItemToArray(streams, stream);
    }
    const PacketPtr packet = PacketSaveJson(std::nullopt, document, SAVE_JSON_FORM1, 1);
    cJSON_Delete(document);
    const std::span<const uint8_t> bytes = PacketBytes(*packet);
    for (auto _ : state) {
        std::string listing;
        DeviceFields fields;
        if (AnalyseDevicePacket(bytes, listing, fields) != RESULT_SUCCESS) state.SkipWithError("not valid");
        benchmark::DoNotOptimize(listing.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["packet_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ListJsonSaveDataDeviceSide)->Unit(benchmark::kMillisecond);

// The packets a device sends most.
std::vector<PacketPtr> SmallDevicePackets() {
    cJSON* document = cJSON_Parse(R"({"temperature":22.5,"humidity":"45%"})");
    std::vector<PacketPtr> packets;
    packets.push_back(PacketConnectApiKey("device-000001", "api-key-of-the-device"));
    packets.push_back(PacketSaveJson("device-000002", document, SAVE_JSON_FORM2, 258));
    packets.push_back(PacketPushData("device-000002", std::vector<uint8_t>(32, 0x5A)));
    packets.push_back(PacketPing());
    cJSON_Delete(document);
    return packets;
}

// Each as the server analyses it: where the per-packet cost of the analysis,
// not the byte part, is what counts.
void BM_ListSmallDevicePackets(benchmark::State& state) {
    const std::vector<PacketPtr> packets = SmallDevicePackets();
    size_t bytes = 0;
    for (auto _ : state) {
        for (const PacketPtr& packet : packets) {
            std::string listing;
            DeviceFields fields;
            if (AnalyseDevicePacket(PacketBytes(*packet), listing, fields) != RESULT_SUCCESS)
                state.SkipWithError("not valid");
            benchmark::DoNotOptimize(listing.data());
            bytes += packet->writePos;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * packets.size()));
}
BENCHMARK(BM_ListSmallDevicePackets)->Unit(benchmark::kMicrosecond);

// The baseline: the hex text of the same packets, which the server's log shows
// of every packet it accepts.
void BM_HexTextSmallDevicePackets(benchmark::State& state) {
    const std::vector<PacketPtr> packets = SmallDevicePackets();
    for (auto _ : state) {
        for (const PacketPtr& packet : packets) {
            std::string text = BytesToHexText(PacketBytes(*packet));
            benchmark::DoNotOptimize(text.data());
        }
    }
}
BENCHMARK(BM_HexTextSmallDevicePackets)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
