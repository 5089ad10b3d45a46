#pragma once

#include <cstdint>
#include <vector>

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
    // The same, the plain bytes written into spare's memory (taken when
    // its capacity is short) and the compressed bytes' buffer handed back
    // in spare instead of freed: for a caller that decodes on other threads
    // and keeps the allocating and freeing on its own.
    [[nodiscard]] bool decompress(std::vector<uint8_t>& spare);

    int capacity() const { return recordCapacity; }

private:
    int recordCapacity;
};

}  // namespace vel
