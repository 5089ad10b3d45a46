#pragma once

#include <cstdint>

#include "streams/InputStream.h"

namespace vel {

// Big-endian numbers read byte by byte. A number cut by the end of input
// answers false and leaves v as it was.
inline bool readBigEndian16(InputStream& in, uint16_t& v) {
    int hi = in.get();
    if (hi < 0) return false;
    int lo = in.get();
    if (lo < 0) return false;
    v = static_cast<uint16_t>((hi << 8) | lo);
    return true;
}

inline bool readBigEndian32(InputStream& in, uint32_t& v) {
    uint32_t r = 0;
    for (int i = 0; i < 4; ++i) {
        int b = in.get();
        if (b < 0) return false;
        r = (r << 8) | static_cast<uint32_t>(b);
    }
    v = r;
    return true;
}

}  // namespace vel
