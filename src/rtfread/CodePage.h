#pragma once

#include <array>
#include <cstdint>

namespace vel {

// A single-byte Windows or DOS code page: which byte stands for a Unicode
// character. Bytes 0x00-0x7F are ASCII in every page here; the upper half
// comes from the C library's character conversion, built at first use.
class CodePage {
public:
    // The page of a font's \fcharset (a double-byte one has no table here:
    // see DoubleByteCodePage), 0 for symbol, OEM or unknown, kFromDocument for the default charset (1), which
    // takes the document's \ansicpg. Mac Roman (77) gives Windows-1252: a Mac
    // font's text is stored as Windows-1252.
    static constexpr int kFromDocument = -1;
    static int numberOfCharset(int charset);

    // The table of code page number, or nullptr when there is none (a
    // double-byte or unknown page, or one the C library cannot convert).
    // Built once per page, safe to call from several threads.
    static const CodePage* find(int number);

    // The byte of codePoint (0..0x10FFFF), or -1 when the page lacks it.
    // Below 0x20 nothing is answered: control characters are not text here.
    int byteOf(uint32_t codePoint) const;
    // The Unicode code point of byte, 0 when the page leaves it unassigned.
    uint32_t codePointOf(unsigned char byte) const { return byte < 0x80 ? byte : upperHalf[byte - 0x80u]; }

    int number() const { return pageNumber; }

private:
    // Unicode code point of each byte 0x80..0xFF; 0 where the byte is unassigned.
    std::array<uint32_t, 128> upperHalf{};
    int pageNumber = 0;
    bool built = false;

    void build(int number);
};

}  // namespace vel
