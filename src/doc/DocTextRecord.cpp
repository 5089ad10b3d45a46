#include "doc/DocTextRecord.h"

#include <memory>
#include <span>

#include "doc/PalmDocCodec.h"

namespace vel {

bool DocTextRecord::compress() {
    if (contents.empty()) return true;
    // Sized from the record itself (an escaped byte takes two bytes), and
    // not cleared: the compressor writes what is kept.
    const std::size_t bound = palmDocCompressBound(contents.size());
    std::unique_ptr<uint8_t[]> work(new uint8_t[bound]);
    std::size_t n = palmDocCompress(contents, std::span<uint8_t>(work.get(), bound));
    if (n == 0) return false;
    contents.assign(work.get(), work.get() + n);
    return true;
}

bool DocTextRecord::decompress() {
    std::vector<uint8_t> spare;
    return decompress(spare);
}

bool DocTextRecord::decompress(std::vector<uint8_t>& spare) {
    if (contents.empty()) return true;
    if (recordCapacity <= 0) return false;
    const auto capacity = static_cast<std::size_t>(recordCapacity);
    // The decoder's slack after the capacity lets it take whole blocks to
    // the end of the record.
    const std::size_t room = capacity + kPalmDocDecompressSlack;
    std::unique_ptr<uint8_t[]> work(new uint8_t[room]);
    std::size_t n = palmDocDecompress(contents, std::span<uint8_t>(work.get(), room), capacity);
    if (n == 0) return false;
    spare.assign(work.get(), work.get() + n);
    contents.swap(spare);
    return true;
}

}  // namespace vel
