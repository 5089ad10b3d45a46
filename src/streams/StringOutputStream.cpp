/*
 * Appends whole strings and ranges to one string in memory; a range longer than INT_MAX is refused
 * before anything is stored.
 */
#include "streams/StringOutputStream.h"

#include <climits>
#include <cstring>

namespace vel {

int StringOutputStream::writeString(const char* s) {
    std::size_t n = std::strlen(s);
    collected.append(s, n);
    return static_cast<int>(n);
}

int StringOutputStream::writeBytes(const char* buffer, unsigned n) {
    if (n > static_cast<unsigned>(INT_MAX)) return -1;
    collected.append(buffer, n);
    return static_cast<int>(n);
}

}  // namespace vel
