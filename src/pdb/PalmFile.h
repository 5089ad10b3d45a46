#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "streams/InputStream.h"
#include "streams/OutputStream.h"

namespace vel {

// A four-character code as stored in a file: the first character in the most
// significant byte ("TEXt" is 0x54455874).
constexpr uint32_t fourCharCode(std::string_view code) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        v = (v << 8) | (i < code.size() ? static_cast<unsigned char>(code[i]) : 0u);
    }
    return v;
}

// Seconds from 1904-01-01 (Palm dates) to 1970-01-01 (Unix time).
inline constexpr uint32_t kPalmEpochOffset = 2082844800u;

// The 78-byte header of a Palm database file. Big-endian on disk:
//
//  offset size field
//   0     32   name, NUL padded (a 32-character name has no NUL)
//  32      2   attributes        34  2  version
//  36      4   creation date     40  4  modification date   (seconds since 1904)
//  44      4   last backup date  48  4  modification number
//  52      4   app-info offset   56  4  sort-info offset
//  60      4   type              64  4  creator
//  68      4   unique-id seed    72  4  next record list id
//  76      2   number of records
class PalmFile {
public:
    static constexpr int kNameSize = 32;
    static constexpr int kHeaderSize = 78;

    // All fields 0; creation and modification dates set to now.
    PalmFile();
    // A bare header holds no records: -1.
    [[nodiscard]] virtual int put(int b);
    virtual ~PalmFile() = default;
    PalmFile(const PalmFile&) = delete;
    PalmFile& operator=(const PalmFile&) = delete;

    // Reads the 78 header bytes. A field cut short by the end of input keeps
    // its previous value; a missing name byte is stored as 0xFF. Always true.
    bool readHeader(InputStream& in);
    // False, writing nothing, when the name is empty or type or creator is 0;
    // false as soon as the stream refuses a byte.
    [[nodiscard]] bool writeHeader(OutputStream& out);

    // Null changes nothing; otherwise the first 32 characters at most.
    void setName(const char* name);
    // The characters of the name field up to the first NUL, at most 32.
    std::string name() const;
    const std::array<uint8_t, kNameSize>& nameField() const { return nameBytes; }

    uint16_t attributes() const { return attributeFlags; }
    void setAttributes(uint16_t v) { attributeFlags = v; }
    uint16_t version() const { return versionNumber; }
    void setVersion(uint16_t v) { versionNumber = v; }
    uint32_t creationDate() const { return created; }
    void setCreationDate(uint32_t v) { created = v; }
    uint32_t modificationDate() const { return modified; }
    void setModificationDate(uint32_t v) { modified = v; }
    uint32_t backupDate() const { return backedUp; }
    void setBackupDate(uint32_t v) { backedUp = v; }
    uint32_t modificationNumber() const { return modificationCount; }
    uint32_t appInfoOffset() const { return appInfoAt; }
    void setAppInfoOffset(uint32_t v) { appInfoAt = v; }
    uint32_t sortInfoOffset() const { return sortInfoAt; }
    uint32_t type() const { return typeCode; }
    void setType(uint32_t v) { typeCode = v; }
    uint32_t creator() const { return creatorCode; }
    void setCreator(uint32_t v) { creatorCode = v; }
    uint32_t uniqueIdSeed() const { return idSeed; }
    uint32_t nextRecordListId() const { return nextListId; }
    // The count held in the header (as read, or as last written).
    uint16_t headerRecordCount() const { return numberOfRecords; }

    // The current time in Palm seconds.
    static uint32_t palmNow();

protected:
    std::array<uint8_t, kNameSize> nameBytes{};
    uint16_t attributeFlags = 0;
    uint16_t versionNumber = 0;
    uint32_t created = 0;
    uint32_t modified = 0;
    uint32_t backedUp = 0;
    uint32_t modificationCount = 0;
    uint32_t appInfoAt = 0;
    uint32_t sortInfoAt = 0;
    uint32_t typeCode = 0;
    uint32_t creatorCode = 0;
    uint32_t idSeed = 0;
    uint32_t nextListId = 0;
    uint16_t numberOfRecords = 0;
};

}  // namespace vel
