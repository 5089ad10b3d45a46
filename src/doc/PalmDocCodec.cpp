#include "doc/PalmDocCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vel {

namespace {

constexpr std::size_t kWindow = 2047;  // largest match distance
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 10;
constexpr std::size_t kMaxRun = 8;     // bytes in one escape run
constexpr int kHashBits = 12;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Bytes equal at the start of a and b, at most cap (1..10); a and b may be
// read 8 bytes wide when cap is at least 8.
inline std::size_t matchLength(const uint8_t* a, const uint8_t* b, std::size_t cap) {
    if constexpr (std::endian::native == std::endian::little) {
        if (cap >= 8) {
            uint64_t x, y;
            std::memcpy(&x, a, 8);
            std::memcpy(&y, b, 8);
            if (uint64_t d = x ^ y; d != 0) return static_cast<std::size_t>(std::countr_zero(d)) >> 3;
            std::size_t len = 8;
            while (len < cap && a[len] == b[len]) ++len;
            return len;
        }
    }
    std::size_t len = 0;
    while (len < cap && a[len] == b[len]) ++len;
    return len;
}

// Bytes equal at the start of a and the 10 bytes given as c8 (0..7) and c2
// (8..9), at most 10; a must have 10 readable bytes.
inline std::size_t matchLength10(const uint8_t* a, uint64_t c8, uint16_t c2) {
    uint64_t a8;
    uint16_t a2;
    std::memcpy(&a8, a, 8);
    std::memcpy(&a2, a + 8, 2);
    const uint64_t d8 = a8 ^ c8;
    const auto d2 = static_cast<uint16_t>(a2 ^ c2);
    // The first differing byte: 8 (or 2) when all are equal.
    std::size_t low;
    std::size_t high;
    if constexpr (std::endian::native == std::endian::little) {
        low = static_cast<std::size_t>(std::countr_zero(d8)) >> 3;
        high = static_cast<std::size_t>(std::countr_zero(d2)) >> 3;
    } else {
        low = static_cast<std::size_t>(std::countl_zero(d8)) >> 3;
        high = static_cast<std::size_t>(std::countl_zero(d2)) >> 3;
    }
    return d8 != 0 ? low : 8 + high;
}

uint32_t hashOf(uint32_t threeBytes) { return (threeBytes * 2654435761u) >> (32 - kHashBits); }

// The hash of the 3 bytes at p; p + 4 must be readable.
uint32_t hash3Wide(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::little) {
        v &= 0x00FFFFFFu;
    } else {
        v >>= 8;
    }
    return hashOf(v);
}

// The same hash, reading exactly 3 bytes.
uint32_t hash3(const uint8_t* p) {
    uint32_t v = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
    if constexpr (std::endian::native != std::endian::little) {
        v = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    return hashOf(v);
}

// Emits tokens and merges consecutive single escapes into runs of up to 8
// bytes, in the same stream: the result is that of a separate merging pass.
class TokenWriter {
public:
    explicit TokenWriter(uint8_t* out) : out(out) {}

    void plain(uint8_t b) {
        out[w++] = b;
        run = kNone;
    }
    void escaped(uint8_t b) {
        if (run != kNone && out[run] < kMaxRun) {
            out[w++] = b;
            ++out[run];
            return;
        }
        run = static_cast<uint32_t>(w);
        out[w++] = 1;
        out[w++] = b;
    }
    void match(std::size_t distance, std::size_t length) {
        const std::size_t x = distance * 8 + (length - kMinMatch);
        out[w++] = static_cast<uint8_t>(0x80 + (x >> 8));
        out[w++] = static_cast<uint8_t>(x & 0xFF);
        run = kNone;
    }
    // A byte without a pending space: escaped when it would read as a code.
    void literal(uint8_t b) {
        if (b >= 0x80 || (b >= 1 && b <= 8)) {
            escaped(b);
        } else {
            plain(b);
        }
    }
    std::size_t size() const { return w; }

private:
    uint8_t* out;
    std::size_t w = 0;
    uint32_t run = kNone;  // index of the count byte of the open run
};

}  // namespace

// At each position the reference encoder grows a candidate string while it
// occurs earlier in the window, stops at 11 bytes or at the last source byte,
// and then emits the previous candidate. That is the longest earlier match,
// capped at 10 bytes and at the byte before the last, at its leftmost position
// in the window; below 3 bytes it emits a literal. Here the candidates come
// from chains of positions with the same 3-byte hash, walked oldest first, so
// the first one that reaches the cap is the answer.
namespace {

// Builds the hash chains with positions of type Index (small for records, so
// that the tables stay small) and runs the encoder over them.
template <typename Index>
std::size_t compressWith(const uint8_t* s, std::size_t n, uint8_t* destination, Index* next,
                         uint16_t* hashes);

}  // namespace

std::size_t palmDocCompress(std::span<const uint8_t> source, std::span<uint8_t> destination) {
    const std::size_t n = source.size();
    if (n == 0 || destination.size() < palmDocCompressBound(n)) return 0;
    if (n <= kMaxRecordSize) {
        // Written before they are read.
        std::array<uint16_t, kMaxRecordSize> next;
        std::array<uint16_t, kMaxRecordSize> hashes;
        return compressWith<uint16_t>(source.data(), n, destination.data(), next.data(), hashes.data());
    }
    if (n >= std::numeric_limits<uint32_t>::max()) return 0;  // positions must fit
    std::unique_ptr<uint32_t[]> next(new uint32_t[n]);
    std::unique_ptr<uint16_t[]> hashes(new uint16_t[n]);
    return compressWith<uint32_t>(source.data(), n, destination.data(), next.get(), hashes.get());
}

namespace {

template <typename Index>
std::size_t compressWith(const uint8_t* s, std::size_t n, uint8_t* destination, Index* next,
                         uint16_t* hashes) {
    constexpr Index kEnd = std::numeric_limits<Index>::max();  // no further position
    // next[p]: the next position after p with the same hash; first[h]: the
    // oldest position of hash h not yet known to lie before the window.
    std::array<Index, std::size_t{1} << kHashBits> first;
    first.fill(kEnd);
    // hashes[p] keeps each hash for the search.
    const std::size_t hashed = n >= kMinMatch ? n - 2 : 0;
    const auto link = [&](std::size_t p, uint32_t h) {
        hashes[p] = static_cast<uint16_t>(h);
        next[p] = first[h];
        first[h] = static_cast<Index>(p);
    };
    // The last 3 bytes are read exactly; below them 4 are read at once.
    if (hashed > 0) link(hashed - 1, hash3(s + hashed - 1));
    for (std::size_t p = hashed > 0 ? hashed - 1 : 0; p-- > 0;) link(p, hash3Wide(s + p));

    TokenWriter out(destination);
    bool spacePending = false;
    std::size_t cur = 0;
    while (cur < n) {
        std::size_t cap = n - cur - 1;  // a match never takes the last byte
        if (cap > kMaxMatch) cap = kMaxMatch;
        std::size_t best = kMinMatch - 1;
        std::size_t bestPos = 0;
        if (cap >= kMinMatch) {
            const std::size_t win = cur > kWindow ? cur - kWindow : 0;
            const uint8_t* c = s + cur;
            const uint32_t h = hashes[cur];
            std::size_t p = first[h];
            while (p < win) p = next[p];
            first[h] = static_cast<Index>(p);
#if defined(__SSE2__)
            if (cap == kMaxMatch && n - cur >= 16) {
                // The usual case: 16 bytes compared at once and the first
                // that differs (or the cap) found without a branch; p < cur,
                // so 16 bytes at p are readable.
                const __m128i probe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
                for (; p < cur; p = next[p]) {
                    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
                    const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, probe)));
                    const auto len = static_cast<std::size_t>(std::countr_zero(~equal | (1u << kMaxMatch)));
                    const bool longer = len > best;
                    best = longer ? len : best;
                    bestPos = longer ? p : bestPos;
                    if (len == kMaxMatch) break;
                }
            } else
#endif
            if (cap == kMaxMatch) {
                // Without SSE2 or near the end: bytes 0..7 and 8..9 compared
                // as words, without a branch on the data but the end.
                uint64_t c8;
                uint16_t c2;
                std::memcpy(&c8, c, 8);
                std::memcpy(&c2, c + 8, 2);
                for (; p < cur; p = next[p]) {
                    const std::size_t len = matchLength10(s + p, c8, c2);
                    const bool longer = len > best;
                    best = longer ? len : best;
                    bestPos = longer ? p : bestPos;
                    if (len == kMaxMatch) break;
                }
            } else {
                for (; p < cur; p = next[p]) {
                    std::size_t len = matchLength(s + p, c, cap);
                    if (len > best) {
                        best = len;
                        bestPos = p;
                        if (len == cap) break;
                    }
                }
            }
        }
        if (best >= kMinMatch) {
            if (spacePending) {
                out.plain(0x20);
                spacePending = false;
            }
            out.match(cur - bestPos, best);
            cur += best;
            continue;
        }
        const uint8_t b = s[cur++];
        if (spacePending) {
            spacePending = false;
            if (b >= 0x40 && b <= 0x7F) {
                out.plain(static_cast<uint8_t>(b ^ 0x80));
            } else {
                out.plain(0x20);
                out.literal(b);
            }
        } else if (b == 0x20) {
            spacePending = true;
        } else {
            out.literal(b);
        }
    }
    if (spacePending) out.plain(0x20);
    return out.size();
}

}  // namespace

namespace {

// For each first byte of a one-byte token (a literal, or a space and a
// letter) the bytes it stands for, padded to 16 so that they can be copied
// as wide as a match; and how many bytes it stands for, 0 for the first
// byte of a run (1..8) or a match (0x80..0xBF).
struct TokenTable {
    std::array<std::array<uint8_t, 16>, 256> bytes{};
    std::array<uint64_t, 256> value{};  // bytes[t] as stored in memory
    std::array<uint8_t, 256> length{};
    constexpr TokenTable() {
        for (int t = 0; t < 256; ++t) {
            const auto u = static_cast<std::size_t>(t);
            if (t >= 0xC0) {
                bytes[u][0] = ' ';
                bytes[u][1] = static_cast<uint8_t>(t ^ 0x80);
                length[u] = 2;
            } else if (t == 0 || (t >= 0x09 && t <= 0x7F)) {
                bytes[u][0] = static_cast<uint8_t>(t);
                length[u] = 1;
            }
            for (int k = 7; k >= 0; --k) {
                const int shift = std::endian::native == std::endian::little ? 8 * k : 56 - 8 * k;
                value[u] |= uint64_t{bytes[u][static_cast<std::size_t>(k)]} << shift;
            }
        }
    }
};
constexpr TokenTable kTokens;

// The shared step of the fast loop for a one-byte token or a match from at
// least 8 back. The kind selects by masks, not branches: the first 8 bytes
// come from the output (a match) or stand for the token (the table), then 2
// more of a match are copied after them, reading what the first store wrote
// when the distance is 8 or 9; the output advances by the token's length.
inline void copyToken(uint8_t* d, std::size_t& j, std::size_t& i, std::size_t t, std::size_t u,
                      std::size_t dist, bool match) {
    const std::size_t mask = std::size_t{0} - static_cast<std::size_t>(match);
    const std::size_t back = (j - dist) & mask;  // 0 for a one-byte token: a harmless read
    uint64_t fromOutput;
    std::memcpy(&fromOutput, d + back, 8);
    uint64_t value = (fromOutput & mask) | (kTokens.value[t] & ~mask);
    std::memcpy(d + j, &value, 8);
    uint16_t tail;
    std::memcpy(&tail, d + back + 8, 2);
    std::memcpy(d + j + 8, &tail, 2);
    j += (((u & 7) + 3) & mask) + kTokens.length[t];
    i += 1 + static_cast<std::size_t>(match);
}

#if defined(__SSE2__)
// The block step of the decoder: 64 source bytes starting at a token are
// classified at once, the token starts among them found without walking the
// tokens one by one, and then only the tokens that are not plain literals are
// visited; the plain bytes between them are copied 16 at a time.
struct BlockMasks {
    uint64_t match;  // 0x80..0xBF: first byte of a match, or any second byte
    uint64_t stop;   // not 0x09..0x7F: not a byte that stands for itself
    uint64_t run;    // 0x01..0x08
};

inline BlockMasks classify(const uint8_t* p) {
    BlockMasks m{0, 0, 0};
    const __m128i eight = _mm_set1_epi8(8);
    const __m128i zero = _mm_setzero_si128();
    const __m128i below = _mm_set1_epi8(-64);  // 0xC0: signed, 0x80..0xBF lie below it
    for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const auto plain = static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(x, eight)));
        const auto positive = static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(x, zero)));
        const auto match = static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmplt_epi8(x, below)));
        m.match |= match << (16 * k);
        m.stop |= (~plain & 0xFFFFu) << (16 * k);
        m.run |= (positive & ~plain) << (16 * k);
    }
    return m;
}

// Bit q set for each byte q of the block that begins a match, the first byte
// being a token start and no run before the bytes asked about: in a row of
// bytes 0x80..0xBF the tokens alternate with their second bytes, counted from
// the first byte of the row (the byte before it ends a token).
inline uint64_t matchStarts(uint64_t match) {
    constexpr uint64_t kEven = 0x5555555555555555u;
    const uint64_t rowStarts = match & ~(match << 1);
    // Adding a row's first bit clears the row: the rows begun at even bytes.
    const uint64_t evenRows = match & ~(match + (rowStarts & kEven));
    const uint64_t oddRows = match & ~evenRows;
    return (evenRows & kEven) | (oddRows & ~kEven);
}

// Whether some 17 bytes in a row of the block stand for themselves: then a
// gap of plain bytes between two tokens may be longer than one 16-byte copy.
inline bool hasLongGap(uint64_t stop) {
    const uint64_t plain = ~stop;
    uint64_t z = plain & (plain >> 1);  // bit q: bytes q..q+1 plain; none past the block
    z &= z >> 2;
    z &= z >> 4;
    z &= z >> 8;
    return (z & (plain >> 16)) != 0;
}

// The big-endian 32-bit value at p (one load with MOVBE).
inline uint32_t bigEndian32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    return v;
}

inline void copy16(uint8_t* d, const uint8_t* s) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
}

#if defined(__GNUC__)
#define VEL_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define VEL_ALWAYS_INLINE inline
#endif

// The block step for a block whose gaps of plain bytes are at most 16 long,
// with room for any block's output at o (d + j). The 16 source bytes after
// each token are copied with it, before the next token is looked at, and
// o + x is kept where the byte at block offset x lands, so that a gap costs
// nothing more. Answers the block offset where the next block starts, with
// o updated; at a bad match, its offset, with bad set. Far (j at least 2047)
// no match can reach before the output.
template <bool kFar>
VEL_ALWAYS_INLINE std::size_t decodeShortGaps(const uint8_t* b, const BlockMasks& m, const uint8_t* d,
                                              uint8_t*& out, bool& bad) {
    uint64_t starts = matchStarts(m.match);
    uint64_t tokens = m.stop & ~(starts << 1);
    uint8_t* o = out;
    copy16(o, b);
    while (tokens != 0) {
        const auto q = static_cast<std::size_t>(static_cast<unsigned>(std::countr_zero(tokens)));
        tokens &= tokens - 1;
        if (((starts >> q) & 1) != 0) {
            // The pair in the high half; 4 bytes are readable in the slack.
            const uint32_t x = bigEndian32(b + q);
            const std::size_t dist = (x >> 19) & 0x7FF;
            const std::size_t extra = (x >> 16) & 7;  // length - 3
            uint8_t* to = o + q;
            // A match from 10 back or more whose bytes lie in the output
            // takes one 16-byte copy; nearer ones (or bad ones) are checked.
            bool checked;
            if constexpr (kFar) {
                checked = dist < 10;
            } else {
                checked = dist - 10 > static_cast<std::size_t>(to - d) - 10;
            }
            if (checked) [[unlikely]] {
                if (dist == 0 || dist > static_cast<std::size_t>(to - d)) {
                    out = o;
                    bad = true;
                    return q;
                }
                const uint8_t* from = to - dist;
                for (std::size_t k = 0; k < extra + 3; ++k) to[k] = from[k];
            } else {
                copy16(to, to - dist);
            }
            o += extra + 1;  // 3..10 bytes out for 2 in
            copy16(o + q + 2, b + q + 2);
        } else if (((m.run >> q) & 1) != 0) {
            const std::size_t t = b[q];
            std::memcpy(o + q, b + q + 1, 8);
            o -= 1;  // t bytes out for t + 1 in
            const std::size_t at = q + 1 + t;
            if (at >= 64) {
                out = o;
                return at;
            }
            copy16(o + at, b + at);
            // The run's bytes are no tokens, and the byte after them starts
            // one. The match starts found for the block hold after the run
            // unless a row of match bytes runs across its end: then they
            // are found again from there.
            const uint64_t from = ~uint64_t{0} << at;
            if (((m.match >> (at - 1)) & 3) == 3) [[unlikely]] {
                starts = matchStarts(m.match & from);
                tokens = m.stop & ~(starts << 1) & from;
            } else {
                tokens = (tokens & from) | (m.stop & (uint64_t{1} << at));
            }
        } else {
            // 0x00 (one byte) or a space pair (two).
            const std::size_t t = b[q];
            std::memcpy(o + q, &kTokens.value[t], 8);
            o += t >> 7;
            copy16(o + q + 1, b + q + 1);
        }
    }
    out = o;
    // A match at the last byte takes the first of the next block.
    return 64 + static_cast<std::size_t>(starts >> 63);
}

// Copies n (0..64) plain bytes 16 at a time; reads and writes up to 16
// bytes past n. Most gaps between tokens are 0 to 2 bytes: the first copy is
// made without asking.
inline void copyPlain(uint8_t* d, const uint8_t* s, std::size_t n) {
    std::memcpy(d, s, 16);
    if (n > 16) [[unlikely]] {
        for (std::size_t k = 16; k < n; k += 16) std::memcpy(d + k, s + k, 16);
    }
}

// The match whose two bytes are at pair, written at d + j: one 16-byte copy
// from at least 10 back (the bytes past its length are not used), byte by
// byte when nearer, as the copy overlaps what it writes. False, with nothing
// written, when it reaches before the output's start: the checked step
// takes it.
inline bool copyBlockMatch(uint8_t* d, std::size_t& j, const uint8_t* pair) {
    uint16_t x16;
    std::memcpy(&x16, pair, 2);
    if constexpr (std::endian::native == std::endian::little) {
        x16 = static_cast<uint16_t>((x16 << 8) | (x16 >> 8));
    }
    const std::size_t x = x16;
    const std::size_t dist = (x >> 3) & 0x7FF;
    const std::size_t len = (x & 7) + 3;
    if (dist - 10 > j - 10) [[unlikely]] {
        if (dist == 0 || dist > j) return false;
        for (std::size_t k = 0; k < len; ++k) d[j + k] = d[j + k - dist];
    } else {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + j - dist));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + j), v);
    }
    j += len;
    return true;
}
#endif

}  // namespace

// The decoder runs about a tenth faster with the newer x86-64 instructions
// (three-operand forms, bit scans without a zero check): it is built twice
// and the loader picks the copy this processor can run.
#if defined(__x86_64__) && defined(__linux__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define VEL_DECODER_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
#endif
#ifndef VEL_DECODER_CLONES
#define VEL_DECODER_CLONES
#endif

namespace {

// A block gives at most 5 bytes a source byte (a match's 10 for 2) for 65
// source bytes (with a match's second byte past them), and writes up to 16
// past its output.
constexpr std::size_t kRoomyOutput = palmDocDecompressBound(65) + 16;
static_assert(kRoomyOutput <= kPalmDocDecompressSlack);

// The decoder for the capacity c, writing nowhere at or past room (c, or at
// least c + kPalmDocDecompressSlack): with the slack every block is taken
// whole up to the end of the output, and the output is checked against the
// capacity after each.
VEL_DECODER_CLONES
std::size_t decompressTo(std::span<const uint8_t> source, uint8_t* d, std::size_t c, std::size_t room) {
    const uint8_t* s = source.data();
    const std::size_t n = source.size();
    std::size_t i = 0;
    std::size_t j = 0;

    // Far from both ends no token can cross either end. Each step of the
    // fast loop takes the plain literal bytes at the source position (they
    // stand for themselves: up to 8 are copied at once) and then one token;
    // one-byte tokens and matches from at least 8 back, nearly all tokens of
    // text, share one path without a branch on the kind of token, which no
    // predictor can guess in compressed text. A step reads at most 10 source
    // bytes and writes at most 18. Runs, near matches and the ends go one by
    // one through the checked step.
    constexpr std::size_t kSourceSlack = 10;
    constexpr std::size_t kOutputSlack = 19;
    constexpr std::size_t kNearStart = 8;  // below this, any match would overlap its copy
    const std::size_t iEnd = n > kSourceSlack ? n - kSourceSlack : 0;
    const std::size_t jEnd = c > kOutputSlack ? c - kOutputSlack : 0;
    constexpr std::size_t kNoBridge = std::numeric_limits<std::size_t>::max();
#if defined(__SSE2__)
    constexpr std::size_t kBridge = 8;
#else
    constexpr std::size_t kBridge = kNoBridge;
#endif
    while (i < n) {
        // Set when a block step stops at a token that only the checked step
        // takes: the wide steps go on right after it.
        bool handOff = false;
#if defined(__SSE2__)
        // Block steps read 64 source bytes and up to 16 past them (a copy
        // of plain bytes, the second byte of a match, a run's 8). A run's
        // bytes say nothing of where the tokens start: after one the starts
        // are found again.
        constexpr std::size_t kBlockSlack = 81;
        // With room for any block's output the block is taken whole;
        // nearer the end in segments that end at a run, each bounded before
        // it is taken.
        while (j >= 10 && j <= c && n - i >= kBlockSlack && room - j >= 64) {
            const uint8_t* b = s + i;
            const BlockMasks m = classify(b);
            if (room - j >= kRoomyOutput && !hasLongGap(m.stop)) {
                uint8_t* o = d + j;
                const std::size_t end = j >= kWindow ? decodeShortGaps<true>(b, m, d, o, handOff)
                                                     : decodeShortGaps<false>(b, m, d, o, handOff);
                j = static_cast<std::size_t>(o + end - d);
                i += end;
                if (handOff) break;
                continue;
            }
            if (room - j >= kRoomyOutput) {
                // Far from the end of the output the block needs no bound:
                // runs are taken among the other tokens, and after one the
                // token starts are found again from the byte that follows it.
                uint64_t starts = matchStarts(m.match);
                uint64_t tokens = m.stop & ~(starts << 1);
                std::size_t at = 0;
                bool stop = false;
                while (tokens != 0) {
                    const auto q = static_cast<std::size_t>(std::countr_zero(tokens));
                    tokens &= tokens - 1;
                    copyPlain(d + j, b + at, q - at);
                    j += q - at;
                    const std::size_t t = b[q];
                    if (((starts >> q) & 1) != 0) {
                        if (!copyBlockMatch(d, j, b + q)) {
                            at = q;
                            stop = true;
                            break;
                        }
                        at = q + 2;
                    } else if (((m.run >> q) & 1) != 0) {
                        std::memcpy(d + j, b + q + 1, 8);
                        j += t;
                        at = q + 1 + t;
                        if (at >= 64) break;
                        const uint64_t from = ~uint64_t{0} << at;
                        starts = (matchStarts(m.match >> at) << at) & from;
                        tokens = m.stop & ~(starts << 1) & from;
                    } else {
                        std::memcpy(d + j, kTokens.bytes[t].data(), 16);
                        j += kTokens.length[t];
                        at = q + 1;
                    }
                }
                if (stop) {
                    i += at;
                    handOff = true;
                    break;
                }
                if (at < 64) {
                    copyPlain(d + j, b + at, 64 - at);
                    j += 64 - at;
                    at = 64;
                }
                i += at;
                continue;
            }
            std::size_t at = 0;  // block offset of the next byte not yet decoded
            bool stop = false;   // at a bad match, or the output bound
            for (;;) {
                const uint64_t from = ~uint64_t{0} << at;
                const uint64_t starts = (matchStarts(m.match >> at) << at) & from;
                const uint64_t tokenStarts = ~(starts << 1) & from;
                const auto runAt = static_cast<std::size_t>(std::countr_zero(m.run & tokenStarts));
                // Plain bytes and space pairs give at most 2 bytes a source
                // byte, a match 10 for its 2 (its second byte may lie past
                // the segment), the run at its end 8 more. Near the end of
                // the output the segment shrinks until its bound fits.
                std::size_t end = std::min<std::size_t>(runAt, 64);
                uint64_t inSegment = 0;
                std::size_t bound = 0;
                for (;;) {
                    inSegment = (end >= 64 ? ~uint64_t{0} : (uint64_t{1} << end) - 1) & from;
                    bound = 2 * (end - at) + 8 * static_cast<std::size_t>(std::popcount(starts & inSegment)) + 8;
                    if (bound + 17 <= c - j || end - at <= 8) break;
                    end = at + (end - at) / 2;
                }
                if (bound + 17 > c - j) {
                    stop = true;
                    break;
                }
                uint64_t tokens = m.stop & tokenStarts & inSegment;
                while (tokens != 0) {
                    const auto q = static_cast<std::size_t>(std::countr_zero(tokens));
                    tokens &= tokens - 1;
                    copyPlain(d + j, b + at, q - at);
                    j += q - at;
                    const std::size_t t = b[q];
                    if (((starts >> q) & 1) != 0) {
                        if (!copyBlockMatch(d, j, b + q)) {
                            at = q;
                            stop = true;
                            handOff = true;
                            break;
                        }
                        at = q + 2;
                    } else {
                        // 0x00 or a space pair: runs end the segment.
                        std::memcpy(d + j, kTokens.bytes[t].data(), 16);
                        j += kTokens.length[t];
                        at = q + 1;
                    }
                }
                if (stop) break;
                if (at < end) {
                    copyPlain(d + j, b + at, end - at);
                    j += end - at;
                    at = end;
                }
                if (end != runAt || runAt >= 64) break;
                // The run at end: its bytes lie within the slack and within
                // the bound; the segment after it starts a token.
                const std::size_t run = b[end];
                std::memcpy(d + j, b + end + 1, 8);
                j += run;
                at = end + 1 + run;
                if (at >= 64) break;
            }
            i += at;
            if (stop) break;
        }
        if (j > c) return 0;  // past the capacity, within the slack
#endif
        while (!handOff && j >= kNearStart && i < iEnd && j < jEnd) {
            // This many steps cannot reach either end; at least one.
            // With block steps this loop only bridges to them: a few steps.
            const std::size_t batch = std::min({(iEnd - i) / 10, (jEnd - j) / 18, kBridge - 1}) + 1;
            std::size_t k = 0;
            for (; k < batch; ++k) {
                std::size_t t;
                std::size_t u;
                if constexpr (std::endian::native == std::endian::little) {
                    uint64_t v;
                    std::memcpy(&v, s + i, 8);
                    std::memcpy(d + j, &v, 8);
                    // The first byte that is not 0x09..0x7F (exact for the
                    // lowest flagged byte, which is all that is used).
                    constexpr uint64_t kHigh = 0x8080808080808080u;
                    const uint64_t stop = (v & kHigh) | ((v - 0x0909090909090909u) & ~v & kHigh);
                    const std::size_t plain = static_cast<std::size_t>(std::countr_zero(stop)) >> 3;
                    i += plain;
                    j += plain;
                    // The token is mostly in the bytes at hand already.
                    if (plain <= 6) {
                        t = (v >> (8 * plain)) & 0xFF;
                        u = (v >> (8 * plain + 8)) & 0xFF;
                    } else {
                        t = s[i];
                        u = s[i + 1];
                    }
                } else {
                    t = s[i];
                    u = s[i + 1];
                }
                const std::size_t dist = ((t & 0x3F) << 5) | (u >> 3);
                const bool match = (t & 0xC0) == 0x80;
                // Bitwise, not short-circuit: one branch, almost never taken.
                // dist - 8 > j - 8 covers both dist < 8 and dist > j.
                if ((t - 1 < 8) | (match & (dist - 8 > j - 8))) break;
                copyToken(d, j, i, t, u, dist, match);
            }
            if (k < batch || kBridge < kNoBridge) break;
        }
        if (i >= n) break;

        // One token, every bound checked.
        if (j >= c) return 0;
        const uint8_t t = s[i++];
        if (t == 0 || (t >= 0x09 && t <= 0x7F)) {
            d[j++] = t;
        } else if (t <= 0x08) {
            if (t > n - i || t > c - j) return 0;
            std::memcpy(d + j, s + i, t);
            i += t;
            j += t;
        } else if (t >= 0xC0) {
            if (c - j < 2) return 0;
            d[j++] = ' ';
            d[j++] = static_cast<uint8_t>(t ^ 0x80);
        } else {
            if (i >= n) return 0;
            const std::size_t x = (std::size_t{t} << 8) | s[i++];
            const std::size_t dist = (x & 0x3FFF) >> 3;
            const std::size_t len = (x & 7) + 3;
            if (dist == 0 || dist > j || len > c - j) return 0;
            for (std::size_t k = 0; k < len; ++k) d[j + k] = d[j + k - dist];
            j += len;
        }
    }
    return j;
}

}  // namespace

std::size_t palmDocDecompress(std::span<const uint8_t> source, std::span<uint8_t> destination) {
    const std::size_t c = destination.size();
    if (c <= kMaxRecordSize) {
        // A record is decoded with the slack here and copied out: whole
        // blocks to the end of the output cost less than the bounded steps.
        std::array<uint8_t, kMaxRecordSize + kPalmDocDecompressSlack> work;  // written before it is read
        const std::size_t n = decompressTo(source, work.data(), c, work.size());
        std::memcpy(destination.data(), work.data(), n);
        return n;
    }
    return decompressTo(source, destination.data(), c, c);
}

std::size_t palmDocDecompress(std::span<const uint8_t> source, std::span<uint8_t> destination,
                              std::size_t capacity) {
    const std::size_t room = destination.size();
    if (capacity >= room || room - capacity < kPalmDocDecompressSlack) {
        const std::size_t c = std::min(capacity, room);
        return decompressTo(source, destination.data(), c, c);
    }
    return decompressTo(source, destination.data(), capacity, room);
}

}  // namespace vel
