#pragma once

#include <cstdint>

namespace vel {

// Abstract byte sink. Besides bytes it carries a category byte that document
// output streams turn into the record category of the bytes that follow.
class OutputStream {
public:
    explicit OutputStream(int category = 0) : categoryByte(static_cast<uint8_t>(category)) {}
    virtual ~OutputStream() = default;
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // The byte written, or -1 on failure.
    virtual int put(int b) = 0;
    virtual int writeString(const char* s);
    // Answers n when all bytes were written; otherwise the index of the
    // failing byte minus 1 (so -1 when the first byte fails), not a count.
    virtual int writeBytes(const char* buffer, unsigned n);
    virtual int flush() = 0;
    virtual bool close() { return true; }
    virtual bool setCategory(int b) {
        categoryByte = static_cast<uint8_t>(b);
        return true;
    }
    // Big-endian.
    virtual bool writeU16(unsigned v);
    virtual bool writeU32(unsigned v);

    int category() const { return categoryByte; }

private:
    uint8_t categoryByte;
};

}  // namespace vel
