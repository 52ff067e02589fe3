// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "metrics/metrics_registry.h"

#include <charconv>
#include <cmath>

namespace jrv {
namespace {

// Whole numbers as whole numbers (counts stay exact), others in their shortest form.
void AppendNumber(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "+Inf" : "-Inf";
        return;
    }
    char text[32];
    const bool whole = std::floor(value) == value && std::fabs(value) < 9007199254740992.0;
    const auto result = whole ? std::to_chars(text, text + sizeof text, static_cast<int64_t>(value))
                              : std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

void AppendEscaped(std::string& out, std::string_view text, bool quotes) {
    for (const char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (quotes && c == '"') {
            out += "\\\"";
        } else {
            out += c;
        }
    }
}

void AppendSample(std::string& out, std::string_view name, std::string_view labels, double value) {
    out += name;
    if (!labels.empty()) {
        out += '{';
        out += labels;
        out += '}';
    }
    out += ' ';
    AppendNumber(out, value);
    out += '\n';
}

}  // namespace

std::string MetricLabel(std::string_view name, std::string_view value) {
    std::string label(name);
    label += "=\"";
    AppendEscaped(label, value, true);
    label += '"';
    return label;
}

void CMetricsRegistry::AddCounter(std::string name, std::string help, ReadSamples read) {
    families_.push_back({std::move(name), std::move(help), Kind::COUNTER, std::move(read), {}});
}

void CMetricsRegistry::AddGauge(std::string name, std::string help, ReadSamples read) {
    families_.push_back({std::move(name), std::move(help), Kind::GAUGE, std::move(read), {}});
}

void CMetricsRegistry::AddHistogram(std::string name, std::string help, ReadHistogram read) {
    families_.push_back({std::move(name), std::move(help), Kind::HISTOGRAM, {}, std::move(read)});
}

void CMetricsRegistry::OnScrape(std::function<void()> take) { onScrape_ = std::move(take); }

std::string CMetricsRegistry::Render() const {
    if (onScrape_) onScrape_();
    static constexpr std::string_view KIND_NAMES[] = {"counter", "gauge", "histogram"};
    std::string out;
    std::vector<MetricSample> samples;
    for (const Family& family : families_) {
        out += "# HELP ";
        out += family.name;
        out += ' ';
        AppendEscaped(out, family.help, false);
        out += "\n# TYPE ";
        out += family.name;
        out += ' ';
        out += KIND_NAMES[static_cast<int>(family.kind)];
        out += '\n';
        if (family.kind != Kind::HISTOGRAM) {
            samples.clear();
            family.samples(samples);
            for (const MetricSample& sample : samples) AppendSample(out, family.name, sample.labels, sample.value);
            continue;
        }
        const HistogramSample histogram = family.histogram();
        const std::string bucket = family.name + "_bucket";
        std::string label;
        for (const auto& [bound, count] : histogram.buckets) {
            label = "le=\"";
            AppendNumber(label, bound);
            label += '"';
            AppendSample(out, bucket, label, static_cast<double>(count));
        }
        AppendSample(out, bucket, "le=\"+Inf\"", static_cast<double>(histogram.count));
        AppendSample(out, family.name + "_sum", {}, histogram.sum);
        AppendSample(out, family.name + "_count", {}, static_cast<double>(histogram.count));
    }
    return out;
}

}  // namespace jrv
