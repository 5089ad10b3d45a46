#include "doc/PalmDocCodec.h"

#include <array>
#include <cstring>
#include <vector>

namespace vel {

namespace {

constexpr std::size_t kWindow = 2047;  // largest match distance
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMaxMatch = 10;
constexpr std::size_t kMaxRun = 8;     // bytes in one escape run
constexpr int kHashBits = 12;
constexpr uint32_t kNone = 0xFFFFFFFFu;

uint32_t hash3(const uint8_t* p) {
    uint32_t v = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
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
std::size_t palmDocCompress(std::span<const uint8_t> source, std::span<uint8_t> destination) {
    const std::size_t n = source.size();
    if (n == 0 || destination.size() < palmDocCompressBound(n)) return 0;
    const uint8_t* s = source.data();

    // next[p]: the next position after p with the same hash; first[h]: the
    // oldest position of hash h not yet known to lie before the window.
    std::array<uint32_t, std::size_t{1} << kHashBits> first;
    first.fill(kNone);
    std::vector<uint32_t> next(n >= kMinMatch ? n - 2 : 0);
    for (std::size_t p = next.size(); p-- > 0;) {
        uint32_t h = hash3(s + p);
        next[p] = first[h];
        first[h] = static_cast<uint32_t>(p);
    }

    TokenWriter out(destination.data());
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
            uint32_t h = hash3(c);
            uint32_t p = first[h];
            while (p < win) p = next[p];
            first[h] = p;
            for (; p < cur; p = next[p]) {
                const uint8_t* q = s + p;
                if (q[best] != c[best]) continue;
                std::size_t len = 0;
                while (len < cap && q[len] == c[len]) ++len;
                if (len > best) {
                    best = len;
                    bestPos = p;
                    if (len == cap) break;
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

std::size_t palmDocDecompress(std::span<const uint8_t> source, std::span<uint8_t> destination) {
    const uint8_t* s = source.data();
    const std::size_t n = source.size();
    uint8_t* d = destination.data();
    const std::size_t c = destination.size();
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n) {
        if (j >= c) return 0;
        const uint8_t t = s[i++];
        if (t == 0 || (t >= 0x09 && t <= 0x7F)) {
            d[j++] = t;
        } else if (t <= 0x08) {
            if (t > n - i || t > c - j) return 0;
            if (n - i >= 8 && c - j >= 8) {
                std::memcpy(d + j, s + i, 8);  // the run's own t bytes, then slack
            } else {
                std::memcpy(d + j, s + i, t);
            }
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
            uint8_t* to = d + j;
            const uint8_t* from = to - dist;
            if (dist >= 8 && c - j >= kMaxMatch) {
                // Two fixed copies that never overlap their source; bytes past
                // len are overwritten by what follows.
                std::memcpy(to, from, 8);
                std::memcpy(to + 8, from + 8, 2);
            } else {
                for (std::size_t k = 0; k < len; ++k) to[k] = from[k];
            }
            j += len;
        }
    }
    return j;
}

}  // namespace vel
