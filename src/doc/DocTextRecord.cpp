#include "doc/DocTextRecord.h"

#include <vector>

#include "doc/PalmDocCodec.h"

namespace vel {

bool DocTextRecord::compress() {
    if (contents.empty()) return true;
    // Sized from the record itself: an escaped byte takes two bytes.
    std::vector<uint8_t> work(palmDocCompressBound(contents.size()));
    std::size_t n = palmDocCompress(contents, work);
    if (n == 0) return false;
    work.resize(n);
    contents.swap(work);
    return true;
}

bool DocTextRecord::decompress() {
    if (contents.empty()) return true;
    if (recordCapacity <= 0) return false;
    std::vector<uint8_t> work(static_cast<std::size_t>(recordCapacity));
    std::size_t n = palmDocDecompress(contents, work);
    if (n == 0) return false;
    work.resize(n);
    contents.swap(work);
    return true;
}

}  // namespace vel
