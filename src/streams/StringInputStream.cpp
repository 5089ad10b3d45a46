#include "streams/StringInputStream.h"

#include <climits>

namespace vel {

int StringInputStream::get() {
    if (position == text.size()) return -1;
    return static_cast<unsigned char>(text[position++]);
}

int StringInputStream::unget(int /*b*/) {
    if (position == 0) return -1;
    --position;
    return static_cast<unsigned char>(text[position]);
}

// A block is at most INT_MAX bytes: longer text takes several calls.
int StringInputStream::nextBlock(const char** data, int* length) {
    std::size_t n = text.size() - position;
    if (n > static_cast<std::size_t>(INT_MAX)) n = INT_MAX;
    *data = text.data() + position;
    *length = static_cast<int>(n);
    position += n;
    return static_cast<int>(n);
}

}  // namespace vel
