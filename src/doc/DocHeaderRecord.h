#pragma once

#include <cstdint>
#include <vector>

#include "pdb/PalmRecord.h"

namespace vel {

// Record 0 of a document database, held as numbers. Big-endian on disk:
//
//  offset size field
//   0      2   version: bits 0-1 1 = uncompressed, 2 = compressed; bit 2 rich; bit 3 kept
//   2      2   spare (0)
//   4      4   textLength: uncompressed text bytes in all text records
//   8      2   recordCount: text records T
//  10      2   recordSize: 4096
//  12      4   position: a reading position in the text
//  16    2 x T sizes: uncompressed size of each text record
//
// The data bytes of the base record stay empty.
class DocHeaderRecord : public PalmRecord {
public:
    static constexpr unsigned kFixedSize = 16;

    DocHeaderRecord() : PalmRecord(0, 0) {}
    // Keeps the attribute byte and id of a record read from a file.
    DocHeaderRecord(uint8_t attributes, uint32_t uniqueId) : PalmRecord(attributes, uniqueId) {}
    ~DocHeaderRecord() override = default;

    // The record takes no bytes: -1.
    [[nodiscard]] int put(int b) override;
    // False, writing nothing, when recordCount differs from the size table's
    // length; false as soon as the stream refuses a byte.
    [[nodiscard]] bool write(OutputStream& out) override;
    bool writesHeldBytes() const override { return false; }
    // n is the stored record's size; false when it is below size() or the
    // size table is cut (an odd trailing byte).
    [[nodiscard]] bool read(InputStream& in, unsigned n) override;
    unsigned size() const override {
        return kFixedSize + (sizesWritten ? 2 * static_cast<unsigned>(sizeTable.size()) : 0);
    }
    virtual void addSize(uint16_t v) { sizeTable.push_back(v); }

    uint16_t version() const { return versionBits; }
    void setVersion(uint16_t v) { versionBits = v; }
    uint16_t spare() const { return spareWord; }
    void setSpare(uint16_t v) { spareWord = v; }
    uint32_t textLength() const { return totalLength; }
    void setTextLength(uint32_t v) { totalLength = v; }
    uint16_t recordCount() const { return textRecords; }
    void setRecordCount(uint16_t v) { textRecords = v; }
    uint16_t recordSize() const { return maxRecordBytes; }
    void setRecordSize(uint16_t v) { maxRecordBytes = v; }
    uint32_t position() const { return readingPosition; }
    void setPosition(uint32_t v) { readingPosition = v; }
    const std::vector<uint16_t>& sizes() const { return sizeTable; }
    void clearSizes() { sizeTable.clear(); }
    // False: the record is written as its 16 fixed bytes alone, the plain
    // PalmDOC header; the sizes are still kept in memory. True by default.
    void setSizesWritten(bool v) { sizesWritten = v; }
    // In memory only: the side records are compressed while the body is not.
    bool sideRecordsCompressed() const { return sideCompressed; }
    void setSideRecordsCompressed(bool v) { sideCompressed = v; }

    // Clears bits 0-1 of version and sets 2 (compressed) or 1; other bits stay.
    void setCompressed(bool compressed) {
        versionBits = static_cast<uint16_t>((versionBits & ~3u) | (compressed ? 2u : 1u));
    }
    bool isCompressed() const { return (versionBits & 2) != 0; }

private:
    uint16_t versionBits = 1;
    uint16_t spareWord = 0;
    uint32_t totalLength = 0;
    uint16_t textRecords = 0;
    uint16_t maxRecordBytes = 4096;
    uint32_t readingPosition = 0;
    std::vector<uint16_t> sizeTable;
    bool sideCompressed = false;
    bool sizesWritten = true;
};

}  // namespace vel
