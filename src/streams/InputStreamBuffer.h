#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "streams/InputStream.h"

namespace vel {

// The reader of every parser: pulls whole blocks from a source stream, serves
// them byte by byte and lets the parser step back. Stepping back over the start
// of a block uses a push-back stack of kPushBackDepth entries (last in, first out).
class InputStreamBuffer {
public:
    static constexpr int kPushBackDepth = 64;

    explicit InputStreamBuffer(InputStream& source);
    virtual ~InputStreamBuffer() = default;
    InputStreamBuffer(const InputStreamBuffer&) = delete;
    InputStreamBuffer& operator=(const InputStreamBuffer&) = delete;

    void reset();
    // Next byte 0..255, or -1 at the end.
    int get() {
        if (pushBackCount > 0) return pushBack[--pushBackCount];
        if (position == blockLength && refill() == 0) return -1;
        return static_cast<unsigned char>(block[position++]);
    }
    // The bytes of the current block not read yet, none while pushed-back
    // bytes wait: a caller may scan them in place and then skip what it took.
    std::string_view unread() const {
        if (pushBackCount > 0) return {};
        return {block + position, static_cast<std::size_t>(blockLength - position)};
    }
    // Takes the first n bytes of unread() as read.
    void skip(std::size_t n) { position += static_cast<int>(n); }
    // Steps back one byte; inside a block answers the block's own byte.
    int unget(int b);
    // Steps back one byte and makes b the next byte read (writes the block).
    int putBack(int b);
    // Length of the new block, 0 when the source has none.
    int refill();

    InputStream& sourceStream() { return *source; }

private:
    InputStream* source;  // borrowed
    const char* block = nullptr;
    int blockLength = 0;
    int position = 0;
    std::array<int, kPushBackDepth> pushBack{};
    int pushBackCount = 0;
};

}  // namespace vel
