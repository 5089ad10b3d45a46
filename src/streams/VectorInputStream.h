#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "streams/InputStream.h"

namespace vel {

// Reads a byte vector it borrows; the vector must outlive the stream.
class VectorInputStream : public InputStream {
public:
    explicit VectorInputStream(const std::vector<uint8_t>& bytes) : bytes(bytes) {}

    int get() override;
    int unget(int b) override;
    void rewind() override { position = 0; }
    bool eof() override { return position >= bytes.size(); }

private:
    const std::vector<uint8_t>& bytes;  // borrowed
    std::size_t position = 0;
};

}  // namespace vel
