// A device's requests waiting for their answers, oldest first: a ring that
// grows by doubling and never shrinks, so a steady run allocates nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace jrv {

enum class FleetRequestKind : uint8_t { PING, SAVE };

struct FleetRequest {
    FleetRequestKind kind;
    uint16_t number;  // save data only
    std::chrono::steady_clock::time_point sent;
};

class CFleetRequests {
public:
    bool Empty() const { return m_count == 0; }
    size_t Size() const { return m_count; }
    // 0 is the oldest.
    const FleetRequest& At(size_t index) const { return m_slots[(m_first + index) & (m_slots.size() - 1)]; }
    const FleetRequest& Front() const { return At(0); }

    void Push(const FleetRequest& request) {
        if (m_count == m_slots.size()) Grow();
        m_slots[(m_first + m_count) & (m_slots.size() - 1)] = request;
        ++m_count;
    }
    // Drops the oldest `count` requests.
    void PopFront(size_t count = 1) {
        m_first = (m_first + count) & (m_slots.size() - 1);
        m_count -= count;
    }
    void Clear() { m_first = m_count = 0; }

private:
    void Grow() {
        std::vector<FleetRequest> larger(m_slots.empty() ? 4 : 2 * m_slots.size());
        for (size_t i = 0; i < m_count; ++i) larger[i] = At(i);
        m_slots.swap(larger);
        m_first = 0;
    }

    std::vector<FleetRequest> m_slots;  // a power of two long
    size_t m_first = 0;
    size_t m_count = 0;
};

}  // namespace jrv
