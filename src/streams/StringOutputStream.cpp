#include "streams/StringOutputStream.h"

#include <cstring>

namespace vel {

int StringOutputStream::writeString(const char* s) {
    std::size_t n = std::strlen(s);
    collected.append(s, n);
    return static_cast<int>(n);
}

}  // namespace vel
