#pragma once

#include <cstdint>

#include "pdb/PalmRecord.h"

namespace vel {

// A text record of a document database: up to capacity bytes of the text
// stream, held plain or PalmDOC-compressed (the database knows which).
class DocTextRecord : public PalmRecord {
public:
    DocTextRecord(int capacity, uint8_t attributes, uint32_t uniqueId)
        : PalmRecord(attributes, uniqueId), recordCapacity(capacity) {}
    ~DocTextRecord() override = default;

    // Both leave an empty record unchanged and answer true, and leave the
    // record unchanged and answer false when the conversion fails.
    [[nodiscard]] bool compress();
    // Fails when the plain form would exceed the capacity.
    [[nodiscard]] bool decompress();

    int capacity() const { return recordCapacity; }

private:
    int recordCapacity;
};

}  // namespace vel
