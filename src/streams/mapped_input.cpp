// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "streams/mapped_input.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "streams/input_text.h"

namespace jrv {
namespace {

// The mapping the bus error handler stands in for; one at a time.
std::atomic<uintptr_t> shrinkStart{0};
std::atomic<uintptr_t> shrinkEnd{0};
std::atomic<bool> shrank{false};
std::atomic<uintptr_t> pageSize{4096};
static_assert(std::atomic<uintptr_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
struct sigaction previousBusHandler {};

// A page of the mapping that the file no longer holds: zero pages in place of
// it and the rest of the mapping, and the read retried. A fault anywhere else
// is left to the default action.
void OnBusError(int number, siginfo_t* info, void*) {
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    const uintptr_t start = shrinkStart.load(), end = shrinkEnd.load();
    if (at >= start && at < end) {
        const uintptr_t page = pageSize.load();
        const uintptr_t from = at / page * page;
        void* zeros =
            mmap(reinterpret_cast<void*>(from), end - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros != MAP_FAILED) {
            shrank.store(true);
            return;
        }
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(number, &fallback, nullptr);
}

void WatchForShrinking(const char* mapping, size_t length) {
    shrank.store(false);
    pageSize.store(static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)));
    shrinkStart.store(reinterpret_cast<uintptr_t>(mapping));
    shrinkEnd.store(reinterpret_cast<uintptr_t>(mapping) + length);
    struct sigaction handler {};
    handler.sa_sigaction = OnBusError;
    handler.sa_flags = SA_SIGINFO;
    sigemptyset(&handler.sa_mask);
    sigaction(SIGBUS, &handler, &previousBusHandler);
}

void StopWatching() {
    sigaction(SIGBUS, &previousBusHandler, nullptr);
    shrinkStart.store(0);
    shrinkEnd.store(0);
}

}  // namespace

CMappedInput::~CMappedInput() {
    if (mapped_ == nullptr) return;
    StopWatching();
    munmap(const_cast<char*>(mapped_), mappedSize_);
}

bool CMappedInput::Read(size_t limit, std::string& error) {
    if (Map(STDIN_FILENO, limit)) return true;
    return ReadWholeInput(STANDARD_INPUT_NAME, limit, read_, error);
}

bool CMappedInput::Whole(std::string& error) const {
    if (mapped_ == nullptr) return true;
    struct stat status {};
    if (!shrank.load() && fstat(STDIN_FILENO, &status) == 0 && status.st_size >= fileSize_) return true;
    error = "standard input shrank while it was read";
    return false;
}

// Maps a regular file from its read position to its end; false for anything
// that is not one, or too long (ReadWholeInput says why).
bool CMappedInput::Map(int fd, size_t limit) {
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || static_cast<size_t>(status.st_size) > limit) return false;
    const off_t position = lseek(fd, 0, SEEK_CUR);
    if (position < 0 || position >= status.st_size) return false;  // nothing to map: read as ever
    const auto page = static_cast<off_t>(sysconf(_SC_PAGESIZE));
    const off_t start = position / page * page;
    const size_t length = static_cast<size_t>(status.st_size - start);
    // Populated at once: one call instead of a fault per few pages.
    void* mapping = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, start);
    if (mapping == MAP_FAILED) return false;
    mapped_ = static_cast<const char*>(mapping);
    mappedSize_ = length;
    skip_ = static_cast<size_t>(position - start);
    size_ = length - skip_;
    fileSize_ = status.st_size;
    WatchForShrinking(mapped_, mappedSize_);
    lseek(fd, status.st_size, SEEK_SET);
    return true;
}

void ReservePacket(std::vector<uint8_t>& packet, size_t size) {
    packet.reserve(size);
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(packet.data()) / page * page;
    const auto end = reinterpret_cast<uintptr_t>(packet.data()) + packet.capacity();
    // Only a hint: an older kernel refuses it, and the pages come as before.
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#endif
}

}  // namespace jrv
