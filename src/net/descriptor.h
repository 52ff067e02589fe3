// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// CDescriptor: one open descriptor of the system, closed with its owner.
#pragma once

#include <utility>

namespace jrv {

constexpr int NO_DESCRIPTOR = -1;

class CDescriptor {
public:
    CDescriptor() = default;
    explicit CDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~CDescriptor() { Close(); }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    CDescriptor(CDescriptor&& other) noexcept : descriptor_(other.Release()) {}
    CDescriptor& operator=(CDescriptor&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    int Get() const { return descriptor_; }
    bool IsOpen() const { return descriptor_ >= 0; }
    // Gives the descriptor up without closing it.
    int Release() { return std::exchange(descriptor_, NO_DESCRIPTOR); }
    void Reset(int descriptor = NO_DESCRIPTOR);
    void Close() { Reset(); }

private:
    int descriptor_ = NO_DESCRIPTOR;
};

}  // namespace jrv
