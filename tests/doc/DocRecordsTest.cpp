/*
 * Checks the header, bookmark and text records of a Doc database as stored bytes. Records are
 * filled by hand or through DocPDB and DocOutputStream, written to a string stream, and compared
 * with literal bytes; reading goes the other way, from a byte vector plus the size the record is
 * said to have. Compression is checked by exact output and by round trip. The failure cases feed
 * wrong sizes, malformed data or a stream that stops taking bytes, and several also check that
 * nothing was written or changed.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "TestBytes.h"
#include "doc/DocBookmarkRecord.h"
#include "doc/DocHeaderRecord.h"
#include "doc/DocOutputStream.h"
#include "doc/DocPDB.h"
#include "doc/DocTextRecord.h"
#include "streams/StringOutputStream.h"
#include "streams/VectorInputStream.h"

namespace vel {
namespace {

using test::Bytes;
using test::bytes;

// The EXPECT does not stop the test, so after a failed write the caller still gets whatever bytes
// reached the stream.
Bytes written(PalmRecord& r) {
    StringOutputStream out;
    EXPECT_TRUE(r.write(out));
    return Bytes(out.text().begin(), out.text().end());
}

TEST(DocHeaderRecord, CompressedRichDocumentHeaderBytes) {
    DocPDB pdb("Doc");
    pdb.header()->setVersion(5);
    DocOutputStream out(pdb);
    for (int i = 0; i < 4096 * 2 + 100; ++i) EXPECT_NE(out.put('a' + i % 26), -1);
    ASSERT_TRUE(pdb.compress());
    // Big-endian fields: version 5 becomes 6 once compressed, 0x2064 is the text length 2 * 4096 +
    // 100 = 8292, then 3 records of up to 0x1000 bytes. The table at the end holds the sizes
    // before compression: 4096, 4096 and 100.
    EXPECT_EQ(written(*pdb.header()),
              (Bytes{0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x20, 0x64, 0x00, 0x03, 0x10, 0x00, 0x00,
                     0x00, 0x00, 0x00, 0x10, 0x00, 0x10, 0x00, 0x00, 0x64}));
}

TEST(DocHeaderRecord, SizeTableMustMatchRecordCount) {
    DocHeaderRecord h;
    h.setRecordCount(2);
    h.addSize(10);
    StringOutputStream out;
    EXPECT_FALSE(h.write(out));
    EXPECT_TRUE(out.text().empty());

    DocPDB pdb("Doc");
    DocOutputStream doc(pdb);
    EXPECT_NE(doc.put('x'), -1);
    ASSERT_TRUE(pdb.compress());
    // The header now has two sizes for one record, and its refusal has to fail the write of the
    // whole database.
    pdb.header()->addSize(1);
    StringOutputStream file;
    EXPECT_FALSE(pdb.write(file));
}

TEST(DocHeaderRecord, ReadChecksStoredSize) {
    const Bytes plain16 = {0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2D,
                           0x00, 0x01, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00};
    struct Case {
        const char* name;
        Bytes stored;
        bool ok;
        std::size_t sizes;
    };
    // Past the 16 fixed bytes come two-byte sizes, so 15 bytes are too few, 17 leave half an
    // entry, and 18 give (18 - 16) / 2 = 1 entry.
    Bytes shortOne(plain16.begin(), plain16.end() - 1);
    Bytes odd = plain16;
    odd.push_back(0x10);
    Bytes withTable = plain16;
    withTable.insert(withTable.end(), {0x00, 0x2D});
    const Case cases[] = {
        {"PlainPalmDocHeader", plain16, true, 0},
        {"FifteenBytes", shortOne, false, 0},
        {"OddTrailingByte", odd, false, 0},
        {"OneSizeEntry", withTable, true, 1},
    };
    for (const Case& c : cases) {
        DocHeaderRecord h;
        VectorInputStream in(c.stored);
        EXPECT_EQ(h.read(in, static_cast<unsigned>(c.stored.size())), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(h.sizes().size(), c.sizes) << c.name;
            EXPECT_EQ(h.textLength(), 45u) << c.name;
            EXPECT_TRUE(h.isCompressed()) << c.name;
        }
    }
}

TEST(DocHeaderRecord, VersionKeepsLowFourBitsAndCompressionBits) {
    Bytes stored(16, 0);
    // The low four bits of 0x16 give 6; the 1 above them is dropped.
    stored[1] = 0x16;
    DocHeaderRecord h;
    VectorInputStream in(stored);
    ASSERT_TRUE(h.read(in, 16));
    EXPECT_EQ(h.version(), 6);
    // Version 5 set on a compressed header still reads as 6, and 5 shows again once compression is
    // turned off.
    h.setVersion(5);
    h.setCompressed(true);
    EXPECT_EQ(h.version(), 6);
    h.setCompressed(false);
    EXPECT_EQ(h.version(), 5);
    // A header takes no text: put is refused and the size stays at the 16 fixed bytes.
    EXPECT_EQ(h.put('x'), -1);
    EXPECT_EQ(h.size(), 16u);
}

TEST(DocBookmarkRecord, NameIsCutTo15CharactersAndWritten) {
    DocBookmarkRecord b("abcdefghijklmnopqrstuvw", 0x01020304);
    EXPECT_EQ(b.name(), "abcdefghijklmno");
    Bytes expected = bytes("abcdefghijklmno");
    expected.insert(expected.end(), {0x00, 0x01, 0x02, 0x03, 0x04});
    EXPECT_EQ(written(b), expected);
    EXPECT_EQ(b.size(), 20u);
}

// Takes `accept` bytes, then refuses every one.
class FailingStream : public OutputStream {
public:
    explicit FailingStream(size_t accept) : accept(accept) {}
    // The mask keeps an accepted byte from being returned as -1, which means refusal.
    int put(int b) override { return taken < accept ? (++taken, b & 0xFF) : -1; }
    int flush() override { return 0; }
    size_t accept;
    size_t taken = 0;
};

TEST(DocRecords, WriteFailsWhereverTheStreamStopsTakingBytes) {
    DocPDB pdb("Doc");
    DocOutputStream out(pdb);
    EXPECT_EQ(out.writeString("text"), 4);
    ASSERT_TRUE(pdb.rebuildHeader());
    DocBookmarkRecord mark("mark", 2);
    for (PalmRecord* r : {static_cast<PalmRecord*>(pdb.header()), static_cast<PalmRecord*>(&mark)}) {
        // Writing to an unlimited stream first shows that the record can be written at all;
        // otherwise the failures below would prove nothing about the stream.
        const size_t size = written(*r).size();
        ASSERT_GT(size, 0u);
        for (size_t k = 0; k < size; ++k) {
            FailingStream cut(k);
            EXPECT_FALSE(r->write(cut)) << size << "-byte record, stream stops after " << k;
        }
    }
}

TEST(DocBookmarkRecord, ReadChecksSizeAndName) {
    // A name that fills its 16-byte field is read whole, without a terminator. The position after
    // it, 0x00000100, is 256, and extra bytes past the 20th are ignored.
    Bytes full = bytes("0123456789abcdef");  // 16 characters, no NUL
    full.insert(full.end(), {0x00, 0x00, 0x01, 0x00});
    Bytes longer = full;
    longer.insert(longer.end(), {1, 2, 3, 4});
    Bytes withFF = full;
    withFF[3] = 0xFF;
    struct Case {
        const char* name;
        Bytes stored;
        bool ok;
    };
    const Case cases[] = {
        {"TwentyBytes", full, true},
        {"NineteenBytes", Bytes(full.begin(), full.end() - 1), false},
        {"TwentyFourBytes", longer, true},
        {"NameWithFF", withFF, false},
    };
    for (const Case& c : cases) {
        DocBookmarkRecord b;
        VectorInputStream in(c.stored);
        EXPECT_EQ(b.read(in, static_cast<unsigned>(c.stored.size())), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(b.name(), "0123456789abcdef") << c.name;
            EXPECT_EQ(b.position(), 256u) << c.name;
        }
    }
    // A record that claims 20 bytes but holds fewer.
    DocBookmarkRecord b;
    Bytes cut(full.begin(), full.begin() + 18);
    VectorInputStream in(cut);
    EXPECT_FALSE(b.read(in, 20));
}

TEST(DocTextRecord, CompressAndDecompressInPlace) {
    DocTextRecord r(4096, 0, 0);
    EXPECT_TRUE(r.compress());  // empty stays empty
    EXPECT_EQ(r.size(), 0u);
    for (uint8_t b : bytes("abcabcabc")) EXPECT_NE(r.put(b), -1);
    ASSERT_TRUE(r.compress());
    // The first three letters are literals. 0x801A is a match: its low 14 bits, 26, split into
    // distance 26 / 8 = 3 and length 26 % 8 + 3 = 5, which copies "abcab". The last letter is a
    // literal again.
    EXPECT_EQ(r.bytes(), (Bytes{0x61, 0x62, 0x63, 0x80, 0x1A, 0x63}));
    ASSERT_TRUE(r.decompress());
    EXPECT_EQ(r.bytes(), bytes("abcabcabc"));
}

// Decoding into a caller's buffer: the plain bytes are the same whether the
// buffer has room or not, and the buffer comes back holding the compressed
// bytes; a failure touches neither.
TEST(DocTextRecord, DecompressIntoASpareBuffer) {
    const Bytes text = bytes("abcabcabc abcabcabc");
    for (std::size_t room : {std::size_t{0}, std::size_t{4}, std::size_t{4096}}) {
        DocTextRecord r(4096, 0, 0);
        for (uint8_t b : text) EXPECT_NE(r.put(b), -1);
        ASSERT_TRUE(r.compress());
        const Bytes packed = r.bytes();
        Bytes spare;
        spare.reserve(room);
        // Taken before the call, to show below that with room for the 19 plain bytes the record
        // ends up owning this very memory: the two buffers trade places.
        const uint8_t* memory = spare.data();
        ASSERT_TRUE(r.decompress(spare)) << room;
        EXPECT_EQ(r.bytes(), text) << room;
        EXPECT_EQ(spare, packed) << room;
        if (room >= text.size()) {
            EXPECT_EQ(r.bytes().data(), memory) << room;
        }
    }
    DocTextRecord bad(4096, 0, 0);
    // 0x41 is a literal, but 0x80 opens a two-byte match whose second byte is missing, so decoding
    // fails after it has begun.
    for (uint8_t b : Bytes{0x41, 0x80}) EXPECT_NE(bad.put(b), -1);
    Bytes spare = bytes("kept");
    EXPECT_FALSE(bad.decompress(spare));
    EXPECT_EQ(bad.bytes(), (Bytes{0x41, 0x80}));
    EXPECT_EQ(spare, bytes("kept"));
}

TEST(DocTextRecord, HighBytesNeedTwiceTheWorkArea) {
    DocTextRecord r(4096, 0, 0);
    std::mt19937 rng(7);
    // Bytes from 0x80 up cannot stand alone in the compressed form and go in runs of up to 8
    // behind a count byte. Random ones rarely match, so the record grows past 4096. The fixed seed
    // keeps the data the same on each run.
    for (int i = 0; i < 4096; ++i) EXPECT_NE(r.put(static_cast<int>(0x80 + rng() % 128)), -1);
    Bytes plain = r.bytes();
    ASSERT_TRUE(r.compress());
    EXPECT_GT(r.size(), 4096u);
    ASSERT_TRUE(r.decompress());
    EXPECT_EQ(r.bytes(), plain);
}

TEST(DocTextRecord, FailedDecompressionLeavesBytes) {
    // The limit of 2 does not stop put from storing 3 bytes; it bounds the decoded text, and "abc"
    // decodes to 3 literals.
    DocTextRecord small(2, 0, 0);
    for (uint8_t b : bytes("abc")) EXPECT_NE(small.put(b), -1);
    EXPECT_FALSE(small.decompress());
    EXPECT_EQ(small.bytes(), bytes("abc"));
    DocTextRecord bad(4096, 0, 0);
    for (uint8_t b : Bytes{0x41, 0x80}) EXPECT_NE(bad.put(b), -1);
    EXPECT_FALSE(bad.decompress());
    EXPECT_EQ(bad.size(), 2u);
}

}  // namespace
}  // namespace vel
