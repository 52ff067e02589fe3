// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A receive buffer whose packets another thread may hold on to: the window
// carries a receive's packets to its UI thread without copying them, and the
// stream reuses a block only once nobody holds it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace jrv {

class CReceiveBlock {
public:
    explicit CReceiveBlock(size_t size) : bytes_(std::make_unique_for_overwrite<uint8_t[]>(size)), size_(size) {}

    uint8_t* Data() { return bytes_.get(); }
    const uint8_t* Data() const { return bytes_.get(); }
    size_t Size() const { return size_; }
    // Acquire: whatever a holder did with the bytes is over before they are written again.
    bool IsHeld() const { return holders_.load(std::memory_order_acquire) != 0; }

private:
    friend class CBlockHold;
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_;
    std::atomic<int> holders_{0};
};

// Keeps a block's bytes as they are while it lives (and the block itself,
// should the stream go first).
class CBlockHold {
public:
    CBlockHold() = default;
    explicit CBlockHold(std::shared_ptr<CReceiveBlock> block) : block_(std::move(block)) { Take(); }
    CBlockHold(const CBlockHold& other) : block_(other.block_) { Take(); }
    CBlockHold(CBlockHold&& other) noexcept = default;
    CBlockHold& operator=(CBlockHold other) noexcept {
        std::swap(block_, other.block_);
        return *this;
    }
    ~CBlockHold() {
        if (block_) block_->holders_.fetch_sub(1, std::memory_order_release);
    }

    explicit operator bool() const { return block_ != nullptr; }

private:
    void Take() {
        if (block_) block_->holders_.fetch_add(1, std::memory_order_relaxed);
    }
    std::shared_ptr<CReceiveBlock> block_;
};

}  // namespace jrv
