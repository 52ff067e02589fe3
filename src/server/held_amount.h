// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// What a whole large packet holds while it is handled, until its entries are
// written: memory (the packet, its entries, a hook's listing), and the text
// its entries have yet to put through the log, which every entry behind them
// waits for.
#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

namespace jrv {

struct HeldAmount {
    size_t bytes = 0;
    size_t text = 0;

    HeldAmount& operator+=(const HeldAmount& more) {
        bytes += more.bytes;
        text += more.text;
        return *this;
    }
    bool IsEmpty() const { return bytes == 0 && text == 0; }
};

// The counters of those, all packets together.
struct HeldCounters {
    std::atomic<size_t> bytes{0};
    std::atomic<size_t> text{0};

    void Give(const HeldAmount& amount) {
        bytes -= amount.bytes;
        text -= amount.text;
    }
};

// What a packet holds while it is away; given back if the packet goes without being taken back (a stop).
class HeldShare {
public:
    HeldShare() = default;
    HeldShare(const HeldShare&) = delete;
    HeldShare& operator=(const HeldShare&) = delete;
    ~HeldShare() {
        if (counters_ != nullptr) counters_->Give(amount_);
    }
    void Hold(HeldCounters& counters, HeldAmount amount) {
        counters_ = &counters;
        amount_ = amount;
    }
    HeldAmount Take() {
        counters_ = nullptr;
        return std::exchange(amount_, {});
    }

private:
    HeldCounters* counters_ = nullptr;
    HeldAmount amount_;
};

}  // namespace jrv
