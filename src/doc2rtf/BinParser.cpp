/*
 * Splits a rich binary text stream into codes and passes the operands of most of them to virtual
 * handlers. parse reads one code byte, picks the operand layout from it, and lets the take, skip
 * and run helpers consume what follows. They all advance the same cursor, chunk and chunkLeft, and
 * call nextChunk when it runs dry, so an operand may straddle chunks. A helper that meets the end
 * of input answers with a failure, which parse records as the error before it stops.
 */
#include "doc2rtf/BinParser.h"

#include <algorithm>
#include <cstring>

namespace vel {

BinParser::BinParser(InputStreamBuffer& input) : Parser(input) {}

bool BinParser::nextChunk() {
    const char* data = nullptr;
    int length = 0;
    // A failed read leaves chunkLeft at 0, so the next attempt to read asks the source again
    // instead of using a stale pointer.
    if (input.sourceStream().nextBlock(&data, &length) <= 0 || length <= 0) {
        chunk = nullptr;
        chunkLeft = 0;
        return false;
    }
    chunk = data;
    chunkLeft = length;
    return true;
}

// With 1 byte left and n = 4, the first pass copies 1 byte and the second copies 3 from the next
// chunk. On false, out may be partly filled.
bool BinParser::takeAcross(uint8_t* out, std::size_t n) {
    while (n > 0) {
        if (chunkLeft == 0 && !nextChunk()) return false;
        std::size_t part = std::min(n, static_cast<std::size_t>(chunkLeft));
        std::memcpy(out, chunk, part);
        out += part;
        n -= part;
        chunk += part;
        chunkLeft -= static_cast<int>(part);
    }
    return true;
}

bool BinParser::takePayload(uint32_t n, std::vector<char>& out) {
    out.clear();
    // Reserve no more than a record's worth up front; larger blocks grow as
    // their bytes arrive.
    out.reserve(std::min<uint32_t>(n, 65536));
    while (n > 0) {
        if (chunkLeft == 0 && !nextChunk()) return false;
        uint32_t part = std::min(n, static_cast<uint32_t>(chunkLeft));
        out.insert(out.end(), chunk, chunk + part);
        n -= part;
        chunk += part;
        chunkLeft -= static_cast<int>(part);
    }
    return true;
}

bool BinParser::skip(uint32_t n) {
    while (n > 0) {
        if (chunkLeft == 0 && !nextChunk()) return false;
        uint32_t part = std::min(n, static_cast<uint32_t>(chunkLeft));
        n -= part;
        chunk += part;
        chunkLeft -= static_cast<int>(part);
    }
    return true;
}

// Run: u16 length n, 4 format bytes, n text bytes handed on where they lie.
int BinParser::readRun() {
    uint32_t n = 0;
    if (!takeNumber(2, n)) return kBinTruncated;
    if (!take(charFormat.data(), kCharFormatSize)) return kBinTruncated;
    if (n == 0) {
        // An empty run still makes one call, with first true and nothing remaining, so its format
        // reaches the handler.
        if (!onTextPart(chunk, 0, true, 0)) return kBinHandlerFailed;
    } else {
        bool first = true;
        int remaining = static_cast<int>(n);
        while (remaining > 0) {
            if (chunkLeft == 0 && !nextChunk()) return kBinTruncated;
            int part = std::min(remaining, chunkLeft);
            // The cursor moves on before the handler runs. A run of 10 bytes with 6 left in the
            // chunk gives (6, first, 4 remaining), then (4, not first, 0 remaining).
            const char* piece = chunk;
            chunk += part;
            chunkLeft -= part;
            remaining -= part;
            if (!onTextPart(piece, part, first, remaining)) return kBinHandlerFailed;
            first = false;
        }
    }
    if (charFormat.isSpecial()) charFormat = kDefaultCharFormat;
    return 0;
}

bool BinParser::parse() {
    // The answer can be ignored: on empty input chunkLeft stays 0 and the loop's own test ends the
    // parse with true.
    nextChunk();
    std::vector<char> payload;
    for (;;) {
        if (chunkLeft == 0 && !nextChunk()) return true;
        int code = static_cast<unsigned char>(*chunk);
        ++chunk;
        --chunkLeft;

        int rc = 0;
        uint32_t n = 0;
        switch (code) {
        case 0x00:
            if (!take(paragraphFormat.data(), kShortParagraphSize)) {
                rc = kBinTruncated;
                break;
            }
            // Clears bytes 6 and up, which an earlier 0x05 code may have set.
            std::fill(paragraphFormat.bytes.begin() + kShortParagraphSize, paragraphFormat.bytes.end(), 0);
            if (!onParagraphBreak()) rc = kBinHandlerFailed;
            break;
        case 0x05:
            if (!take(paragraphFormat.data(), kParagraphFormatSize)) rc = kBinTruncated;
            else if (!onParagraphBreak()) rc = kBinHandlerFailed;
            break;
        case 0x01:
            rc = readRun();
            break;
        case 0x02:
            break;
        case 0x03:
        case 0x80:
            if (!takeNumber(2, n)) rc = kBinTruncated;
            else if (n == 0) rc = kBinEmptyBlock;
            else if (!takePayload(n, payload)) rc = kBinTruncated;
            else onFontTable(payload.data(), static_cast<int>(n), code);
            break;
        case 0x04:
            if (!skip(kStatisticsSize)) rc = kBinTruncated;
            break;
        case 0x06: {
            uint32_t subtype = 0;
            if (!takeNumber(1, subtype) || !takeNumber(4, n)) rc = kBinTruncated;
            else if (n == 0) rc = kBinEmptyBlock;
            // No input of this size can exist: the handler takes an int length.
            else if (n > static_cast<uint32_t>(INT32_MAX)) rc = kBinTruncated;
            else if (!takePayload(n, payload)) rc = kBinTruncated;
            else onSideBlock(static_cast<int>(subtype), payload.data(), static_cast<int>(n));
            break;
        }
        case 0x40:
            if (!takeNumber(1, n)) rc = kBinTruncated;
            else if (n != kColorTableSize) rc = kBinBadColorTable;
            else if (!takePayload(n, payload)) rc = kBinTruncated;
            else onColorTable(reinterpret_cast<const unsigned char*>(payload.data()), 128);
            break;
        default:
            // What gets here below 0x40 has no known length, so it cannot be stepped over. Higher
            // codes can: 0x90 0x00 0x05 skips five bytes.
            if (code < 0x40) {
                rc = kBinInvalidCode;
                break;
            }
            // The top two bits give the width of the length field.
            if (!takeNumber(code < 0x80 ? 1 : code < 0xC0 ? 2 : 4, n)) rc = kBinTruncated;
            else if (!skip(n)) rc = kBinTruncated;
            break;
        }
        // Picks up a failParse call made by a handler; an error of the code itself takes
        // precedence.
        if (rc == 0) rc = blockFailure;
        if (rc != 0) {
            setParseError(rc);
            return false;
        }
        // Payload copies live only while their handler runs.
        if (payload.capacity() > 65536) std::vector<char>().swap(payload);
    }
}

}  // namespace vel
