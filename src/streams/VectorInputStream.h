#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "streams/InputStream.h"

namespace vel {

// Reads bytes it borrows; they must outlive the stream.
class VectorInputStream : public InputStream {
public:
    explicit VectorInputStream(std::span<const uint8_t> bytes) : bytes(bytes) {}

    int get() override;
    int unget(int b) override;
    void rewind() override { position = 0; }
    bool eof() override { return position >= bytes.size(); }

private:
    std::span<const uint8_t> bytes;  // borrowed
    std::size_t position = 0;
};

}  // namespace vel
