// PalmDOC decoding of any bytes (exact and with slack), and the round trip of
// any record.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "doc/PalmDocCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vel;
    using Bytes = std::vector<uint8_t>;
    std::span<const uint8_t> input(data, size);
    Bytes scratch(kMaxRecordSize);
    // Any bytes: may fail, must not overrun; with the slack after the
    // capacity the same answer and bytes.
    const std::size_t exact = palmDocDecompress(input, scratch);
    Bytes roomy(kMaxRecordSize + kPalmDocDecompressSlack);
    if (palmDocDecompress(input, roomy, kMaxRecordSize) != exact ||
        !std::equal(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(exact), roomy.begin())) {
        std::abort();
    }

    auto plain = input.first(std::min(size, kMaxRecordSize));
    if (plain.empty()) return 0;
    Bytes packed(palmDocCompressBound(plain.size()));
    packed.resize(palmDocCompress(plain, packed));
    scratch.resize(palmDocDecompress(packed, scratch));
    if (!std::ranges::equal(scratch, plain)) std::abort();
    return 0;
}
