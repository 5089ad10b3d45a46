#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "streams/InputStream.h"

namespace vel {

// The reader of every parser: pulls whole blocks from a source stream and
// serves them byte by byte. A parser may step back over what it read (unget)
// and give bytes back (putBack, giveBack): given-back bytes wait in a
// last-in-first-out store of any size and are read before the rest of the
// block. The source's blocks are only read, never written.
class InputStreamBuffer {
public:
    explicit InputStreamBuffer(InputStream& source);
    virtual ~InputStreamBuffer() = default;
    InputStreamBuffer(const InputStreamBuffer&) = delete;
    InputStreamBuffer& operator=(const InputStreamBuffer&) = delete;

    // Forgets the block and everything given back.
    void reset();
    // Next byte 0..255, or -1 at the end.
    int get() {
        if (!givenBack.empty()) return takeGivenBack();
        if (position == blockLength && !advance()) return -1;
        return static_cast<unsigned char>(block[position++]);
    }
    // The bytes of the current block not read yet, none while given-back
    // bytes wait: a caller may scan them in place and then skip what it took.
    std::string_view unread() const {
        if (!givenBack.empty()) return {};
        return {block + position, static_cast<std::size_t>(blockLength - position)};
    }
    // Takes the first n bytes of unread() as read.
    void skip(std::size_t n) { position += static_cast<int>(n); }
    // Steps back over the last byte read, b. Where that byte is the block's
    // own, the block's byte is answered and read again; elsewhere b is given back.
    int unget(int b) {
        if (givenBack.empty() && position > stepBackStart) {
            return static_cast<unsigned char>(block[--position]);
        }
        return giveBackByte(b);
    }
    // Gives back one byte: b (0..255) is the next byte read; answers b.
    int putBack(int b) { return giveBackByte(b); }
    // Makes bytes the next bytes read, in order, before all not read yet.
    void giveBack(std::string_view bytes);
    // Length of the new block, 0 when the source has none.
    int refill();

    InputStream& sourceStream() { return *source; }

private:
    int takeGivenBack() {
        const int b = static_cast<unsigned char>(givenBack.back());
        givenBack.pop_back();
        return b;
    }
    // The end of the input (-1) is given back only where it was read: at the
    // end of the block with nothing else waiting; elsewhere it is refused.
    // Answers b, or -1.
    int giveBackByte(int b);
    // Moves past the end of the block; false at the end of the input.
    bool advance();

    InputStream* source;  // borrowed
    const char* block = nullptr;
    int blockLength = 0;
    int position = 0;
    // The block's bytes before this position are not the last ones read
    // (bytes were given back here), so unget does not step back over them.
    int stepBackStart = 0;
    std::string givenBack;  // the next byte read last
    int endsGivenBack = 0;  // ends of input given back, read after givenBack
};

}  // namespace vel
