/*
 * Turns the decoding that iconv offers into the opposite lookup, from a Unicode character to its
 * bytes in a double-byte page. find picks the page's slot and lets build fill it under call_once,
 * so callers share one table that does not change afterwards; bytesOf is then a plain index by
 * code point. A page whose converter cannot be opened stays unbuilt, and find answers nullptr for
 * it from then on, without another try.
 */
#include "rtfread/DoubleByteCodePage.h"

#include <iconv.h>

#include <cstddef>
#include <mutex>
#include <string>

namespace vel {

namespace {

constexpr int kPages[] = {932, 936, 949, 950, 1361};
constexpr std::size_t kPageCount = sizeof kPages / sizeof kPages[0];

struct Slot {
    std::once_flag once;
    DoubleByteCodePage page;
};

Slot& slotAt(std::size_t index) {
    static Slot slots[kPageCount];
    return slots[index];
}

// The code point that the length bytes of in decode to in the page of cd;
// 0 when they are not exactly one character of the basic plane.
uint32_t decode(iconv_t cd, const unsigned char* in, std::size_t length) {
    char source[2] = {static_cast<char>(in[0]), length > 1 ? static_cast<char>(in[1]) : '\0'};
    unsigned char out[16] = {};
    char* inPtr = source;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = length;
    std::size_t outLeft = sizeof out;
    (void)iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    // Requiring the two high bytes to be zero keeps the result at or below 0xFFFF, so build can
    // index its 0x10000 entries without a range check.
    if (inLeft != 0 || sizeof out - outLeft != 4 || out[0] != 0 || out[1] != 0) return 0;
    return (uint32_t{out[2]} << 8) | out[3];
}

}  // namespace

const DoubleByteCodePage* DoubleByteCodePage::find(int number) {
    for (std::size_t i = 0; i < kPageCount; ++i) {
        if (kPages[i] != number) continue;
        Slot& slot = slotAt(i);
        std::call_once(slot.once, [&] { slot.page.build(number); });
        return slot.page.built ? &slot.page : nullptr;
    }
    return nullptr;
}

void DoubleByteCodePage::build(int number) {
    const std::string name = "CP" + std::to_string(number);
    iconv_t cd = iconv_open("UTF-32BE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    bytes.assign(0x10000, 0);
    // Single bytes first, so that a character with both forms takes the shorter.
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        const unsigned char in[1] = {static_cast<unsigned char>(b)};
        const uint32_t cp = decode(cd, in, 1);
        // The 0x80 bound passes over both a failed decode (0) and ASCII, which bytesOf answers
        // without the table.
        if (cp >= 0x80 && bytes[cp] == 0) bytes[cp] = static_cast<uint16_t>(b);
    }
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const unsigned char in[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
            const uint32_t cp = decode(cd, in, 2);
            // Among several pairs for one character the lowest lead, then the lowest trail, is
            // kept. In page 932 the pair 82 A0 decodes to U+3042, so bytes[0x3042] becomes 0x82A0.
            if (cp >= 0x80 && bytes[cp] == 0) bytes[cp] = static_cast<uint16_t>(lead << 8 | trail);
        }
    }
    iconv_close(cd);
    built = true;
}

int DoubleByteCodePage::bytesOf(uint32_t codePoint) const {
    if (codePoint < 0x20) return -1;
    if (codePoint < 0x80) return static_cast<int>(codePoint);
    if (codePoint >= bytes.size() || bytes[codePoint] == 0) return -1;
    return bytes[codePoint];
}

}  // namespace vel
