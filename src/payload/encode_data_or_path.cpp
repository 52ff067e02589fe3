// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "payload/encode_data_or_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace jrv {
namespace {

// Turns a field into bytes: the content of the regular file it names, or else its own text in the
// wire encoding. LoadDataOrPath tries ReadDataFile first and falls back to the text only on
// NOT_A_FILE. FileDescriptor closes the file on each way out of the read.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

constexpr size_t CHUNK = 65536;

}  // namespace

DataFileRead ReadDataFile(std::string_view field, size_t limit, std::vector<uint8_t>& data) {
    using FileRead = DataFileRead;
    data.clear();
    // open would stop at a zero byte and so open a shorter path than the field holds.
    if (field.empty() || field.find('\0') != std::string_view::npos) return FileRead::NOT_A_FILE;
    const std::string path(field);
    // Non-blocking, so that naming a pipe or a terminal never waits for a writer;
    // it changes nothing for reads of a regular file.
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Get() < 0) return FileRead::NOT_A_FILE;
    struct stat status {};
    // Asked of the open descriptor, not the path, so the file checked is the file read.
    if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return FileRead::NOT_A_FILE;
    // The size is only a hint (files of /proc show 0); the reads decide.
    const auto size = static_cast<uint64_t>(std::max<off_t>(status.st_size, 0));
    if (size > limit) return FileRead::TOO_LONG;

    data.reserve(static_cast<size_t>(size));
    uint8_t chunk[CHUNK];
    for (;;) {
        const ssize_t got = read(file.Get(), chunk, CHUNK);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            data.clear();
            return FileRead::NOT_A_FILE;
        }
        if (got == 0) return FileRead::READ;
        // data never holds more than limit, so the subtraction cannot wrap. With limit 100 and 90
        // bytes held, 11 more are refused and 10 are taken.
        if (static_cast<size_t>(got) > limit - data.size()) {
            data.clear();
            return FileRead::TOO_LONG;
        }
        data.insert(data.end(), chunk, chunk + got);
    }
}

bool LoadDataOrPath(std::string_view field, size_t limit, WireEncoding encoding, std::vector<uint8_t>& data) {
    switch (ReadDataFile(field, limit, data)) {
        case DataFileRead::READ: return true;
        // A file that is too long fails here; its path is not sent as text instead.
        case DataFileRead::TOO_LONG: return false;
        case DataFileRead::NOT_A_FILE: break;
    }
    const std::string text = ToWireText(field, encoding);
    if (text.size() > limit) return false;
    data.assign(text.begin(), text.end());
    return true;
}

}  // namespace jrv
