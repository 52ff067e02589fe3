/*
 * Turns a finished FleetReport into text or one JSON line, and a running FleetProgress into a
 * status line. The three formatters take percentiles from a LatencySnapshot and pass them through
 * Milliseconds, so text and JSON show the same rounded times. Nothing here keeps state between
 * calls.
 */
#include "cli/fleet_report.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace jrv {

namespace {

// Rounds to whole microseconds, then scales: 1234567 ns becomes 1234.567, then 1235 and at last
// 1.235 ms.
double Milliseconds(uint64_t nanoseconds) { return std::round(static_cast<double>(nanoseconds) / 1e3) / 1e3; }

// A result over 255 characters is cut, not overrun. The values go through C varargs, so each
// specifier must match the type of its argument.
std::string Format(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// %llu needs unsigned long long, while uint64_t is unsigned long on some platforms.
unsigned long long Count(uint64_t value) { return value; }

}  // namespace

std::string FormatFleetReport(const FleetReport& report) {
    const FleetCounts& c = report.counts;
    const LatencySnapshot& latency = report.latency;
    std::string text;
    text += Format("devices: %d, %llu connected, %llu refused, %llu dropped\n", report.devices, Count(c.connected),
                   Count(c.refused), Count(c.dropped));
    text += Format("requests: %llu sent, %llu answered, %llu missing, %llu wrong\n", Count(c.requests),
                   Count(c.answers), Count(c.missing), Count(c.wrong));
    if (c.commands > 0) text += Format("commands: %llu received\n", Count(c.commands));
    text += Format("round trip: p50 %.3f ms, p90 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                   Milliseconds(latency.Percentile(0.50)), Milliseconds(latency.Percentile(0.90)),
                   Milliseconds(latency.Percentile(0.99)), Milliseconds(latency.maxNanoseconds));
    text += Format("rate: %.1f requests/s over %.2f s\n", report.RequestsPerSecond(), report.seconds);
    return text;
}

std::string FormatFleetReportJson(const FleetReport& report) {
    const FleetCounts& c = report.counts;
    const LatencySnapshot& latency = report.latency;
    // The root owns the items added to it, roundTripMs included, so deleting it frees the whole
    // tree on return.
    const std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_CreateObject(), cJSON_Delete);
    const auto number = [](cJSON* object, const char* name, double value) {
        cJSON_AddItemToObject(object, name, cJSON_CreateNumber(value));
    };
    number(root.get(), "devices", report.devices);
    number(root.get(), "connected", static_cast<double>(c.connected));
    number(root.get(), "refused", static_cast<double>(c.refused));
    number(root.get(), "dropped", static_cast<double>(c.dropped));
    number(root.get(), "requests", static_cast<double>(c.requests));
    number(root.get(), "answers", static_cast<double>(c.answers));
    number(root.get(), "missing", static_cast<double>(c.missing));
    number(root.get(), "wrong", static_cast<double>(c.wrong));
    number(root.get(), "commands", static_cast<double>(c.commands));
    cJSON* roundTrip = cJSON_AddObjectToObject(root.get(), "roundTripMs");
    number(roundTrip, "p50", Milliseconds(latency.Percentile(0.50)));
    number(roundTrip, "p90", Milliseconds(latency.Percentile(0.90)));
    number(roundTrip, "p99", Milliseconds(latency.Percentile(0.99)));
    number(roundTrip, "max", Milliseconds(latency.maxNanoseconds));
    // Rounded to tenths: 123.456 becomes 1235 / 10 = 123.5. The seconds below keep three decimals
    // in the same way.
    number(root.get(), "requestsPerSecond", std::round(report.RequestsPerSecond() * 10) / 10);
    number(root.get(), "seconds", std::round(report.seconds * 1000) / 1000);
    // The printed text is a buffer of its own, apart from the tree, and must go back through
    // cJSON_free.
    const std::unique_ptr<char, decltype(&cJSON_free)> printed(cJSON_PrintUnformatted(root.get()), cJSON_free);
    return std::string(printed.get()) + "\n";
}

// The counts come from progress but the p99 from recent, so the caller decides which span of time
// it covers, for example with LatencySnapshot::Since.
std::string FormatFleetProgress(const FleetProgress& progress, int devices, const LatencySnapshot& recent) {
    const FleetCounts& c = progress.counts;
    return Format("up %llu/%d, %llu requests, %llu answers, %llu missing, %llu wrong, p99 %.3f ms", Count(c.up),
                  devices, Count(c.requests), Count(c.answers), Count(c.missing), Count(c.wrong),
                  Milliseconds(recent.Percentile(0.99)));
}

}  // namespace jrv
