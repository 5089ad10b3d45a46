#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "doc/DocBookmarkRecord.h"
#include "doc/DocHeaderRecord.h"
#include "doc/DocTextRecord.h"
#include "doc/PalmDocCodec.h"
#include "doc/WorkerPool.h"
#include "pdb/PalmPDB.h"
#include "streams/InputStream.h"
#include "streams/OutputStream.h"

namespace vel {

inline constexpr uint32_t kDocType = fourCharCode("TEXt");
inline constexpr uint32_t kDocCreator = fourCharCode("REAd");
inline constexpr uint32_t kVelmoraType = fourCharCode("Vrch");
inline constexpr uint32_t kVelmoraCreator = fourCharCode("Velm");

// A document database: record 0 is the header record, records 1..T are text
// records of at most maxRecordSize uncompressed bytes in text order, and the
// last B records are bookmarks. Text records of category 0 hold the body,
// those of categories 1 and 2 are side records; 3..15 are not accepted.
//
// Compression state: the header's version says whether all text records are
// compressed; independently its sideRecordsCompressed flag says the side
// records are compressed while the body is not. Every file written holds its
// side records compressed.
//
// With a pool, compress and decompress work on several records at once, and
// a database being filled can compress its body records as they are cut;
// the bytes are those of one thread in every case.
class DocPDB : public PalmPDB {
public:
    // Type "TEXt", creator "REAd"; record 0 is a new header record (not current).
    explicit DocPDB(const char* name);
    // Waits for the records still being compressed.
    ~DocPDB() override;
    // Appends to the current text record, starting a new one of the same
    // category once it holds maxRecordSize bytes; counts textLength.
    [[nodiscard]] int put(int b) override;
    // n bytes as by n calls of put, cut into records the same way; false,
    // storing nothing, when there is no current record.
    [[nodiscard]] bool putBytes(const uint8_t* data, std::size_t n);

    // Compresses the side records of an uncompressed database first; false
    // also when that fails.
    [[nodiscard]] bool write(OutputStream& out) override;
    // False when the container cannot be read, there is no record or record 0
    // is not a valid header. Records of category 3..15 and invalid bookmarks
    // are dropped (see droppedRecords).
    [[nodiscard]] bool read(InputStream& in) override;
    // Waits for the records being compressed first.
    void clearRecords() override;
    // A new empty text record before the bookmarks, made current.
    PalmRecord* newRecord(uint8_t attributes, uint32_t uniqueId) override;
    // Never the header (i = 0).
    bool deleteRecord(unsigned i) override;

    // T: the records between the header and the bookmarks.
    uint16_t textRecordCount() const;
    // Text index i (from 0) is record i + 1; i below textRecordCount().
    DocTextRecord* textRecord(unsigned i);
    DocHeaderRecord* header() const { return headerRecord; }
    bool isCompressed() const;
    bool isRich();
    bool isRtfText();

    // Borrowed; null (the default) works on the caller alone. Waits for the
    // tasks given to the pool before, and ends compressAsCut.
    void setPool(WorkerPool* workers);
    // From now on each body record that is left behind full, as the text
    // moves on to the next, is compressed on the pool while filling goes on;
    // compress takes the results. Only for a database that will be
    // compressed: the work is lost otherwise. Needs a pool of 2 or more.
    // sideRecordsToo: side records as well, for a database that keeps them
    // (removeSideRecords would drop that work).
    void compressAsCut(bool sideRecordsToo = false) {
        cutAhead = pool != nullptr && pool->size() > 1;
        cutSideAhead = cutAhead && sideRecordsToo;
    }

    // Whether body records are compressed as they are cut.
    bool compressingAsCut() const { return cutAhead; }
    // Moves the text records of `source`, filled before and compressing as
    // cut on the same pool, to the end of this database's text, in place of
    // the current record, which must be an empty body record: the bytes and
    // their cut are those that putBytes here would have made, as the source
    // started at a record start too. The last one taken becomes current.
    // source keeps its header only. False, changing nothing, when the current
    // record is not an empty body record or source holds a record of another
    // category.
    [[nodiscard]] bool takeTextRecords(DocPDB& source);
    // Deletes the text records, once the tasks compressing them ended; the
    // header stays, and no record is current.
    void dropTextRecords();

    // Leaves the database unchanged when a record fails to compress.
    // Records compressed as cut are taken as they are.
    [[nodiscard]] bool compress();
    [[nodiscard]] bool decompress();
    // False, changing nothing, when the database is compressed or its side
    // records already are, or a side record is too large to compress.
    [[nodiscard]] bool compressSideRecords();
    // False when the database or its side records are compressed.
    [[nodiscard]] bool removeSideRecords();
    // Removes side records that are not ours; false when the database or
    // its side records are compressed.
    [[nodiscard]] bool checkSideRecords();
    // The header's size table and text length from the text records; false
    // without a header.
    [[nodiscard]] bool rebuildHeader();
    // Total size of the side records as held.
    unsigned sideDataSize();
    // The first bookmark at position, or null.
    DocBookmarkRecord* bookmarkAt(unsigned position);
    // A name starting with '_' is not stored (still true).
    bool addBookmark(const char* name);

    int maxRecordSize() const { return maxRecordBytes; }
    uint32_t textLength() const { return totalLength; }
    int bookmarkCount() const { return bookmarks; }
    // Records the last read dropped: categories 3..15 and invalid bookmarks.
    unsigned droppedRecords() const { return dropped; }
    // Records whose compression as cut the last compress took.
    std::size_t recordsTakenAhead() const { return takenAhead; }

private:
    // A record compressed into its own buffer; ok once that succeeded.
    struct CompressedRecord {
        const DocTextRecord* record = nullptr;
        std::vector<uint8_t> bytes;
        bool ok = false;
    };
    // Records one task compresses: fewer, longer tasks wake fewer threads.
    static constexpr std::size_t kRecordsPerTask = 8;
    using Batch = std::array<CompressedRecord*, kRecordsPerTask>;
    // Records one decompression task decodes at least (2 MB, a few
    // milliseconds): a thread costs its start and its wakes.
    static constexpr std::size_t kRecordsPerDecodeTask = 512;
    // Waves a document's records are decoded in on the pool, at most.
    static constexpr std::size_t kDecodeWaves = 4;
    // Compresses the first n entries of batch, on workers when not null.
    static void compressBatch(const Batch& batch, std::size_t n, WorkerPool* workers, WorkerPool::Group& group);
    // Waits for every task this database gave the pool.
    void settle();

    WorkerPool* pool = nullptr;  // borrowed
    bool cutAhead = false;
    bool cutSideAhead = false;  // side records are compressed as cut too
    // Records compressed as cut, in record order; references stay valid as it grows.
    std::deque<CompressedRecord> ahead;
    std::size_t aheadSubmitted = 0;  // entries of ahead given to the pool
    std::size_t takenAhead = 0;      // recordsTakenAhead
    WorkerPool::Group aheadTasks;
    int maxRecordBytes = static_cast<int>(kMaxRecordSize);
    uint32_t totalLength = 0;
    int bookmarks = 0;
    unsigned dropped = 0;
    DocHeaderRecord* headerRecord = nullptr;  // record 0, owned by the record list
};

}  // namespace vel
