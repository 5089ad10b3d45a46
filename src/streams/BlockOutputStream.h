#pragma once

#include <cstddef>
#include <vector>

#include "streams/OutputStream.h"

namespace vel {

// Gathers many small writes into large blocks for the stream beneath (a
// file). A failed block write is reported by the call that triggers it, and
// by flush at the latest. Bytes still held are only written by flush.
class BlockOutputStream : public OutputStream {
public:
    static constexpr std::size_t kBlockSize = 1 << 16;

    // target is borrowed and must outlive this stream.
    explicit BlockOutputStream(OutputStream& target);

    [[nodiscard]] int put(int b) override;
    [[nodiscard]] int writeString(const char* s) override;
    // A write of a whole block or more goes straight to the target.
    [[nodiscard]] int writeBytes(const char* buffer, unsigned n) override;
    // Writes the bytes held, then flushes the target.
    [[nodiscard]] int flush() override;

private:
    [[nodiscard]] bool drain();

    OutputStream& target;  // borrowed
    std::vector<char> block;
};

}  // namespace vel
