#pragma once

namespace vel {

// Abstract byte source. get answers 0..255 or -1 at the end; nextBlock hands
// out whole blocks of the stream's own storage without copying.
class InputStream {
public:
    virtual ~InputStream() = default;
    InputStream() = default;
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    virtual int get() = 0;
    virtual int unget(int b) = 0;
    virtual int peek();
    // Stores the first byte of the next block and its length; answers the
    // length, 0 when there is no further block. The block is read-only and
    // stays valid until the next call on this stream.
    virtual int nextBlock(const char** data, int* length);
    // Up to n bytes; answers the count stored (never negative).
    virtual int read(char* buffer, int n);
    // Size in bytes, -1 when the stream cannot seek.
    virtual int size();
    virtual int tell();
    // origin 0 is the start, 2 the end; 0 means success.
    virtual int seek(int offset, int origin);
    virtual void rewind() = 0;
    virtual bool eof();
};

}  // namespace vel
