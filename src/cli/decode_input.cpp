/*
 * Brings the text to be decoded into memory. Read first tries ReadFile, which takes a regular file
 * into one buffer sized from fstat and the current offset; -1 from it sends Read on to
 * ReadWholeInput, while 1 and 0 are final. Text shows the file buffer whenever one is held, so a
 * failed file read has to drop it. PopulatePages serves both that buffer and the packet that
 * ReservePacket prepares.
 */
#include "cli/decode_input.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/input_text.h"

namespace jrv {
namespace {

// Makes the pages of [at, at + size) in one call rather than one fault each.
// Only a hint: an older kernel refuses it, and the pages come as before.
void PopulatePages(const void* at, size_t size) {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // madvise needs a page-aligned start, so the address is rounded down: with 4096-byte pages,
    // 0x5010 becomes 0x5000. Populating leaves the contents of a shared first page as they are.
    const auto start = reinterpret_cast<uintptr_t>(at) / page * page;
    const auto end = reinterpret_cast<uintptr_t>(at) + size;
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)at;
    (void)size;
#endif
}

}  // namespace

bool CDecodeInput::Read(size_t limit, std::string& error) {
    // A 0 must not fall through to ReadWholeInput: part of the file may already be consumed, and
    // only the rest would be read.
    const int read = ReadFile(limit, error);
    if (read >= 0) return read == 1;
    return ReadWholeInput(STANDARD_INPUT_NAME, limit, read_, error);
}

int CDecodeInput::ReadFile(size_t limit, std::string& error) {
    struct stat status {};
    if (fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode) || static_cast<size_t>(status.st_size) > limit)
        return -1;
    const off_t position = lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (position < 0 || position >= status.st_size) return -1;  // nothing to read at once: read as ever
    // Counts from the offset on: a 100-byte file at offset 40 gives 60.
    fileSize_ = static_cast<size_t>(status.st_size - position);
    file_ = std::make_unique_for_overwrite<char[]>(fileSize_);
    PopulatePages(file_.get(), fileSize_);
    if (ReadFileBytes(STDIN_FILENO, {file_.get(), fileSize_}, error)) return 1;
    file_.reset();
    fileSize_ = 0;
    return 0;
}

bool ReadFileBytes(int fd, std::span<char> into, std::string& error) {
    size_t at = 0;
    while (at < into.size()) {
        const ssize_t got = read(fd, into.data() + at, into.size() - at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "standard input: " + std::string(std::strerror(errno));
            return false;
        }
        if (got == 0) {
            error = "standard input shrank while it was read (" + std::to_string(at) + " of " +
                    std::to_string(into.size()) + " bytes)";
            return false;
        }
        at += static_cast<size_t>(got);
    }
    return true;
}

void ReservePacket(std::vector<uint8_t>& packet, size_t size) {
    packet.reserve(size);
    // Uses capacity, since reserve may allocate more than size; the packet's own size stays
    // unchanged.
    PopulatePages(packet.data(), packet.capacity());
}

}  // namespace jrv
