#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "rtfread/RTFResult.h"
#include "rtfread/RTFTokenKeyword.h"
#include "streams/InputStreamBuffer.h"

namespace vel {

// Bytes that are text as they stand: all but NUL, CR, LF, backslash and braces.
inline constexpr auto kPlainByte = [] {
    std::array<bool, 256> plain{};
    for (int i = 0; i < 256; ++i) plain[i] = true;
    for (unsigned char c : {'\0', '\r', '\n', '\\', '{', '}'}) plain[c] = false;
    return plain;
}();

// How many of the first bytes of text are plain (kPlainByte), at most all.
std::size_t leadingPlainBytes(std::string_view text);

// The tokens of RTF below the group structure, read from the parser's input:
// control words and symbols, hex escapes, \bin data and whole raw groups.
// Each step answers a result code of RTFResult.h, 0 = done.
class RTFLexer {
public:
    // Longest raw group, in bytes: its length must fit an int.
    static constexpr std::size_t kMaxRawGroupLength = 2147483646;

    explicit RTFLexer(InputStreamBuffer& input) : input(input) {}

    // Right after a backslash: one control word, symbol or hex escape into
    // token. A blank after a control word is consumed, any other delimiter
    // given back. kRtfEndOfInput, or kRtfBadHexDigit in a hex escape.
    int readKeyword(RTFTokenKeyword& token) { return readWordInBlock(token) ? kRtfOk : readOtherKeyword(token); }
    // Exactly two hex digits (either case) into value 0..255.
    int readHexByte(int& value);
    // Drops count raw bytes; kRtfBadBinary for a negative count or too few bytes.
    int skipBinaryData(int count);
    // Reads past white space and control characters; answers the first other
    // character, consumed (-1 at the end).
    int skipSpace();
    // The rest of the current group as raw RTF into text: "{", "\", the name
    // and a blank, then every byte up to and including the closing brace. A
    // composed name may bring its own brace and backslash ("{\*\atnid").
    // Escaped braces do not count and \binN data is copied verbatim. NUL bytes
    // are dropped unless keepZeroBytes. On failure (kRtfEndOfInput,
    // kRtfTooLong beyond kMaxRawGroupLength) text is empty.
    int readGroupRaw(std::string_view name, std::string& text, bool keepZeroBytes);

private:
    // readKeyword for every token readWordInBlock does not take.
    int readOtherKeyword(RTFTokenKeyword& token);
    // readKeyword's step for a control word held whole in the block; false,
    // reading nothing, for any other token. Inline: the parser takes it for
    // nearly every control word.
    bool readWordInBlock(RTFTokenKeyword& token);

    // --- the word steps of readWordInBlock ---
    // Eight bytes at p as one word, the first byte lowest.
    static uint64_t load8(const char* p) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        if constexpr (std::endian::native == std::endian::big) {
            uint64_t swapped = 0;
            for (int i = 0; i < 8; ++i) swapped |= ((w >> (8 * i)) & 0xFF) << (56 - 8 * i);
            w = swapped;
        }
        return w;
    }

    static constexpr uint64_t kOnes = 0x0101010101010101u;
    static constexpr uint64_t kHighs = 0x8080808080808080u;

    // The high bit of every byte of w in lo..hi (both below 0x80).
    static uint64_t bytesBetween(uint64_t w, unsigned lo, unsigned hi) {
        const uint64_t low7 = w & ~kHighs;
        const uint64_t atLeastLo = low7 + kOnes * (0x80 - lo);
        const uint64_t aboveHi = low7 + kOnes * (0x7F - hi);
        return atLeastLo & ~aboveHi & ~w & kHighs;
    }

    // How many of the eight bytes of a mask from bytesBetween lead it unbroken.
    static std::size_t leadingRun(uint64_t mask) {
        return static_cast<std::size_t>(std::countr_zero(~mask & kHighs)) / 8;
    }

    static std::size_t leadingLetters(const char* p) {
        const uint64_t w = load8(p);
        // Upper case folded onto lower case; bytes of other ranges stay apart.
        return leadingRun(bytesBetween(w | kOnes * 0x20, 'a', 'z'));
    }

    InputStreamBuffer& input;  // borrowed
};

// A control word whose letters, short number and delimiter all wait in the
// block is read there in one pass; every other token takes the general path,
// which reads the same fields byte by byte.
inline bool RTFLexer::readWordInBlock(RTFTokenKeyword& t) {
    const std::string_view waiting = input.unread();
    const char* const start = waiting.data();
    // The longest name, a sign, ten digits and the delimiter, with room for
    // the eight-byte steps past them.
    constexpr std::size_t kRoom = RTFTokenKeyword::kMaxNameLength + 1 + 10 + 1 + 8;
    // Near the block's end the general path reads the word byte by byte.
    if (waiting.size() < kRoom) return false;
    std::size_t letters = 0;
    for (std::size_t n = 8; n == 8 && letters <= static_cast<std::size_t>(RTFTokenKeyword::kMaxNameLength);) {
        n = leadingLetters(start + letters);
        letters += n;
    }
    if (letters == 0 || letters > static_cast<std::size_t>(RTFTokenKeyword::kMaxNameLength)) return false;
    const char* const p = start + letters;
    const bool negative = *p == '-';
    const char* const digits = p + (negative ? 1 : 0);
    // Most numbers are short, and most words have none: one loop reads the
    // digits and their value.
    const char* q = digits;
    uint32_t v = 0;
    for (unsigned d; q - digits < 10 && (d = static_cast<unsigned char>(*q) - '0') <= 9; ++q) v = v * 10 + d;
    // Nine digits never overflow; longer numbers saturate on the general path.
    if (q - digits > 9) return false;
    const bool number = q != digits;
    // The name's and the parameter's whole room at once: copies of fixed
    // size need no call.
    std::memcpy(t.nameText.data(), start, t.nameText.size());
    t.nameText[letters] = '\0';
    t.nameSize = static_cast<uint8_t>(letters);
    if (number) {
        std::memcpy(t.parameterChars.data(), p, 16);
        t.parameterSize = static_cast<uint8_t>(q - p);
        t.parameterChars[t.parameterSize] = '\0';
        const auto value = static_cast<int32_t>(v);
        t.parameterValue = negative ? -value : value;
        t.parameterPresent = true;
    } else {
        t.parameterChars[0] = '\0';
        t.parameterSize = 0;
        t.parameterPresent = false;  // a lone minus sign is dropped
    }
    // A blank delimiter is consumed, any other is left to be read.
    input.skip(static_cast<std::size_t>(q - start) + (*q == ' ' ? 1 : 0));
    return true;
}

}  // namespace vel
