/*
 * Collects bytes in one buffer and sends them on through drain, which empties the buffer before a
 * write that would not fit.
 */
#include "streams/BlockOutputStream.h"

#include <cstring>

namespace vel {

BlockOutputStream::BlockOutputStream(OutputStream& target) : target(target) {
    block.reserve(kBlockSize);
}

int BlockOutputStream::put(int b) {
    if (block.size() == kBlockSize && !drain()) return -1;
    block.push_back(static_cast<char>(b & 0xFF));
    return b & 0xFF;
}

int BlockOutputStream::writeString(const char* s) {
    return writeBytes(s, static_cast<unsigned>(std::strlen(s)));
}

int BlockOutputStream::writeBytes(const char* buffer, unsigned n) {
    if (block.size() + n > kBlockSize && !drain()) return -1;
    // Nothing is held at this point, so the order is kept: with 10 bytes held, a write of 70000
    // first drains those 10, then passes straight through.
    if (n >= kBlockSize) {
        return target.writeBytes(buffer, n) == static_cast<int>(n) ? static_cast<int>(n) : -1;
    }
    block.insert(block.end(), buffer, buffer + n);
    return static_cast<int>(n);
}

int BlockOutputStream::flush() { return drain() ? target.flush() : -1; }

bool BlockOutputStream::drain() {
    if (block.empty()) return true;
    bool ok = target.writeBytes(block.data(), static_cast<unsigned>(block.size())) ==
              static_cast<int>(block.size());
    block.clear();
    return ok;
}

}  // namespace vel
