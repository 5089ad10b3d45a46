#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pdb/PalmFile.h"
#include "pdb/PalmRecord.h"

namespace vel {

// A Palm database in memory: the header, the owned records in list order, the
// application-info block (only ever filled by reading) and a current record
// that put appends to.
//
// File layout after the 78-byte header, n records, A app-info bytes:
//   78          8 x n  per record: offset (4), attribute byte, unique id (3)
//   78 + 8n     2      gap, 0
//   80 + 8n     A      application-info block
//   80 + 8n + A        the records back to back, in list order
class PalmPDB : public PalmFile {
public:
    // The 16-bit record count cannot describe more records.
    static constexpr unsigned kMaxRecords = 65535;

    // name may be null (no name).
    PalmPDB(const char* name, uint32_t type, uint32_t creator);
    // put on the current record; -1 when there is none.
    [[nodiscard]] int put(int b) override;
    ~PalmPDB() override;

    // Deletes every record; no current record.
    virtual void clearRecords();
    // The whole file. False when the header cannot be written, when there are
    // more than kMaxRecords records, when a record refuses to write, or when
    // the stream refused any byte.
    [[nodiscard]] virtual bool write(OutputStream& out);
    // Replaces the records by those of the file. False on a structural
    // problem (sort-info block, a cut record list, a cut middle record, an
    // app-info block that does not fit, offsets that go backwards).
    [[nodiscard]] virtual bool read(InputStream& in);
    virtual unsigned recordCount() const { return static_cast<unsigned>(records.size()); }
    // i below recordCount().
    virtual PalmRecord* record(unsigned i) { return records[i].get(); }
    // A new empty record, appended and made current.
    virtual PalmRecord* newRecord(uint8_t attributes, uint32_t uniqueId);
    // False when i is not below recordCount().
    virtual bool deleteRecord(unsigned i);
    // put of each byte; -1 as soon as one fails, else n.
    [[nodiscard]] virtual int writeBytes(const char* data, int n);
    [[nodiscard]] virtual bool readAppInfo(InputStream& in, const std::vector<uint32_t>& offsets);
    [[nodiscard]] virtual bool readRecordList(InputStream& in, std::vector<uint32_t>& offsets);
    [[nodiscard]] virtual bool readRecords(InputStream& in, const std::vector<uint32_t>& offsets);

    const std::vector<uint8_t>& appInfo() const { return appInfoBlock; }
    PalmRecord* currentRecord() const { return current; }

protected:
    std::vector<std::unique_ptr<PalmRecord>> records;
    std::vector<uint8_t> appInfoBlock;
    PalmRecord* current = nullptr;  // borrowed from records
};

}  // namespace vel
