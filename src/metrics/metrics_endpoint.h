// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The HTTP endpoint a Prometheus server scrapes: GET /metrics answered with
// the registry's exposition, on a thread of its own. One scrape at a time,
// each bounded in size and in time, so a slow or hostile scraper holds up at
// most other scrapers and never a device: the figures are read, not waited for.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

#include "metrics/metrics_registry.h"

namespace jrv {

// The most of a request that is read, and how long one scrape may take.
constexpr size_t MAX_METRICS_REQUEST = 8192;
constexpr int METRICS_SCRAPE_LIMIT_MS = 2000;

class CMetricsEndpoint {
public:
    explicit CMetricsEndpoint(const CMetricsRegistry& registry);
    ~CMetricsEndpoint();  // stops
    CMetricsEndpoint(const CMetricsEndpoint&) = delete;
    CMetricsEndpoint& operator=(const CMetricsEndpoint&) = delete;

    // Listens on "ADDR:PORT" (ADDR a name or a numeric address, `[::1]` for
    // IPv6, empty for every address; PORT 0: the system chooses) and starts
    // serving. False with error when the address is not one or cannot be bound.
    bool Start(std::string_view address, std::string& error);
    // The port bound; -1 before a successful Start.
    int Port() const { return port_; }
    // Ends the thread; a scrape under way is cut short.
    void Stop();

private:
    void Serve();
    void Answer(int client);

    const CMetricsRegistry& registry_;
    int listener_ = -1;
    int port_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<int> client_{-1};
    std::thread thread_;
};

// "ADDR:PORT" into its parts; false when it is not of that form.
bool SplitHostPort(std::string_view text, std::string& host, std::string& port);

}  // namespace jrv
