// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The exposition as a Prometheus parser that is not ours reads it, and the
// endpoint as a scraper meets it: answers, refusals, and a scraper that
// never finishes its request.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>

#include "loopback.h"
#include "metrics/metrics_endpoint.h"
#include "metrics/metrics_registry.h"

namespace jrv::test {
namespace {

// The three callbacks run when the registry renders, not when they are added, so the counter shows
// what `pings` holds at that moment. It is captured by reference: the atomic has to outlive the
// registry, which is why the tests declare it first.
CMetricsRegistry Sample(std::atomic<uint64_t>& pings) {
    CMetricsRegistry registry;
    registry.AddCounter("jrv_packets_total", "Packets received, by message type",
                        [&pings](std::vector<MetricSample>& samples) {
                            samples.push_back({MetricLabel("type", "ping"), static_cast<double>(pings.load())});
                            // A quote, a backslash and a newline in one label value: each must be
                            // escaped in the text, or the parser would end the value or the line
                            // too early.
                            samples.push_back({MetricLabel("type", "save \"data\"\\\n"), 3});
                        });
    // The newline in the help text must be escaped too, else the rest would stand as a line of its
    // own that is no sample.
    registry.AddGauge("jrv_devices", "Devices connected now\nand counted", [](std::vector<MetricSample>& samples) {
        samples.push_back({{}, 12});
    });
    registry.AddHistogram("jrv_round_trip_seconds", "Round trips", [] {
        // Bucket counts are cumulative: 4 up to 0.001, 9 up to 0.0025, 10 in all. One observation
        // lies above the last bound and shows just in the `+Inf` bucket and the count.
        return HistogramSample{{{0.001, 4}, {0.0025, 9}}, 10, 0.0123};
    });
    return registry;
}

// Each sample as Debian's prometheus_client reads it: "name{labels} value".
std::string ParsedByPrometheusClient(const std::string& text) {
    // A writable array, since `mkstemp` puts the chosen name in place of the X's.
    char path[] = "/tmp/jrv_metricsXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "no temporary file";
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "not written";
    close(fd);
    // Labels are sorted so that the output has one fixed order, and `repr` keeps quotes,
    // backslashes and newlines visible on a single line.
    const std::string script =
        "import sys\n"
        "from prometheus_client.parser import text_string_to_metric_families as families\n"
        "for family in families(open(sys.argv[1]).read()):\n"
        "    for s in family.samples:\n"
        "        labels = ','.join(k + '=' + repr(v) for k, v in sorted(s.labels.items()))\n"
        "        print(family.type, s.name + '{' + labels + '}', repr(float(s.value)))\n";
    // The shell expands the variable inside double quotes without parsing the script's own quotes,
    // so the script needs no escaping. With `2>&1` a Python traceback lands in the returned text
    // and shows up in the failed comparison.
    const std::string command = "/usr/bin/python3 -c \"$JRV_SCRIPT\" " + std::string(path) + " 2>&1";
    // Set before `popen`, because the child inherits the environment as it is at that time.
    setenv("JRV_SCRIPT", script.c_str(), 1);
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        size_t n = 0;
        while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
        pclose(pipe);
    }
    // After `pclose`, which waits for Python to end: the script opens the file by its path.
    unlink(path);
    return out;
}

TEST(MetricsRegistry, TheExpositionIsReadAsWrittenByPrometheusOwnParser) {
    // This is 2^53 - 1; the sample passes through a double, and must still come out with all its
    // digits and no exponent.
    std::atomic<uint64_t> pings{9007199254740991};  // the largest exact count
    const CMetricsRegistry registry = Sample(pings);
    const std::string text = registry.Render();
    EXPECT_EQ(text.substr(0, text.find("jrv_packets_total{")),
              "# HELP jrv_packets_total Packets received, by message type\n# TYPE jrv_packets_total counter\n");
    EXPECT_NE(text.find("jrv_packets_total{type=\"ping\"} 9007199254740991\n"), std::string::npos) << text;
    // Python's `repr` doubles the backslash and writes the newline as `\n`, and the C++ literal
    // escapes both again.
    EXPECT_EQ(ParsedByPrometheusClient(text),
              "counter jrv_packets_total{type='ping'} 9007199254740991.0\n"
              "counter jrv_packets_total{type='save \"data\"\\\\\\n'} 3.0\n"
              "gauge jrv_devices{} 12.0\n"
              "histogram jrv_round_trip_seconds_bucket{le='0.001'} 4.0\n"
              "histogram jrv_round_trip_seconds_bucket{le='0.0025'} 9.0\n"
              "histogram jrv_round_trip_seconds_bucket{le='+Inf'} 10.0\n"
              "histogram jrv_round_trip_seconds_sum{} 0.0123\n"
              "histogram jrv_round_trip_seconds_count{} 10.0\n");
}

// One request on a fresh connection; everything the endpoint sent back.
std::string Scrape(int port, const std::string& request) {
    // Reads until the peer closes, so the result is the whole answer and the endpoint has to close
    // after each one. A connection that fails gives "refused", distinct from the empty string of
    // one closed without an answer.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (!ConnectLoopback(fd, port)) {
        close(fd);
        return "refused";
    }
    // Without MSG_NOSIGNAL, a send to a connection already closed would raise SIGPIPE and end the
    // test program.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char chunk[4096];
    ssize_t n = 0;
    while ((n = recv(fd, chunk, sizeof chunk, 0)) > 0) answer.append(chunk, static_cast<size_t>(n));
    close(fd);
    return answer;
}

TEST(MetricsEndpoint, AnswersGetMetricsAndRefusesTheRest) {
    std::atomic<uint64_t> pings{1};
    const CMetricsRegistry registry = Sample(pings);
    CMetricsEndpoint endpoint(registry);
    std::string error;
    // Port 0 lets the kernel pick a free port, which `Port()` then tells; a fixed one could be
    // taken.
    ASSERT_TRUE(endpoint.Start("127.0.0.1:0", error)) << error;
    ASSERT_GT(endpoint.Port(), 0);

    // Changed after the start, so an endpoint that had rendered its text beforehand would still
    // answer with 1.
    pings = 41;
    const std::string body = registry.Render();
    const std::string ok = Scrape(endpoint.Port(), "GET /metrics HTTP/1.1\r\nHost: x\r\nAccept: */*\r\n\r\n");
    EXPECT_EQ(ok, "HTTP/1.1 200 OK\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    EXPECT_NE(ok.find("{type=\"ping\"} 41\n"), std::string::npos);  // read at the scrape
    EXPECT_TRUE(Scrape(endpoint.Port(), "GET /other HTTP/1.0\r\n\r\n").starts_with("HTTP/1.1 404 Not Found\r\n"));
    EXPECT_TRUE(Scrape(endpoint.Port(), "POST /metrics HTTP/1.0\r\n\r\n").starts_with("HTTP/1.1 405 "));
    // No line end and no blank line, so length alone can end this request.
    EXPECT_EQ(Scrape(endpoint.Port(), std::string(MAX_METRICS_REQUEST + 10, 'G')), "");  // too long: closed
}

TEST(MetricsEndpoint, AScraperThatNeverEndsItsRequestIsCutOffAndTheNextAnswered) {
    std::atomic<uint64_t> pings{1};
    const CMetricsRegistry registry = Sample(pings);
    CMetricsEndpoint endpoint(registry);
    std::string error;
    ASSERT_TRUE(endpoint.Start("127.0.0.1:0", error)) << error;
    const int stalled = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_TRUE(ConnectLoopback(stalled, endpoint.Port()));
    // These 12 bytes lack the blank line that ends a request, so the endpoint is left waiting for
    // more.
    send(stalled, "GET /metrics", 12, MSG_NOSIGNAL);
    // Behind it, a real scrape waits at most the limit, then is answered.
    EXPECT_TRUE(Scrape(endpoint.Port(), "GET /metrics HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 200 OK\r\n"));
    char byte = 0;
    // 0 is an orderly close; a byte of an answer would give 1, an error -1.
    EXPECT_EQ(recv(stalled, &byte, 1, 0), 0);  // closed, nothing sent
    close(stalled);

    // A stop while a scraper holds the endpoint ends at once.
    const int holding = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_TRUE(ConnectLoopback(holding, endpoint.Port()));
    endpoint.Stop();
    close(holding);
}

TEST(MetricsEndpoint, AddressesThatAreNoneAreRefused) {
    std::atomic<uint64_t> pings{1};
    const CMetricsRegistry registry = Sample(pings);
    // In order: no colon, no port, an empty port, one above 65535, IPv6 without brackets, a
    // bracket left open, and a letter after the digits.
    for (const char* address : {"9100", "127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", "::1:9100", "[::1:9100",
                                "127.0.0.1:9x"}) {
        // A new endpoint and an empty error for each address, so that no message left by the one
        // before can satisfy the check.
        CMetricsEndpoint endpoint(registry);
        std::string error;
        EXPECT_FALSE(endpoint.Start(address, error)) << address;
        EXPECT_FALSE(error.empty()) << address;
    }
    CMetricsEndpoint any(registry);
    std::string error;
    EXPECT_TRUE(any.Start(":0", error)) << error;  // every address
}

}  // namespace
}  // namespace jrv::test
