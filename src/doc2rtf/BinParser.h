#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "rtfread/Parser.h"
#include "streams/InputStreamBuffer.h"
#include "writer/RichFormat.h"

namespace vel {

// Result codes of BinParser::parse, kept in parseError.
inline constexpr int kBinHandlerFailed = 21;    // onParagraphBreak or onTextPart answered false
inline constexpr int kBinTruncated = 22;        // the input ended inside a code
inline constexpr int kBinEmptyBlock = 23;       // a font table or side block of length 0
inline constexpr int kBinBadColorTable = 24;    // a colour table length other than 128
inline constexpr int kBinInvalidCode = 25;      // a code 0x07..0x3F
inline constexpr int kBinBadSideBlock = 26;     // a block handler refused its payload
inline constexpr int kBinWriteFailed = 27;      // a block handler could not write its output

// Decodes the rich binary text of a document into parser events. The stream
// is read in whole chunks from the buffer's source (one text record each for
// a document), so any code, operand or run may continue in the next chunk.
//
//   code  operands                                  event
//   0x00  6 bytes: paragraph format bytes 0-5       onParagraphBreak
//   0x01  u16 n, 4 format bytes, n text bytes       onTextPart (one call per chunk)
//   0x02  -                                         -
//   0x03  u16 n, n bytes of font entries            onFontTable (kind 0x03)
//   0x04  16 bytes of statistics                    -
//   0x05  12 bytes: paragraph format                onParagraphBreak
//   0x06  u8 subtype, u32 n (n >= 1), n bytes       onSideBlock
//   0x40  u8 128, 128 bytes                         onColorTable
//   0x80  as 0x03                                   onFontTable (kind 0x80)
//   0x41-0x7F / 0x81-0xBF / 0xC0-0xFF: u8 / u16 / u32 length, skipped
//   0x07-0x3F: invalid
class BinParser : public Parser {
public:
    explicit BinParser(InputStreamBuffer& input);

    // True when the input ended at a code boundary; false with parseError set.
    [[nodiscard]] bool parse() override;

    bool onTextPart(const char* /*data*/, int /*length*/, bool /*first*/,
                    int /*remaining*/) override {
        return true;
    }

protected:
    // The format of the run being delivered; a special run (byte 3 bit 7)
    // resets it to kDefaultCharFormat once delivered.
    CharFormat charFormat;
    // The format the last paragraph code set.
    ParagraphFormat paragraphFormat;

    // Lets a block handler (whose answer the format does not carry) stop the
    // parse: checked after every code.
    void failParse(int code) { blockFailure = code; }

private:
    // Moves to the next chunk; false when the source has none.
    bool nextChunk();
    // Takes n bytes into out, across chunks; false when the input ends first.
    // Mostly a few bytes of a known count that lie in the current chunk:
    // inline, so that the copy is one of that size.
    bool take(uint8_t* out, std::size_t n) {
        if (static_cast<std::size_t>(chunkLeft) < n) return takeAcross(out, n);
        std::memcpy(out, chunk, n);
        chunk += n;
        chunkLeft -= static_cast<int>(n);
        return true;
    }
    bool takeAcross(uint8_t* out, std::size_t n);
    // A big-endian number of 1 to 4 bytes.
    bool takeNumber(std::size_t bytes, uint32_t& value) {
        uint8_t raw[4];
        if (!take(raw, bytes)) return false;
        value = 0;
        for (std::size_t i = 0; i < bytes; ++i) value = (value << 8) | raw[i];
        return true;
    }
    // Appends n payload bytes to out as they arrive, so a length read from
    // the file is never allocated before its bytes exist.
    bool takePayload(uint32_t n, std::vector<char>& out);
    bool skip(uint32_t n);
    int readRun();

    const char* chunk = nullptr;
    int chunkLeft = 0;
    int blockFailure = 0;
};

}  // namespace vel
