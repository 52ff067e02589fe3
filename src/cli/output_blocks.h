// Standard output in large blocks: small pieces are gathered, large ones go
// straight to the descriptor, so a long listing costs few writes and no copy
// of its bulk. Into a pipe, a full block is handed over by reference, not
// copied (the reader copies it once, as it does from any pipe).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace jrv {

class COutputBlocks {
public:
    explicit COutputBlocks(int fd, size_t blockSize = size_t{1} << 20);
    ~COutputBlocks();  // flushes
    COutputBlocks(const COutputBlocks&) = delete;
    COutputBlocks& operator=(const COutputBlocks&) = delete;

    void Write(std::string_view piece);
    // The hex text of bytes (as AppendHexText makes it), rendered into the
    // blocks themselves: a listing's bulk is written without a copy of it.
    void WriteHexText(std::span<const uint8_t> bytes);
    void Flush();
    // A write failed (a closed pipe, a full disk); later writes are dropped.
    bool Failed() const { return failed_; }
    // Flushes and gives the exit status to end with, as standard output's own
    // end does: 0 when the reader went away, 1 with a message for any other
    // write error, exitCode otherwise.
    int FinishStatus(int exitCode);

private:
    struct Unmap {
        size_t size;
        void operator()(char* memory) const;
    };
    using Block = std::unique_ptr<char[], Unmap>;

    char* Room();  // the block, made when there is none
    bool SpliceBlock();
    void WriteThrough(std::string_view bytes);

    const int fd_;
    const size_t blockSize_;
    bool splicing_ = false;  // fd_ is a pipe that takes pages by reference
    Block block_;            // blockSize_ and the slack of the hex text's last store
    size_t used_ = 0;
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace jrv
