#include "rtfread/CodePage.h"

#include <iconv.h>

#include <cstddef>
#include <mutex>
#include <string>

namespace vel {

namespace {

// The single-byte pages a table is built for.
constexpr int kPages[] = {437, 850, 852, 866, 874, 1250, 1251, 1252, 1253, 1254, 1255, 1256,
                          1257, 1258};
constexpr std::size_t kPageCount = sizeof kPages / sizeof kPages[0];

struct Slot {
    std::once_flag once;
    CodePage page;
};

Slot& slotAt(std::size_t index) {
    static Slot slots[kPageCount];
    return slots[index];
}

// The code point of one byte in the page of descriptor cd, 0 when unassigned.
uint32_t decodeByte(iconv_t cd, unsigned char byte) {
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[16] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof out;
    (void)iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial state
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    // Pages with combining marks may hold a character back until flushed.
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return 0;
    // Exactly one character: a byte that decomposes into several is not taken.
    if (sizeof out - outLeft != 4) return 0;
    return (uint32_t{out[0]} << 24) | (uint32_t{out[1]} << 16) | (uint32_t{out[2]} << 8) | out[3];
}

}  // namespace

int CodePage::numberOfCharset(int charset) {
    switch (charset) {
        case 0:
        case 77: return 1252;
        case 1: return kFromDocument;
        case 128: return 932;   // Shift-JIS: double-byte, no table here
        case 129: return 949;   // Hangul
        case 130: return 1361;  // Johab
        case 134: return 936;   // GB2312
        case 136: return 950;   // Big5
        case 161: return 1253;  // Greek
        case 162: return 1254;  // Turkish
        case 163: return 1258;  // Vietnamese
        case 177: return 1255;  // Hebrew
        case 178: return 1256;  // Arabic
        case 186: return 1257;  // Baltic
        case 204: return 1251;  // Cyrillic
        case 222: return 874;   // Thai
        case 238: return 1250;  // Central European
        case 254: return 437;   // PC 437
        default: return 0;
    }
}

const CodePage* CodePage::find(int number) {
    for (std::size_t i = 0; i < kPageCount; ++i) {
        if (kPages[i] != number) continue;
        Slot& slot = slotAt(i);
        std::call_once(slot.once, [&] { slot.page.build(number); });
        return slot.page.built ? &slot.page : nullptr;
    }
    return nullptr;
}

void CodePage::build(int number) {
    pageNumber = number;
    const std::string name = "CP" + std::to_string(number);
    iconv_t cd = iconv_open("UTF-32BE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (int b = 0x80; b <= 0xFF; ++b) {
        upperHalf[static_cast<std::size_t>(b - 0x80)] = decodeByte(cd, static_cast<unsigned char>(b));
    }
    iconv_close(cd);
    built = true;
}

int CodePage::byteOf(uint32_t codePoint) const {
    if (codePoint < 0x20) return -1;
    if (codePoint < 0x80) return static_cast<int>(codePoint);
    for (std::size_t i = 0; i < upperHalf.size(); ++i) {
        if (upperHalf[i] == codePoint) return static_cast<int>(0x80 + i);
    }
    return -1;
}

}  // namespace vel
