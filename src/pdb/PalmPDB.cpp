#include "pdb/PalmPDB.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "pdb/BigEndian.h"

namespace vel {

namespace {

// Passes every byte on and remembers whether the target refused one, so that
// writes whose single results are not examined still fail the whole file.
class CheckedOutputStream : public OutputStream {
public:
    explicit CheckedOutputStream(OutputStream& target) : target(target) {}

    [[nodiscard]] int put(int b) override {
        int r = target.put(b);
        if (r == -1) failed = true;
        return r;
    }
    [[nodiscard]] int writeBytes(const char* buffer, unsigned n) override {
        int r = target.writeBytes(buffer, n);
        if (r < 0 || static_cast<unsigned>(r) != n) failed = true;
        return r;
    }
    [[nodiscard]] bool writeParts(std::span<const std::span<const uint8_t>> parts) override {
        const bool written = target.writeParts(parts);
        if (!written) failed = true;
        return written;
    }
    [[nodiscard]] int flush() override { return target.flush(); }

    bool hadError() const { return failed; }

private:
    OutputStream& target;  // borrowed
    bool failed = false;
};

constexpr uint32_t kRecordEntrySize = 8;
constexpr uint32_t kGapSize = 2;

// Appends up to count bytes (all that is left when toEnd) to the record, in
// blocks and never more than the input holds; false when the input ends
// first, unless toEnd. The records read here are plain records or text
// records, whose put appends.
bool readRecordBytes(InputStream& in, PalmRecord& record, uint32_t count, bool toEnd) {
    constexpr uint64_t kChunk = 65536;
    std::vector<uint8_t>& bytes = record.bytes();
    uint64_t left = toEnd ? UINT64_MAX : count;
    while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min(left, kChunk));
        const std::size_t old = bytes.size();
        bytes.resize(old + want);
        const int got = in.read(reinterpret_cast<char*>(bytes.data() + old), static_cast<int>(want));
        bytes.resize(old + static_cast<std::size_t>(std::max(got, 0)));
        left -= static_cast<uint64_t>(std::max(got, 0));
        if (static_cast<std::size_t>(std::max(got, 0)) < want) return toEnd;
    }
    return true;
}

}  // namespace

PalmPDB::PalmPDB(const char* name, uint32_t type, uint32_t creator) {
    setName(name);
    typeCode = type;
    creatorCode = creator;
}

PalmPDB::~PalmPDB() = default;

int PalmPDB::put(int b) { return current == nullptr ? -1 : current->put(b); }

void PalmPDB::clearRecords() {
    records.clear();
    current = nullptr;
}

PalmRecord* PalmPDB::newRecord(uint8_t attributes, uint32_t uniqueId) {
    records.push_back(std::make_unique<PalmRecord>(attributes, uniqueId));
    current = records.back().get();
    return current;
}

bool PalmPDB::deleteRecord(unsigned i) {
    if (i >= records.size()) return false;
    if (records[i].get() == current) current = nullptr;
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

int PalmPDB::writeBytes(const char* data, int n) {
    for (int i = 0; i < n; ++i) {
        if (put(static_cast<unsigned char>(data[i])) == -1) return -1;
    }
    return n;
}

bool PalmPDB::write(OutputStream& out) {
    if (recordCount() > kMaxRecords) return false;
    const uint32_t n = recordCount();
    numberOfRecords = static_cast<uint16_t>(n);
    // A block read from a file goes back to where it really lies; so does an
    // empty one whose offset was set, which then points at the first record
    // (an offset left as read could point past the end of the new file).
    if (!appInfoBlock.empty() || appInfoAt != 0) appInfoAt = kHeaderSize + kRecordEntrySize * n + kGapSize;

    CheckedOutputStream checked(out);
    if (!writeHeader(checked)) return false;
    uint32_t offset = kHeaderSize + kRecordEntrySize * n + kGapSize +
                      static_cast<uint32_t>(appInfoBlock.size());
    for (const auto& r : records) {
        if (!checked.writeU32(offset)) return false;
        if (checked.put(r->attributes()) == -1) return false;
        uint32_t id = r->uniqueId();
        if (checked.put((id >> 16) & 0xFF) == -1 || checked.put((id >> 8) & 0xFF) == -1 ||
            checked.put(id & 0xFF) == -1) {
            return false;
        }
        offset += r->size();
    }
    if (!checked.writeU16(0)) return false;
    for (uint8_t b : appInfoBlock) {
        if (checked.put(b) == -1) return false;
    }
    // Runs of records whose bytes are written as held go to the stream in
    // one call each, straight from the records.
    std::vector<std::span<const uint8_t>> held;
    auto sendHeld = [&] {
        const bool sent = held.empty() || checked.writeParts(held);
        held.clear();
        return sent;
    };
    for (const auto& r : records) {
        if (r->writesHeldBytes()) {
            const PalmRecord& record = *r;
            held.emplace_back(record.bytes());
            continue;
        }
        if (!sendHeld() || !r->write(checked)) return false;
    }
    if (!sendHeld()) return false;
    return !checked.hadError();
}

bool PalmPDB::read(InputStream& in) {
    clearRecords();
    appInfoBlock.clear();
    readHeader(in);
    if (sortInfoAt != 0) return false;
    std::vector<uint32_t> offsets;
    if (!readRecordList(in, offsets)) return false;

    // Skip to the app-info block or the first record, never past the end of input.
    uint64_t position = kHeaderSize + uint64_t{kRecordEntrySize} * numberOfRecords;
    uint64_t target;
    if (numberOfRecords == 0) {
        target = position + kGapSize;
    } else if (appInfoAt != 0) {
        target = appInfoAt;
    } else {
        target = offsets[0];
    }
    for (; position < target; ++position) {
        if (in.get() < 0) {
            // Without records the gap may be missing; data that should lie
            // beyond the end of the file is not there.
            if (numberOfRecords == 0) break;
            return false;
        }
    }
    if (!readAppInfo(in, offsets)) return false;
    return readRecords(in, offsets);
}

bool PalmPDB::readRecordList(InputStream& in, std::vector<uint32_t>& offsets) {
    for (unsigned i = 0; i < numberOfRecords; ++i) {
        uint32_t offset = 0;
        if (!readBigEndian32(in, offset)) return false;
        offsets.push_back(offset);
        int attributes = in.get();
        int b1 = in.get();
        int b2 = in.get();
        int b3 = in.get();
        if (attributes < 0 || b1 < 0 || b2 < 0 || b3 < 0) return false;
        uint32_t id = static_cast<uint32_t>(b1 * 65536 + b2 * 256 + b3);
        if (newRecord(static_cast<uint8_t>(attributes), id) == nullptr) return false;
    }
    return true;
}

bool PalmPDB::readAppInfo(InputStream& in, const std::vector<uint32_t>& offsets) {
    if (appInfoAt == 0) return true;
    std::array<char, 65536> chunk;
    if (numberOfRecords == 0 || offsets.empty()) {
        for (int got; (got = in.read(chunk.data(), static_cast<int>(chunk.size()))) > 0;) {
            appInfoBlock.insert(appInfoBlock.end(), chunk.data(), chunk.data() + got);
        }
        return true;
    }
    if (offsets[0] < appInfoAt) return false;
    uint32_t left = offsets[0] - appInfoAt;
    while (left > 0) {
        int want = static_cast<int>(std::min<uint32_t>(left, chunk.size()));
        int got = in.read(chunk.data(), want);
        appInfoBlock.insert(appInfoBlock.end(), chunk.data(), chunk.data() + got);
        if (got < want) return false;
        left -= static_cast<uint32_t>(got);
    }
    return true;
}

bool PalmPDB::readRecords(InputStream& in, const std::vector<uint32_t>& offsets) {
    const std::size_t n = std::min<std::size_t>(offsets.size(), records.size());
    for (std::size_t i = 0; i < n; ++i) {
        PalmRecord& r = *records[i];
        if (i + 1 == n) return readRecordBytes(in, r, 0, true);
        // Records lie back to back: an offset that goes backwards overlaps.
        if (offsets[i + 1] < offsets[i]) return false;
        if (!readRecordBytes(in, r, offsets[i + 1] - offsets[i], false)) return false;
    }
    return true;
}

}  // namespace vel
