#include "streams/StringInputStream.h"

#include <climits>
#include <cstring>

namespace vel {

int StringInputStream::get() {
    if (cursor == nullptr || *cursor == '\0') return -1;
    return static_cast<unsigned char>(*cursor++);
}

int StringInputStream::unget(int /*b*/) {
    if (cursor == start) return -1;
    --cursor;
    return static_cast<unsigned char>(*cursor);
}

int StringInputStream::nextBlock(const char** data, int* length) {
    if (cursor == nullptr) return 0;
    std::size_t n = std::strlen(cursor);
    if (n > static_cast<std::size_t>(INT_MAX)) n = INT_MAX;
    *data = cursor;
    *length = static_cast<int>(n);
    cursor += n;
    return static_cast<int>(n);
}

bool StringInputStream::eof() { return start == nullptr || *cursor == '\0'; }

}  // namespace vel
