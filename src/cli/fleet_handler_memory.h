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
        if (!inUse_ && size <= sizeof storage_) {
            inUse_ = true;
            return storage_;
        }
        return ::operator new(size);  // a second operation at once, or a larger one
    }
    void Deallocate(void* pointer) {
        if (pointer == storage_) inUse_ = false;
        else ::operator delete(pointer);
    }

private:
    alignas(std::max_align_t) unsigned char storage_[320];
    bool inUse_ = false;
};

template <typename T>
class CHandlerAllocator {
public:
    using value_type = T;
    explicit CHandlerAllocator(CHandlerMemory& memory) : memory_(&memory) {}
    template <typename U>
    CHandlerAllocator(const CHandlerAllocator<U>& other) : memory_(other.Memory()) {}

    T* allocate(size_t count) { return static_cast<T*>(memory_->Allocate(sizeof(T) * count)); }
    void deallocate(T* pointer, size_t) { memory_->Deallocate(pointer); }
    CHandlerMemory* Memory() const { return memory_; }
    template <typename U>
    bool operator==(const CHandlerAllocator<U>& other) const { return memory_ == other.Memory(); }

private:
    CHandlerMemory* memory_;
};

}  // namespace jrv
