/*
 * Walks a borrowed span with one index; stepping back leaves the bytes unchanged.
 */
#include "streams/VectorInputStream.h"

namespace vel {

int VectorInputStream::get() {
    if (position >= bytes.size()) return -1;
    return bytes[position++];
}

int VectorInputStream::unget(int b) {
    if (position == 0) return -1;
    --position;
    return b;
}

}  // namespace vel
