/*
 * Computes MD5 over input fed in pieces of any size. update runs transform on each full 64-byte
 * block and keeps the remainder in buffer, whose fill is not stored but follows from totalBytes %
 * 64. digest sends its padding through update as well, then reads the result out of state, and
 * hexDigest runs the whole sequence on a fresh object.
 */
#include "writer/Md5.h"

#include <algorithm>
#include <cstring>

namespace vel {

namespace {

// Per-step left rotations, four per round.
constexpr uint8_t kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// floor(abs(sin(i + 1)) * 2^32), i = 0..63.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// n must be 1 to 31: at 0 the right shift would be by 32, which is undefined for a 32-bit value.
constexpr uint32_t rotateLeft(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

Md5::Md5() : state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

// One 64-byte block; its words are little-endian.
void Md5::transform(const uint8_t* block) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        m[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8 |
               static_cast<uint32_t>(block[4 * i + 2]) << 16 |
               static_cast<uint32_t>(block[4 * i + 3]) << 24;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (unsigned i = 0; i < 64; ++i) {
        uint32_t f = 0;
        unsigned g = 0;
        // Each round visits all 16 words once in its own order; steps 16, 17 and 18, for example,
        // take words 1, 6 and 11.
        switch (i / 16) {
            case 0: f = (b & c) | (~b & d); g = i; break;
            case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
            case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
            default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        // Computed before the four variables shift along, because it needs their old values; the
        // unsigned sum wraps modulo 2^32.
        const uint32_t next = b + rotateLeft(a + f + kSine[i] + m[g], kShift[i / 16][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void Md5::update(std::span<const uint8_t> bytes) {
    // Read before totalBytes grows, since it is the fill left by earlier calls.
    std::size_t used = static_cast<std::size_t>(totalBytes % 64);
    totalBytes += bytes.size();
    std::size_t pos = 0;
    if (used > 0) {
        const std::size_t n = std::min(bytes.size(), 64 - used);
        std::memcpy(buffer.data() + used, bytes.data(), n);
        pos = n;
        // With 60 bytes held and 10 fed, 4 complete the block and the other 6 go to the start of
        // buffer below.
        if (used + n < 64) return;
        transform(buffer.data());
    }
    for (; bytes.size() - pos >= 64; pos += 64) transform(bytes.data() + pos);
    if (pos < bytes.size()) std::memcpy(buffer.data(), bytes.data() + pos, bytes.size() - pos);
}

Md5::Digest Md5::digest() {
    // 0x80, zeros up to 56 bytes mod 64, then the bit length little-endian.
    const uint64_t bits = totalBytes * 8;
    const std::size_t used = static_cast<std::size_t>(totalBytes % 64);
    uint8_t pad[72] = {0x80};
    // Leaves room for the 8 length bytes: 3 bytes used give 53 of padding (3 + 53 + 8 = 64), while
    // 56 used give 64 and spill into a second block (56 + 64 + 8 = 128).
    const std::size_t padLength = used < 56 ? 56 - used : 120 - used;
    for (int i = 0; i < 8; ++i) pad[padLength + i] = static_cast<uint8_t>(bits >> (8 * i));
    // The total now ends on a block boundary, so state covers everything; bits was taken earlier
    // because this call raises totalBytes.
    update(std::span<const uint8_t>(pad, padLength + 8));
    Digest out{};
    for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(state[i / 4] >> (8 * (i % 4)));
    return out;
}

std::string Md5::hexDigest(std::span<const uint8_t> bytes) {
    Md5 md5;
    md5.update(bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : md5.digest()) {
        text.push_back(kHex[b >> 4]);
        text.push_back(kHex[b & 0x0F]);
    }
    return text;
}

}  // namespace vel
