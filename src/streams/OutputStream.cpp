/*
 * Builds the larger writes on put and writeBytes, so a stream that defines only put gets strings,
 * ranges and big-endian numbers as well.
 */
#include "streams/OutputStream.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace vel {

int OutputStream::writeString(const char* s) {
    return writeBytes(s, static_cast<unsigned>(std::strlen(s)));
}

int OutputStream::writeBytes(const char* buffer, unsigned n) {
    // The answer is an int: a count above INT_MAX would wrap, so refuse it.
    if (n > static_cast<unsigned>(INT_MAX)) return -1;
    for (unsigned i = 0; i < n; ++i) {
        // If the third of five bytes fails, i is 2 and the answer is 1, which cannot equal n.
        if (put(static_cast<unsigned char>(buffer[i])) == -1) return static_cast<int>(i) - 1;
    }
    return static_cast<int>(n);
}

bool OutputStream::writeParts(std::span<const std::span<const uint8_t>> parts) {
    for (std::span<const uint8_t> part : parts) {
        // In pieces that an int counts.
        while (!part.empty()) {
            // A part of 3000000000 bytes goes out as 2147483647 and then 852516353.
            const auto n = static_cast<unsigned>(std::min<std::size_t>(part.size(), INT_MAX));
            if (writeBytes(reinterpret_cast<const char*>(part.data()), n) != static_cast<int>(n)) return false;
            part = part.subspan(n);
        }
    }
    return true;
}

bool OutputStream::writeU16(unsigned v) {
    return put((v >> 8) & 0xFF) != -1 && put(v & 0xFF) != -1;
}

bool OutputStream::writeU32(unsigned v) {
    // Stops at the first failure, leaving the higher bytes already written.
    return put((v >> 24) & 0xFF) != -1 && put((v >> 16) & 0xFF) != -1 &&
           put((v >> 8) & 0xFF) != -1 && put(v & 0xFF) != -1;
}

}  // namespace vel
