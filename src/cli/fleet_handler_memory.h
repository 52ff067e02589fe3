// Room for one pending Asio operation of a fleet device: its read, write and
// timer chains each reuse their own block, so a request allocates nothing (the
// per-thread cache of Asio holds only two blocks, far fewer than the devices'
// operations under way).
#pragma once

#include <cstddef>
#include <new>

namespace jrv {

class CHandlerMemory {
public:
    CHandlerMemory() = default;
    CHandlerMemory(const CHandlerMemory&) = delete;
    CHandlerMemory& operator=(const CHandlerMemory&) = delete;

    void* Allocate(size_t size) {
        if (!m_inUse && size <= sizeof m_storage) {
            m_inUse = true;
            return m_storage;
        }
        return ::operator new(size);  // a second operation at once, or a larger one
    }
    void Deallocate(void* pointer) {
        if (pointer == m_storage) m_inUse = false;
        else ::operator delete(pointer);
    }

private:
    alignas(std::max_align_t) unsigned char m_storage[320];
    bool m_inUse = false;
};

template <typename T>
class CHandlerAllocator {
public:
    using value_type = T;
    explicit CHandlerAllocator(CHandlerMemory& memory) : m_memory(&memory) {}
    template <typename U>
    CHandlerAllocator(const CHandlerAllocator<U>& other) : m_memory(other.Memory()) {}

    T* allocate(size_t count) { return static_cast<T*>(m_memory->Allocate(sizeof(T) * count)); }
    void deallocate(T* pointer, size_t) { m_memory->Deallocate(pointer); }
    CHandlerMemory* Memory() const { return m_memory; }
    template <typename U>
    bool operator==(const CHandlerAllocator<U>& other) const { return m_memory == other.Memory(); }

private:
    CHandlerMemory* m_memory;
};

}  // namespace jrv
