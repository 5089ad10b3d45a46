/*
 * Supplies default operations built on get, unget, tell and seek; where tell or seek keeps its
 * failing default, size answers -1.
 */
#include "streams/InputStream.h"

namespace vel {

int InputStream::peek() {
    int b = get();
    return unget(b);
}

int InputStream::nextBlock(const char** /*data*/, int* /*length*/) { return 0; }

int InputStream::read(char* buffer, int n) {
    int count = 0;
    while (count < n) {
        int b = get();
        if (b == -1) break;
        buffer[count++] = static_cast<char>(b);
    }
    return count;
}

int InputStream::size() {
    int p = tell();
    if (p < 0) return -1;
    if (seek(0, 2) != 0) return -1;
    int s = tell();
    if (s < 0) return -1;
    // Returns to the offset held before the trip to the end.
    if (seek(p, 0) != 0) return -1;
    return s;
}

int InputStream::tell() { return -1; }

int InputStream::seek(int /*offset*/, int /*origin*/) { return -1; }

bool InputStream::eof() { return peek() == -1; }

}  // namespace vel
