#pragma once

#include <array>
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
    // reading nothing, for any other token.
    bool readWordInBlock(RTFTokenKeyword& token);
    // The same within the block's last bytes.
    bool readWordNearEnd(RTFTokenKeyword& token);

    InputStreamBuffer& input;  // borrowed
};

}  // namespace vel
