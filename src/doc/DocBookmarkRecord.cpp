/*
 * Stores a bookmark as 16 name bytes followed by a big-endian position, and reads it back in the
 * same order.
 */
#include "doc/DocBookmarkRecord.h"

namespace vel {

DocBookmarkRecord::DocBookmarkRecord(const char* name, uint32_t position)
    : PalmRecord(0, 0), textPosition(position) {
    // Stopping at 15 characters leaves the last, zero-initialised byte as the NUL.
    for (int i = 0; name != nullptr && i < kNameSize - 1 && name[i] != '\0'; ++i) {
        nameBytes[static_cast<std::size_t>(i)] = static_cast<uint8_t>(name[i]);
    }
}

bool DocBookmarkRecord::write(OutputStream& out) {
    for (uint8_t b : nameBytes) {
        if (out.put(b) == -1) return false;
    }
    return out.writeU32(textPosition);
}

bool DocBookmarkRecord::read(InputStream& in, unsigned n) {
    if (n < kStoredSize) return false;
    for (uint8_t& b : nameBytes) {
        int c = in.get();
        // Earlier name bytes are already overwritten at this point, so a record that fails to read
        // must be discarded.
        if (c < 0 || c == 0xFF) return false;
        b = static_cast<uint8_t>(c);
    }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        int c = in.get();
        if (c < 0) return false;
        // Bytes 00 00 01 02 give 258.
        v = (v << 8) | static_cast<uint32_t>(c);
    }
    textPosition = v;
    return true;
}

std::string DocBookmarkRecord::name() const {
    std::string s;
    for (uint8_t b : nameBytes) {
        if (b == 0) break;
        s.push_back(static_cast<char>(b));
    }
    return s;
}

}  // namespace vel
