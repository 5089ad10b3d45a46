#pragma once

#include <cstdint>
#include <vector>

#include "streams/OutputStream.h"

namespace vel {

// An output stream that keeps the bytes of each category apart and cuts them
// into records the way a document output stream does: a switch to another
// category after a non-empty record starts a new record; categories above 15
// are refused. `failAfter` makes every put after that many bytes fail;
// `refusedCategory` is refused as a switch; the puts numbered `refuseFrom` to
// `refuseFrom + refuseCount - 1` (counting refused ones too) fail while those
// after them succeed again.
class RecordingStream : public OutputStream {
public:
    using Bytes = std::vector<uint8_t>;
    struct Record {
        int category = 0;
        Bytes bytes;
        bool operator==(const Record&) const = default;
    };

    RecordingStream() { records.push_back(Record{}); }

    int put(int b) override {
        const size_t attempt = attempts++;
        if (attempt >= refuseFrom && attempt - refuseFrom < refuseCount) return -1;
        if (written >= failAfter) return -1;
        ++written;
        records.back().bytes.push_back(static_cast<uint8_t>(b & 0xFF));
        return b & 0xFF;
    }
    int flush() override { return 0; }
    bool setCategory(int b) override {
        if (b < 0 || b > 15 || b == refusedCategory) return false;
        if (b == category()) return true;
        if (!records.back().bytes.empty()) records.push_back(Record{});
        records.back().category = b;
        return OutputStream::setCategory(b);
    }

    // All bytes of one category, in order.
    Bytes bytesOf(int wanted) const {
        Bytes out;
        for (const Record& r : records)
            if (r.category == wanted) out.insert(out.end(), r.bytes.begin(), r.bytes.end());
        return out;
    }
    size_t size() const { return written; }

    std::vector<Record> records;
    size_t failAfter = SIZE_MAX;
    int refusedCategory = -1;
    size_t refuseFrom = SIZE_MAX;
    size_t refuseCount = 0;

private:
    size_t written = 0;
    size_t attempts = 0;
};

}  // namespace vel
