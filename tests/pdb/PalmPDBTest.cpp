/*
 * Writes small Palm databases to memory, checks the bytes by position and reads them back, whole,
 * cut short or damaged. The positions follow one sum: a 78-byte header, 8 bytes per record in the
 * list, a 2-byte gap, then the data. ThreeRecords is the shared sample: its list ends at 102, its
 * data starts at 104 and the file has 119 bytes. Tests that need a damaged file take these bytes
 * from writePdb() and patch a big-endian field with setU32().
 */
#include "pdb/PalmPDB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "streams/StringOutputStream.h"
#include "streams/VectorInputStream.h"

namespace vel {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Uses EXPECT and not ASSERT because a fatal assertion needs a function returning void. After a
// failed write the test goes on with the bytes that were accepted.
Bytes writePdb(PalmPDB& pdb) {
    StringOutputStream out;
    EXPECT_TRUE(pdb.write(out));
    return toBytes(out.text());
}

// Big-endian, as the file stores its numbers. The bytes are widened before the shift, since a byte
// promoted to int could be shifted into the sign bit. The caller makes sure that at + 3 lies
// inside b.
uint32_t u32At(const Bytes& b, std::size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// A failed bounds check leaves this helper alone, not the test that called it; the bytes then stay
// unpatched.
void setU32(Bytes& b, std::size_t at, uint32_t v) {
    const uint8_t v4[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                           static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    ASSERT_LE(at + 4, b.size());
    std::copy(v4, v4 + 4, b.begin() + static_cast<std::ptrdiff_t>(at));
}

// Answers -1 from the put that would write byte number failAt (from 0) on.
class FailingOutputStream : public OutputStream {
public:
    explicit FailingOutputStream(std::size_t failAt) : failAt(failAt) {}
    // Compares the count before raising it: with failAt 10, bytes 0 to 9 are accepted and byte 10
    // is refused, as are those after it.
    int put(int b) override { return written++ >= failAt ? -1 : b; }
    int flush() override { return 0; }

private:
    std::size_t failAt;
    std::size_t written = 0;
};

// Records of 10, 0 and 5 bytes.
struct ThreeRecords : PalmPDB {
    // The empty record in the middle makes the second and third share an offset: 104 + 10 = 114
    // and 114 + 0 = 114. Readers must accept equal offsets because of it.
    ThreeRecords() : PalmPDB("Three", fourCharCode("TEXt"), fourCharCode("REAd")) {
        for (int size : {10, 0, 5}) {
            PalmRecord* r = newRecord(0x40, 0x123456);
            for (int i = 0; i < size; ++i) EXPECT_NE(r->put('a' + i), -1);
        }
    }
};

// Without records the list is empty, so the file is header and gap: 78 + 2 = 80 bytes. Reading it
// back must use up the gap too, or the stream would not be at its end.
TEST(PalmPDB, EmptyDatabaseIsEightyBytes) {
    PalmPDB pdb("Empty", fourCharCode("TEXt"), fourCharCode("REAd"));
    Bytes file = writePdb(pdb);
    ASSERT_EQ(file.size(), 80u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), std::string("Empty\0", 6));
    EXPECT_EQ(u32At(file, 60), fourCharCode("TEXt"));
    EXPECT_EQ(file[76], 0);
    EXPECT_EQ(file[77], 0);

    PalmPDB back(nullptr, 0, 0);
    VectorInputStream in(file);
    ASSERT_TRUE(back.read(in));
    EXPECT_EQ(back.recordCount(), 0u);
    EXPECT_EQ(back.name(), "Empty");
    EXPECT_TRUE(in.eof());
}

TEST(PalmPDB, RecordListOffsetsAndLayout) {
    ThreeRecords pdb;
    pdb.setCreationDate(0x01020304);
    Bytes file = writePdb(pdb);
    ASSERT_EQ(file.size(), 119u);
    EXPECT_EQ(u32At(file, 36), 0x01020304u);
    EXPECT_EQ(file[77], 3);
    // One list entry: a 4-byte offset, the attribute byte, then the id in 3 bytes. Here 104 = 78 +
    // 3 * 8 + 2.
    const Bytes entry0 = {0, 0, 0, 104, 0x40, 0x12, 0x34, 0x56};
    EXPECT_EQ(Bytes(file.begin() + 78, file.begin() + 86), entry0);
    EXPECT_EQ(u32At(file, 86), 114u);
    EXPECT_EQ(u32At(file, 94), 114u);
    EXPECT_EQ(file[102], 0);  // gap
    EXPECT_EQ(file[103], 0);
    EXPECT_EQ(file[104], 'a');
    EXPECT_EQ(file[114], 'a');
}

TEST(PalmPDB, ReadWriteReproducesFileByteForByte) {
    ThreeRecords pdb;
    Bytes file = writePdb(pdb);
    PalmPDB back(nullptr, 0, 0);
    VectorInputStream in(file);
    ASSERT_TRUE(back.read(in));
    ASSERT_EQ(back.recordCount(), 3u);
    EXPECT_EQ(back.record(0)->size(), 10u);
    EXPECT_EQ(back.record(1)->size(), 0u);
    EXPECT_EQ(back.record(2)->size(), 5u);
    EXPECT_EQ(back.record(2)->uniqueId(), 0x123456u);
    EXPECT_EQ(writePdb(back), file);

    // A file from elsewhere without the 2-byte gap reads; written again it
    // gets the gap once and is stable from then on.
    std::ifstream real(std::string(VEL_CORPUS_DIR) + "/palmdoc/tiny_t2p.pdb", std::ios::binary);
    Bytes tiny((std::istreambuf_iterator<char>(real)), std::istreambuf_iterator<char>());
    ASSERT_EQ(tiny.size(), 148u);
    PalmPDB t(nullptr, 0, 0);
    VectorInputStream tin(tiny);
    ASSERT_TRUE(t.read(tin));
    ASSERT_EQ(t.recordCount(), 2u);
    EXPECT_EQ(t.record(0)->size(), 16u);
    // The last record has no following offset to end it, so it runs to the end of the file: 148 -
    // 110 = 38 bytes.
    EXPECT_EQ(t.record(1)->size(), 148u - 110u);
    EXPECT_EQ(t.record(1)->uniqueId(), 0x6F8001u);
    EXPECT_EQ(t.creationDate(), 0xE74E823Eu);
    Bytes once = writePdb(t);
    EXPECT_EQ(once.size(), tiny.size() + 2);
    PalmPDB again(nullptr, 0, 0);
    VectorInputStream ain(once);
    ASSERT_TRUE(again.read(ain));
    EXPECT_EQ(writePdb(again), once);
}

TEST(PalmPDB, NewDatabaseDatesAreNowInPalmSeconds) {
    PalmPDB pdb("x", 1, 1);
    // Taken after the constructor has run, so the unsigned difference below is small; a creation
    // date in the future would wrap to a huge number and fail.
    uint32_t now = PalmFile::palmNow();
    EXPECT_LE(now - pdb.creationDate(), 2u);
    EXPECT_EQ(pdb.creationDate(), pdb.modificationDate());
    EXPECT_EQ(pdb.backupDate(), 0u);
    EXPECT_GT(pdb.creationDate(), kPalmEpochOffset);
}

// The 40 characters are cut to 32, which fill the field and leave no room for a terminating zero.
// name() must therefore stop at the field's length and not search for a zero.
TEST(PalmPDB, NameIsBoundedTo32Bytes) {
    PalmPDB pdb("0123456789012345678901234567890123456789", 1, 1);
    EXPECT_EQ(pdb.name(), "01234567890123456789012345678901");
    Bytes file = writePdb(pdb);
    EXPECT_EQ(file[31], '1');
    EXPECT_EQ(file[32], 0);  // attributes follow directly
}

TEST(PalmPDB, HeaderRefusesEmptyNameOrZeroCodes) {
    PalmPDB noName("", 1, 1);
    PalmPDB noType("x", 0, 1);
    PalmPDB noCreator("x", 1, 0);
    for (PalmPDB* pdb : {&noName, &noType, &noCreator}) {
        StringOutputStream out;
        EXPECT_FALSE(pdb->write(out));
        EXPECT_TRUE(out.text().empty());
    }
}

// The positions fall in the name, the attributes, the count, the list, the gap and the data. 118
// is the last of the 119 bytes, so even a single refused byte at the very end must make write()
// fail.
TEST(PalmPDB, WriteReportsRefusedBytes) {
    ThreeRecords pdb;
    for (std::size_t failAt : {0u, 10u, 33u, 77u, 80u, 101u, 103u, 104u, 118u}) {
        FailingOutputStream out(failAt);
        EXPECT_FALSE(pdb.write(out)) << failAt;
    }
}

TEST(PalmPDB, MoreRecordsThanTheCountCanHoldFailToWrite) {
    PalmPDB pdb("Many", 1, 1);
    // The loop runs to kMaxRecords inclusive and so makes one record too many. Deleting one below
    // brings the count to exactly the limit, which still writes.
    for (unsigned i = 0; i <= PalmPDB::kMaxRecords; ++i) pdb.newRecord(0, 0);
    StringOutputStream out;
    EXPECT_FALSE(pdb.write(out));
    EXPECT_TRUE(out.text().empty());
    pdb.deleteRecord(0);
    EXPECT_TRUE(pdb.write(out));
}

TEST(PalmPDB, ReadingRefusesBrokenContainers) {
    ThreeRecords good;
    const Bytes file = writePdb(good);
    struct Broken {
        const char* name;
        Bytes bytes;
        bool readable;
    };
    std::vector<Broken> cases;
    Bytes b = file;
    setU32(b, 56, 1);
    cases.push_back({"SortInfoBlock", b, false});
    // Still readable, because the last record takes what is left: 117 - 114 = 3 bytes in place of
    // 5. The cut at 110 below leaves the first record 6 of its 10 bytes, and its length is fixed
    // by the next offset.
    cases.push_back({"LastRecordCut", Bytes(file.begin(), file.end() - 2), true});
    cases.push_back({"MiddleRecordCut", Bytes(file.begin(), file.begin() + 110), false});
    cases.push_back({"RecordListCut", Bytes(file.begin(), file.begin() + 90), false});
    b = file;
    setU32(b, 94, 110);  // third record starts before the second ends
    cases.push_back({"OffsetGoesBackwards", b, false});
    b = file;
    // The sum wraps to 103 in 32 bits, and 103 - 104 is 0xFFFFFFFF again. A reader that only
    // subtracts would take the first record to reach to the end of the file, so the order of the
    // offsets has to be checked first.
    setU32(b, 86, 104 + 0xFFFFFFFFu);  // a difference equal to "read to the end"
    cases.push_back({"DifferenceLooksLikeSentinel", b, false});
    b = Bytes(file.begin(), file.begin() + 90);
    b[77] = 1;
    setU32(b, 78, 0xFFFFFFF0u);
    cases.push_back({"FirstOffsetBeyondFile", b, false});
    b = file;
    // 200 entries would need 1600 bytes of list.
    b[77] = 200;  // more entries claimed than the file holds
    cases.push_back({"CountBeyondList", b, false});
    for (const Broken& c : cases) {
        PalmPDB pdb(nullptr, 0, 0);
        VectorInputStream in(c.bytes);
        EXPECT_EQ(pdb.read(in), c.readable) << c.name;
    }
}

TEST(PalmPDB, EveryPrefixOfAFileReadsWithoutFault) {
    ThreeRecords good;
    const Bytes file = writePdb(good);
    for (std::size_t n = 0; n <= file.size(); ++n) {
        Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        PalmPDB pdb(nullptr, 0, 0);
        VectorInputStream in(prefix);
        // From 114 bytes on, the third record is whatever is left, even nothing, so success is
        // allowed there. Shorter prefixes may be read in part but must not pass as three records.
        bool ok = pdb.read(in);
        // Up to the start of the last record the file is incomplete.
        if (n < 114) {
            EXPECT_FALSE(ok && pdb.recordCount() == 3) << n;
        }
    }
}

// Two bytes are enough for readHeader() to succeed. Name bytes the input lacks become 0xFF, while
// type and creator keep the values given to the constructor.
TEST(PalmPDB, ShortHeaderKeepsFieldsAndMarksMissingNameBytes) {
    Bytes file = {'a', 'b'};
    PalmPDB pdb("zz", 7, 8);
    VectorInputStream in(file);
    EXPECT_TRUE(pdb.readHeader(in));
    EXPECT_EQ(pdb.nameField()[1], 'b');
    EXPECT_EQ(pdb.nameField()[2], 0xFF);
    EXPECT_EQ(pdb.type(), 7u);
    EXPECT_EQ(pdb.creator(), 8u);
}

TEST(PalmPDB, AppInfoBlockWrittenAtItsRealPosition) {
    ThreeRecords good;
    Bytes file = writePdb(good);
    // Insert a 4-byte block after the gap and move the records behind it.
    file.insert(file.begin() + 104, {9, 8, 7, 6});
    setU32(file, 52, 104);
    // The three offsets grow by the block's 4 bytes: 104, 114, 114 become 108, 118, 118.
    for (std::size_t e = 78; e < 102; e += 8) setU32(file, e, u32At(file, e) + 4);
    PalmPDB pdb(nullptr, 0, 0);
    VectorInputStream in(file);
    ASSERT_TRUE(pdb.read(in));
    EXPECT_EQ(pdb.appInfo(), (Bytes{9, 8, 7, 6}));
    EXPECT_EQ(writePdb(pdb), file);
    // With one record fewer the block moves 8 bytes forward.
    ASSERT_TRUE(pdb.deleteRecord(1));
    Bytes shorter = writePdb(pdb);
    EXPECT_EQ(u32At(shorter, 52), 96u);
    EXPECT_EQ(Bytes(shorter.begin() + 96, shorter.begin() + 100), (Bytes{9, 8, 7, 6}));
}

TEST(PalmPDB, EmptyAppInfoBlockOffsetFollowsTheRecordList) {
    // A file without the gap whose app-info offset equals the first record's
    // offset (an empty block). Written again, the offset moves with the
    // record list; left as read it would point past the end of the new file.
    const Bytes file = {
        'T', 'i', 'n', 'y', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3B, 0, 0, 0, 0xA1, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE7, 'N', 0x82, 0x3E, 0xE7, 'N', 0x82, 0x3E, 0, 0, 0, 0, 0,
        0, 0x2E, 0, 0, 0, 0, 0x5E, 0, 0, 0, 0, 'T', 0xFE, 0xFF, 0xFF, 0xFF, 'E', 'A', 'd', 0, 0, 0,
        0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x5E, 0x40, 'o', 0x80, 0, 8, 1, 0, 2, 0, 0, 0, 0};
    ASSERT_EQ(file.size(), 94u);
    PalmPDB pdb(nullptr, 0, 0);
    VectorInputStream in(file);
    ASSERT_TRUE(pdb.read(in));
    ASSERT_EQ(pdb.recordCount(), 1u);
    EXPECT_TRUE(pdb.appInfo().empty());
    Bytes written = writePdb(pdb);
    // 78 + 8 + 2 = 88, the position right after the gap of a file with one record; the old offset
    // was 94.
    EXPECT_EQ(u32At(written, 52), 88u);
    PalmPDB back(nullptr, 0, 0);
    VectorInputStream again(written);
    ASSERT_TRUE(back.read(again));
    EXPECT_EQ(back.recordCount(), 1u);
    EXPECT_EQ(writePdb(back), written);
}

TEST(PalmRecord, CategoryIsTheLowFourBits) {
    PalmRecord r(0xA5, 0);
    EXPECT_EQ(r.category(), 5);
    r.setCategory(2);
    EXPECT_EQ(r.attributes(), 0xA2);
}

TEST(PalmRecord, ReadToEndOnlyWithTheSentinel) {
    Bytes three = {1, 2, 3};
    PalmRecord a(0, 0);
    VectorInputStream in(three);
    EXPECT_FALSE(a.read(in, 4));
    PalmRecord b(0, 0);
    // The failed read has moved the stream, so it goes back to the start before the second try.
    in.rewind();
    EXPECT_TRUE(b.read(in, PalmRecord::kReadToEnd));
    EXPECT_EQ(b.size(), 3u);
}

}  // namespace
}  // namespace vel
