#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vel {

// Largest uncompressed text record of a document database.
inline constexpr std::size_t kMaxRecordSize = 4096;

// PalmDOC compression, token by token:
//   0x00, 0x09..0x7F  the byte itself
//   0x01..0x08 (t)    the next t bytes unchanged
//   0x80..0xBF (t u)  x = t*256+u: copy (x & 7) + 3 bytes from (x & 0x3FFF) >> 3 back
//   0xC0..0xFF (t)    a space followed by t ^ 0x80

// Work area the compressor needs for n source bytes: every byte may be escaped.
constexpr std::size_t palmDocCompressBound(std::size_t n) { return 2 * n; }

// Most plain bytes that n compressed bytes decode to: a match gives 10 for 2.
constexpr std::size_t palmDocDecompressBound(std::size_t n) { return 5 * n; }

// Compresses source into destination; answers the compressed length, 0 when
// source is empty or destination is smaller than palmDocCompressBound.
// The bytes are exactly those of the two-pass reference encoder: leftmost
// match within 2047 bytes, 3..10 byte matches, a candidate never extended to
// the last source byte, single escapes merged into runs of up to 8.
[[nodiscard]] std::size_t palmDocCompress(std::span<const uint8_t> source,
                                          std::span<uint8_t> destination);

// Decompresses source into destination (its size is the capacity); answers
// the plain length, 0 on malformed input: a run or match cut by the end of
// the source, a distance of 0 or before the start of the output, or output
// beyond the capacity. Empty input also answers 0.
[[nodiscard]] std::size_t palmDocDecompress(std::span<const uint8_t> source,
                                            std::span<uint8_t> destination);

// Bytes past the capacity that the decoder below may write.
inline constexpr std::size_t kPalmDocDecompressSlack = 352;

// The same answer and plain bytes for the given capacity, faster near the end
// of the output when destination holds kPalmDocDecompressSlack bytes more
// than the capacity: they may be written, and hold nothing of use. With less
// room than that it decodes as above into at most destination.size() bytes.
[[nodiscard]] std::size_t palmDocDecompress(std::span<const uint8_t> source,
                                            std::span<uint8_t> destination, std::size_t capacity);

}  // namespace vel
