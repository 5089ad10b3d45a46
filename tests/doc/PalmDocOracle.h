/*
 * Gives the codec tests a slow, plain encoder and decoder to compare against. The encoder writes
 * tokens with each escaped byte on its own, then merges neighbouring escapes into runs within the
 * same buffer. The decoder reverses the format under an output limit and reports malformed input
 * through its flag.
 */
#pragma once

// The PalmDOC encoder written down step by step, string comparisons at every
// window position and a separate merging pass: slow and obviously right. The
// fast encoder must produce exactly its bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vel::test {

inline std::vector<uint8_t> oracleCompress(const std::vector<uint8_t>& s) {
    const std::size_t n = s.size();
    std::vector<uint8_t> out;
    out.reserve(2 * n);

    // First pass.
    std::size_t cur = 0, win = 0, end = 1;
    // A space is held back because it may merge with the next byte: space and 'b' (0x62) become
    // 0xE2. A second space gets no such merge, so both go out plain.
    bool pending = false;
    auto literal = [&](uint8_t b) {
        if (pending) {
            pending = false;
            if (b >= 0x40 && b <= 0x7F) {
                out.push_back(static_cast<uint8_t>(b ^ 0x80));
                return;
            }
            out.push_back(0x20);
        } else if (b == 0x20) {
            pending = true;
            return;
        }
        // These values are codes in the packed format, so as plain bytes they need a run of length
        // one in front.
        if (b >= 0x80 || (b >= 1 && b <= 8)) out.push_back(0x01);
        out.push_back(b);
    };
    while (cur < n) {
        if (cur - win > 2047) win = cur - 2047;
        std::size_t len = end - cur;
        // The search ends at cur at the latest, where the string equals itself. Starting from win
        // loses nothing, since a longer match must also match the shorter prefix.
        std::size_t m = win;
        while (std::memcmp(&s[m], &s[cur], len) != 0) ++m;
        if (m < cur && len <= 10 && end < n) {
            win = m;
        } else {
            if (len <= 3) {
                literal(s[cur]);
                cur += 1;
            } else {
                if (pending) {
                    out.push_back(0x20);
                    pending = false;
                }
                // The string of len bytes is the one that stopped the growth, so the match is one
                // shorter and lies at win.
                std::size_t k = len - 1, d = cur - win;
                if (d > 2047 || k > 10) return {};
                // Distance 3 and length 5 give 3 * 8 + 2 = 0x1A, written as 0x80 0x1A.
                std::size_t x = d * 8 + (k - 3);
                out.push_back(static_cast<uint8_t>(0x80 + (x >> 8)));
                out.push_back(static_cast<uint8_t>(x & 0xFF));
                cur += k;
            }
            win = 0;
        }
        if (end < n) ++end;
    }
    if (pending) out.push_back(0x20);

    // Second pass, in place.
    const std::size_t total = out.size();
    std::size_t r = 0, w = 0;
    while (r < total) {
        uint8_t t = out[r];
        out[w] = t;
        if (t >= 0x80 && t <= 0xBF) {
            // The second byte is copied along, or a value of 0x01 there would be taken for an
            // escape.
            out[w + 1] = out[r + 1];
            r += 2;
            w += 2;
        } else if (t == 0x01) {
            out[w + 1] = out[r + 1];
            // Turns 01 80 01 81 01 82 into 03 80 81 82, stopping at eight bytes. Writing never
            // overtakes reading, as each merge saves a byte.
            while (r + 2 < total && out[r + 2] == 0x01 && out[w] <= 7) {
                ++out[w];
                out[w + out[w]] = out[r + 3];
                r += 2;
            }
            w += out[w] + 1;
            r += 2;
        } else {
            r += 1;
            w += 1;
        }
    }
    out.resize(w);
    return out;
}

// The decoder as the format table reads, one byte at a time; an empty result
// with ok false on malformed input.
inline std::vector<uint8_t> oracleDecompress(const std::vector<uint8_t>& s, std::size_t capacity, bool& ok) {
    std::vector<uint8_t> out;
    // Stays false through every early return; empty input therefore differs from failure by ending
    // with true.
    ok = false;
    std::size_t i = 0;
    while (i < s.size()) {
        if (out.size() >= capacity) return {};
        uint8_t t = s[i++];
        if (t == 0 || (t >= 0x09 && t <= 0x7F)) {
            out.push_back(t);
        } else if (t <= 0x08) {
            for (int k = 0; k < t; ++k) {
                if (i >= s.size() || out.size() >= capacity) return {};
                out.push_back(s[i++]);
            }
        } else if (t >= 0xC0) {
            if (out.size() + 2 > capacity) return {};
            out.push_back(' ');
            out.push_back(static_cast<uint8_t>(t ^ 0x80));
        } else {
            if (i >= s.size()) return {};
            std::size_t x = (std::size_t{t} << 8) | s[i++];
            std::size_t dist = (x & 0x3FFF) >> 3, len = (x & 7) + 3;
            if (dist == 0 || dist > out.size() || out.size() + len > capacity) return {};
            // Byte by byte, so a copy can read what it just wrote: distance 1 and length 10 after
            // "a" give eleven letters.
            for (std::size_t k = 0; k < len; ++k) out.push_back(out[out.size() - dist]);
        }
    }
    ok = true;
    return out;
}

}  // namespace vel::test
