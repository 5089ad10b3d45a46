/*
 * Turns each record into a code byte, its operands and raw bytes, passed in order to the inherited
 * write calls. The && chains stop at the first failed write, so a false answer can leave part of a
 * record written.
 */
#include "writer/BinWriter.h"

#include "writer/RichFormat.h"

namespace vel {

namespace {

bool writeU32(AbstractWriter& w, uint32_t v) {
    return w.writeWord(static_cast<uint16_t>(v >> 16)) && w.writeWord(static_cast<uint16_t>(v));
}

}  // namespace

bool BinWriter::writeDocumentHeader(uint32_t paragraphCount, uint32_t runCount,
                                    uint32_t textLength, uint32_t tableBytes) {
    return writeByte(kCodeDocumentMark) && writeByte(kCodeStatistics) &&
           writeU32(*this, paragraphCount) && writeU32(*this, runCount) &&
           writeU32(*this, textLength) && writeU32(*this, tableBytes);
}

bool BinWriter::writeFontTableBlock(const void* data, uint16_t length) {
    return writeByte(kCodeFontTable) && writeWord(length) && writeBytes(data, length);
}

bool BinWriter::writeColorTableBlock(const unsigned char* table, uint16_t length) {
    // The length goes out as one byte while the full length is written after it, so the two agree
    // only up to 255; the 128-byte colour table fits.
    return writeByte(kCodeColorTable) && writeByte(length & 0xFF) && writeBytes(table, length);
}

// textLength announces text that is not written here: writeRunText must follow with exactly that
// many bytes.
bool BinWriter::writeCharFormat(const unsigned char format[4], uint16_t textLength) {
    return writeByte(kCodeRun) && writeWord(textLength) && writeBytes(format, kCharFormatSize);
}

bool BinWriter::writeRunText(const char* data, uint16_t length) {
    return writeBytes(data, length);
}

bool BinWriter::writeParagraphFormat(const unsigned char format[12]) {
    return writeByte(kCodeParagraph) && writeBytes(format, kParagraphFormatSize);
}

}  // namespace vel
