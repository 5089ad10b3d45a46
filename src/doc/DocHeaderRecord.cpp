/*
 * Converts the header between its fields and big-endian bytes: 16 fixed bytes, then a table of
 * 16-bit sizes, which read appends to and write emits only while sizesWritten is set.
 */
#include "doc/DocHeaderRecord.h"

#include "pdb/BigEndian.h"

namespace vel {

int DocHeaderRecord::put(int /*b*/) { return -1; }

bool DocHeaderRecord::write(OutputStream& out) {
    // Applies even when sizesWritten is false, so the table must match the record count before any
    // write.
    if (textRecords != sizeTable.size()) return false;
    if (!out.writeU16(versionBits) || !out.writeU16(spareWord) || !out.writeU32(totalLength) ||
        !out.writeU16(textRecords) || !out.writeU16(maxRecordBytes) ||
        !out.writeU32(readingPosition)) {
        return false;
    }
    for (std::size_t i = 0; sizesWritten && i < sizeTable.size(); ++i) {
        if (!out.writeU16(sizeTable[i])) return false;
    }
    return true;
}

bool DocHeaderRecord::read(InputStream& in, unsigned n) {
    // Taken before the loop, since each push_back can raise size().
    const unsigned start = size();
    if (n < start) return false;
    // A field cut short keeps its value; the caller's n says what must be there.
    readBigEndian16(in, versionBits);
    readBigEndian16(in, spareWord);
    readBigEndian32(in, totalLength);
    readBigEndian16(in, textRecords);
    readBigEndian16(in, maxRecordBytes);
    readBigEndian32(in, readingPosition);
    // For a new record and n = 20, offsets 16 and 18 yield two sizes.
    for (uint64_t offset = start; offset < n; offset += 2) {
        uint16_t v = 0;
        if (!readBigEndian16(in, v)) return false;
        sizeTable.push_back(v);
    }
    versionBits &= 0x0F;
    return true;
}

}  // namespace vel
