// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Live figures in the Prometheus text exposition format (version 0.0.4), the
// format every cluster's scraper reads. A family's values are read when a
// scrape comes, from counters the program keeps anyway: nothing is added to
// the path of a packet.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jrv {

struct MetricSample {
    std::string labels;  // `type="ping"`, without braces (MetricLabel makes one); empty for none
    double value = 0;
};

// Cumulative counts below each upper bound, ascending; the count of every
// sample stands for +Inf.
struct HistogramSample {
    std::vector<std::pair<double, uint64_t>> buckets;
    uint64_t count = 0;
    double sum = 0;
};

// `name="value"` with the value escaped as the format wants.
std::string MetricLabel(std::string_view name, std::string_view value);

class CMetricsRegistry {
public:
    using ReadSamples = std::function<void(std::vector<MetricSample>&)>;
    using ReadHistogram = std::function<HistogramSample()>;

    // Families are added before the first scrape and never change after;
    // the read functions are called on the scraping thread, so they read what
    // other threads write through atomics or their own locks. Counter names
    // end in `_total`.
    void AddCounter(std::string name, std::string help, ReadSamples read);
    void AddGauge(std::string name, std::string help, ReadSamples read);
    void AddHistogram(std::string name, std::string help, ReadHistogram read);

    // Called once at the start of each scrape, before any family is read: a
    // snapshot taken there lets every family of one scrape agree.
    void OnScrape(std::function<void()> take);

    // The whole exposition: each family's HELP and TYPE lines, then its samples.
    std::string Render() const;

private:
    enum class Kind { COUNTER, GAUGE, HISTOGRAM };
    struct Family {
        std::string name;
        std::string help;
        Kind kind;
        ReadSamples samples;
        ReadHistogram histogram;
    };
    std::vector<Family> families_;
    std::function<void()> onScrape_;
};

}  // namespace jrv
