#pragma once

#include <string>
#include <string_view>

#include "streams/InputStream.h"
#include "streams/InputStreamBuffer.h"

namespace vel {

// An input stream between a source stream and the InputStreamBuffer that a
// parser reads. It hands out the source's blocks unchanged, and can put any
// number of bytes in front of everything the buffer has not read yet, where
// the buffer's own push-back stops at kPushBackDepth bytes at a block start.
class PendingInputStream : public InputStream {
public:
    explicit PendingInputStream(InputStream& source) : source(source) {}

    int get() override { return source.get(); }
    int unget(int b) override { return source.unget(b); }
    // The queued bytes first (as one block), then the source's blocks.
    int nextBlock(const char** data, int* length) override;
    void rewind() override;
    bool eof() override { return queued.empty() && source.eof(); }

    // Makes `bytes` the next bytes `buffer` reads (buffer reads this stream):
    // what the buffer still holds is taken out and queued behind them.
    void prepend(InputStreamBuffer& buffer, std::string_view bytes);

private:
    InputStream& source;  // borrowed
    std::string queued;   // read before the source's next block
    std::string served;   // the queued block the buffer is reading
    bool holding = false; // answers "no block" while the buffer is emptied
};

// Gives `bytes` back to `buffer` so that they are read next, in order. Uses the
// buffer's push-back while it lasts and `pending` (when the buffer reads one)
// for the rest. False when a byte could not be given back.
[[nodiscard]] bool giveBack(InputStreamBuffer& buffer, PendingInputStream* pending,
                            std::string_view bytes);

}  // namespace vel
