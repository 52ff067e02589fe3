#include "streams/mapped_input.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "streams/input_text.h"

namespace jrv {

CMappedInput::~CMappedInput() {
    if (mapped_ != nullptr) munmap(const_cast<char*>(mapped_), mappedSize_);
}

bool CMappedInput::Read(size_t limit, std::string& error) {
    if (Map(STDIN_FILENO, limit)) return true;
    return ReadWholeInput(STANDARD_INPUT_NAME, limit, read_, error);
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
