#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vel {

// Abstract byte sink. Besides bytes it carries a category byte that document
// output streams turn into the record category of the bytes that follow.
class OutputStream {
public:
    explicit OutputStream(int category = 0) : categoryByte(static_cast<uint8_t>(category)) {}
    virtual ~OutputStream() = default;
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // Every write answers whether it was done; a failure must reach the
    // caller's caller, so none of them may be dropped.
    // The byte written, or -1 on failure.
    [[nodiscard]] virtual int put(int b) = 0;
    [[nodiscard]] virtual int writeString(const char* s);
    // Answers n when all bytes were written; otherwise the index of the
    // failing byte minus 1 (so -1 when the first byte fails), not a count.
    [[nodiscard]] virtual int writeBytes(const char* buffer, unsigned n);
    // Byte ranges in order, as writeBytes on each would write them; a stream
    // that can hand many to the system in one call (a file) does. True when
    // every byte was written.
    [[nodiscard]] virtual bool writeParts(std::span<const std::span<const uint8_t>> parts);
    // 0, or -1 on failure.
    [[nodiscard]] virtual int flush() = 0;
    [[nodiscard]] virtual bool close() { return true; }
    // False when the bytes that follow cannot go to category b.
    [[nodiscard]] virtual bool setCategory(int b) {
        categoryByte = static_cast<uint8_t>(b);
        return true;
    }
    // Big-endian.
    [[nodiscard]] virtual bool writeU16(unsigned v);
    [[nodiscard]] virtual bool writeU32(unsigned v);

    int category() const { return categoryByte; }

private:
    uint8_t categoryByte;
};

}  // namespace vel
