#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pdb/PalmRecord.h"

namespace vel {

// A named position in the text, 20 bytes on disk:
//   0  16  name, NUL padded (15 characters at most when created here)
//  16   4  position: byte offset in the uncompressed text, big-endian
// The data bytes of the base record are not written.
class DocBookmarkRecord : public PalmRecord {
public:
    static constexpr unsigned kStoredSize = 20;
    static constexpr int kNameSize = 16;

    // For reading: empty name, position 0.
    DocBookmarkRecord() : PalmRecord(0, 0) {}
    // For reading, keeping the attribute byte and id of the stored record.
    DocBookmarkRecord(uint8_t attributes, uint32_t uniqueId) : PalmRecord(attributes, uniqueId) {}
    // Keeps the first 15 characters of name (null: empty), so it ends in NUL.
    DocBookmarkRecord(const char* name, uint32_t position);
    ~DocBookmarkRecord() override = default;

    // False as soon as the stream refuses a byte.
    [[nodiscard]] bool write(OutputStream& out) override;
    bool writesHeldBytes() const override { return false; }
    // n is the stored record's size; false when below 20, when a name byte is
    // 0xFF or input ends. Bytes beyond the first 20 are ignored.
    [[nodiscard]] bool read(InputStream& in, unsigned n) override;
    unsigned size() const override { return kStoredSize; }

    // The characters up to the first NUL, at most 16.
    std::string name() const;
    uint32_t position() const { return textPosition; }

private:
    std::array<uint8_t, kNameSize> nameBytes{};
    uint32_t textPosition = 0;
};

}  // namespace vel
