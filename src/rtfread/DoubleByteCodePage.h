#pragma once

#include <cstdint>
#include <vector>

namespace vel {

// A double-byte Windows code page (Shift-JIS, GBK, Hangul, Big5, Johab): the
// one or two bytes that stand for a Unicode character of the basic plane.
// Built at first use from the C library's character conversion.
class DoubleByteCodePage {
public:
    // The page of number (932, 936, 949, 950, 1361), or nullptr for another
    // number or one the C library cannot convert. Built once per page, safe
    // to call from several threads.
    static const DoubleByteCodePage* find(int number);

    // The bytes of codePoint, high byte first for a pair: a value below 0x100
    // is one byte, above it a lead and a trail byte; -1 when the page lacks
    // the character. Below 0x20 nothing is answered.
    int bytesOf(uint32_t codePoint) const;

private:
    std::vector<uint16_t> bytes;  // by code point; 0 where the page lacks it
    bool built = false;

    void build(int number);
};

}  // namespace vel
