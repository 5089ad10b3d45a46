#pragma once

#include <cstdint>

#include "streams/OutputStream.h"
#include "writer/AbstractWriter.h"

namespace vel {

// Writes the records of the rich text format that need no collecting, each as
// its code byte and operands (big-endian) through writeByte and writeBytes.
// Every operation answers true only when every byte was written.
class BinWriter : public AbstractWriter {
public:
    explicit BinWriter(OutputStream& out) : AbstractWriter(out, 0, 1252) {}

    // 0x02, 0x04, then the four numbers.
    bool writeDocumentHeader(uint32_t paragraphCount, uint32_t runCount, uint32_t textLength,
                             uint32_t tableBytes) override;
    // 0x80, u16 length, data.
    bool writeFontTableBlock(const void* data, uint16_t length) override;
    // 0x40, length as one byte, table.
    bool writeColorTableBlock(const unsigned char* table, uint16_t length) override;
    // 0x01, u16 text length, the 4 format bytes.
    bool writeCharFormat(const unsigned char format[4], uint16_t textLength) override;
    bool writeRunText(const char* data, uint16_t length) override;
    // 0x05, the 12 format bytes.
    bool writeParagraphFormat(const unsigned char format[12]) override;
};

}  // namespace vel
