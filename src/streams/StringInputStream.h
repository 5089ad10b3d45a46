#pragma once

#include "streams/InputStream.h"

namespace vel {

// Reads a NUL-terminated string it borrows. nextBlock hands out the rest of
// the string itself, and InputStreamBuffer::putBack writes into that block, so
// the string must be writable memory that outlives the stream. A null string
// behaves as "".
class StringInputStream : public InputStream {
public:
    explicit StringInputStream(char* text) : start(text), cursor(text) {}

    int get() override;
    int unget(int b) override;
    int nextBlock(const char** data, int* length) override;
    void rewind() override { cursor = start; }
    bool eof() override;

private:
    char* start;   // borrowed
    char* cursor;
};

}  // namespace vel
