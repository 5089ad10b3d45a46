/*
 * Moves the Palm database header between memory and a byte stream, field by field. Reading and
 * writing each list the fields in disk order, so a change to one list needs the same change in the
 * other. Reading reports no cut input; writing stops at the first refusal, leaving earlier bytes
 * sent.
 */
#include "pdb/PalmFile.h"

#include <ctime>

#include "pdb/BigEndian.h"

namespace vel {

// Unix time 0 gives 2082844800; 2212122496 wraps to 0.
uint32_t PalmFile::palmNow() {
    // Palm dates count from 1904 in 32 bits and wrap like the device's own.
    return static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)) + kPalmEpochOffset);
}

PalmFile::PalmFile() {
    created = palmNow();
    modified = created;
}

int PalmFile::put(int /*b*/) { return -1; }

void PalmFile::setName(const char* name) {
    if (name == nullptr) return;
    // Without this, "notes" set over "calendar" would read back as "notesdar".
    nameBytes.fill(0);
    for (int i = 0; i < kNameSize && name[i] != '\0'; ++i) {
        nameBytes[static_cast<std::size_t>(i)] = static_cast<uint8_t>(name[i]);
    }
}

std::string PalmFile::name() const {
    std::string s;
    for (uint8_t b : nameBytes) {
        if (b == 0) break;
        s.push_back(static_cast<char>(b));
    }
    return s;
}

bool PalmFile::readHeader(InputStream& in) {
    for (uint8_t& b : nameBytes) {
        int c = in.get();
        // 0xFF is no NUL, so name() keeps these filler bytes.
        b = c < 0 ? 0xFF : static_cast<uint8_t>(c);
    }
    readBigEndian16(in, attributeFlags);
    readBigEndian16(in, versionNumber);
    for (uint32_t* field : {&created, &modified, &backedUp, &modificationCount, &appInfoAt,
                            &sortInfoAt, &typeCode, &creatorCode, &idSeed, &nextListId}) {
        readBigEndian32(in, *field);
    }
    readBigEndian16(in, numberOfRecords);
    return true;
}

bool PalmFile::writeHeader(OutputStream& out) {
    if (nameBytes[0] == 0 || typeCode == 0 || creatorCode == 0) return false;
    for (uint8_t b : nameBytes) {
        if (out.put(b) == -1) return false;
    }
    if (!out.writeU16(attributeFlags) || !out.writeU16(versionNumber)) return false;
    // Ten fields of 4 bytes fill offsets 36 to 75.
    for (uint32_t field : {created, modified, backedUp, modificationCount, appInfoAt, sortInfoAt,
                           typeCode, creatorCode, idSeed, nextListId}) {
        if (!out.writeU32(field)) return false;
    }
    return out.writeU16(numberOfRecords);
}

}  // namespace vel
