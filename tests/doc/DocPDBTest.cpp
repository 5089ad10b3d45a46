#include "doc/DocPDB.h"

#include <gtest/gtest.h>

#include <string>

#include "DocBytes.h"
#include "TestBytes.h"
#include "doc/DocOutputStream.h"
#include "streams/StringOutputStream.h"
#include "streams/VectorInputStream.h"

namespace vel {
namespace {

using test::Bytes;
using test::bytes;

Bytes writeDoc(DocPDB& pdb) {
    StringOutputStream out;
    EXPECT_TRUE(pdb.write(out));
    return Bytes(out.text().begin(), out.text().end());
}

bool readDoc(DocPDB& pdb, const Bytes& file) {
    VectorInputStream in(file);
    return pdb.read(in);
}

Bytes allText(DocPDB& pdb) {
    Bytes text;
    for (unsigned i = 0; i < pdb.textRecordCount(); ++i) {
        const Bytes& b = pdb.textRecord(i)->bytes();
        text.insert(text.end(), b.begin(), b.end());
    }
    return text;
}

// A database with text records of the given categories and contents, as the
// RTF-to-document job builds it.
void fill(DocPDB& pdb, std::initializer_list<std::pair<int, std::string>> parts) {
    DocOutputStream out(pdb);
    for (const auto& [category, text] : parts) {
        ASSERT_TRUE(out.setCategory(category));
        EXPECT_EQ(out.writeBytes(text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    }
}

TEST(DocPDB, CutsTextIntoRecordsOf4096Bytes) {
    DocPDB pdb("Doc");
    DocOutputStream out(pdb);
    for (int i = 0; i < 4097; ++i) EXPECT_NE(out.put('a'), -1);
    ASSERT_EQ(pdb.textRecordCount(), 2);
    EXPECT_EQ(pdb.textRecord(0)->size(), 4096u);
    EXPECT_EQ(pdb.textRecord(1)->size(), 1u);
    EXPECT_EQ(pdb.textLength(), 4097u);
    EXPECT_EQ(pdb.header()->textLength(), 4097u);
    EXPECT_EQ(pdb.header()->recordCount(), 2);

    DocPDB full("Full");
    DocOutputStream fout(full);
    for (int i = 0; i < 4096; ++i) EXPECT_NE(fout.put('a'), -1);
    EXPECT_EQ(full.textRecordCount(), 1);
    EXPECT_EQ(fout.put(-1), -1);
    ASSERT_EQ(full.textRecordCount(), 2);
    EXPECT_EQ(full.textRecord(1)->size(), 0u);
}

TEST(DocPDB, PutWithoutRecordFails) {
    DocPDB pdb("Doc");
    EXPECT_EQ(pdb.put('a'), -1);
    EXPECT_EQ(pdb.textLength(), 0u);
}

TEST(DocPDB, WriteReadWriteIsByteForByte) {
    DocPDB pdb("Round trip");
    pdb.header()->setVersion(5);
    std::string body(5000, 'x');
    fill(pdb, {{0, body}, {1, "\x06side"}, {0, "tail"}});
    ASSERT_TRUE(pdb.compress());
    pdb.setType(kVelmoraType);
    pdb.setCreator(kVelmoraCreator);
    ASSERT_TRUE(pdb.addBookmark("mark"));
    const Bytes file = writeDoc(pdb);

    DocPDB back("");
    ASSERT_TRUE(readDoc(back, file));
    EXPECT_EQ(back.name(), "Round trip");
    EXPECT_EQ(back.textRecordCount(), 4);
    EXPECT_EQ(back.bookmarkCount(), 1);
    EXPECT_EQ(back.droppedRecords(), 0u);
    EXPECT_TRUE(back.isCompressed());
    EXPECT_EQ(writeDoc(back), file);

    ASSERT_TRUE(back.decompress());
    EXPECT_EQ(allText(back), bytes(body + "\x06sidetail"));
    EXPECT_EQ(back.textRecord(2)->category(), 1);
    EXPECT_TRUE(back.isRich());
}

TEST(DocPDB, UncompressedFileHoldsSideRecordsCompressed) {
    DocPDB pdb("Doc");
    std::string side = "\x06" + std::string(300, 's');
    fill(pdb, {{0, "body text"}, {2, side}});
    const Bytes file = writeDoc(pdb);
    EXPECT_LT(pdb.textRecord(1)->size(), side.size());  // compressed in place by write
    DocPDB back("");
    ASSERT_TRUE(readDoc(back, file));
    EXPECT_FALSE(back.isCompressed());
    EXPECT_TRUE(back.header()->sideRecordsCompressed());
    ASSERT_TRUE(back.decompress());
    EXPECT_EQ(allText(back), bytes("body text" + side));
    EXPECT_EQ(back.header()->sizes(), (std::vector<uint16_t>{9, 301}));
}

// A file is read with its side records compressed: one that cannot be must
// fail the write, not be written plain.
TEST(DocPDB, SideRecordThatCannotBeCompressedFailsTheWrite) {
    DocPDB pdb("Doc");
    fill(pdb, {{0, "body"}});
    PalmRecord* side = pdb.newRecord(0, 0);
    side->setCategory(1);
    for (int i = 0; i < 5000; ++i) side->append('s');
    ASSERT_TRUE(pdb.rebuildHeader());
    StringOutputStream out;
    EXPECT_FALSE(pdb.write(out));
}

TEST(DocPDB, SideRecordsNotStartingWithTheSideCodeAreRemoved) {
    DocPDB ours("Doc");
    fill(ours, {{1, "\x06ours"}, {0, "body"}, {2, "\x06more"}});
    DocPDB foreign("Doc");
    fill(foreign, {{1, "xforeign"}, {0, "body"}, {2, "\x06more"}});
    for (DocPDB* pdb : {&ours, &foreign}) ASSERT_TRUE(pdb->compress());
    ASSERT_TRUE(ours.decompress());
    ASSERT_TRUE(foreign.decompress());
    EXPECT_EQ(ours.textRecordCount(), 3);
    ASSERT_EQ(foreign.textRecordCount(), 1);
    EXPECT_EQ(allText(foreign), bytes("body"));
    EXPECT_EQ(foreign.header()->recordCount(), 1);
    EXPECT_EQ(foreign.textLength(), 4u);
}

TEST(DocPDB, SideDataSizeAndRemoval) {
    DocPDB pdb("Doc");
    fill(pdb, {{0, "body"}, {1, "\x06" "abc"}, {2, "\x06" "de"}});
    EXPECT_EQ(pdb.sideDataSize(), 7u);
    ASSERT_TRUE(pdb.removeSideRecords());
    EXPECT_EQ(pdb.textRecordCount(), 1);
    EXPECT_EQ(pdb.sideDataSize(), 0u);
    ASSERT_TRUE(pdb.compressSideRecords());
    EXPECT_FALSE(pdb.compressSideRecords());
    EXPECT_FALSE(pdb.removeSideRecords());
}

// Rewrites the category nibble of record entry i in a written file.
void setCategoryInFile(Bytes& file, unsigned i, int category) {
    uint8_t& a = file[78 + 8 * i + 4];
    a = static_cast<uint8_t>((a & 0xF0) | category);
}

TEST(DocPDB, ReadingDropsForeignCategoriesAndBadBookmarks) {
    DocPDB pdb("Doc");
    fill(pdb, {{0, "one"}, {1, "\x06two"}, {0, "three"}});
    ASSERT_TRUE(pdb.compress());
    ASSERT_TRUE(pdb.addBookmark("first"));
    ASSERT_TRUE(pdb.addBookmark("second"));
    const Bytes file = writeDoc(pdb);  // records: header, 3 text, 2 bookmarks

    Bytes textDropped = file;
    setCategoryInFile(textDropped, 2, 7);
    DocPDB a("");
    ASSERT_TRUE(readDoc(a, textDropped));
    EXPECT_EQ(a.droppedRecords(), 1u);
    EXPECT_EQ(a.textRecordCount(), 2);
    EXPECT_EQ(a.header()->recordCount(), 2);
    EXPECT_EQ(a.bookmarkCount(), 2);

    Bytes bookmarkDropped = file;
    setCategoryInFile(bookmarkDropped, 4, 3);
    DocPDB b("");
    ASSERT_TRUE(readDoc(b, bookmarkDropped));
    EXPECT_EQ(b.textRecordCount(), 3);  // the text stays text
    EXPECT_EQ(b.bookmarkCount(), 1);
    ASSERT_NE(b.bookmarkAt(3 + 4 + 5), nullptr);
    EXPECT_EQ(b.bookmarkAt(12)->name(), "second");

    Bytes badName = file;
    badName[badName.size() - 20] = 0xFF;  // the last bookmark's name
    DocPDB c("");
    ASSERT_TRUE(readDoc(c, badName));
    EXPECT_EQ(c.bookmarkCount(), 1);
    EXPECT_EQ(c.droppedRecords(), 1u);
    EXPECT_EQ(c.textRecordCount(), 3);
}

TEST(DocPDB, HeaderClaimingMoreRecordsFindsNoBookmarks) {
    DocPDB pdb("Doc");
    fill(pdb, {{0, "one"}});
    pdb.newRecord(0, 0);
    EXPECT_NE(pdb.put('2'), -1);
    ASSERT_TRUE(pdb.addBookmark("mark"));
    ASSERT_TRUE(pdb.compress());
    Bytes file = writeDoc(pdb);
    // Header record starts after 78 + 8 * 4 + 2 bytes; its record count is at +8.
    std::size_t header = 78 + 8 * 4 + 2;
    file[header + 9] = 9;
    DocPDB back("");
    ASSERT_TRUE(readDoc(back, file));
    EXPECT_EQ(back.bookmarkCount(), 0);
    EXPECT_EQ(back.textRecordCount(), 3);
    EXPECT_EQ(back.header()->recordCount(), 3);
}

TEST(DocPDB, RefusesUnreadableDatabases) {
    DocPDB pdb("Doc");
    fill(pdb, {{0, "text"}});
    ASSERT_TRUE(pdb.compress());
    const Bytes file = writeDoc(pdb);
    // Every prefix is read without fault; those that cut the header record fail.
    for (std::size_t n = 0; n < file.size(); ++n) {
        DocPDB back("");
        Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        bool ok = readDoc(back, prefix);
        if (n < 78 + 16 + 2 + 18) {
            EXPECT_FALSE(ok) << n;
        }
        if (ok) (void)back.decompress();
    }
    DocPDB none("");
    Bytes noRecords(file.begin(), file.begin() + 80);
    noRecords[77] = 0;
    EXPECT_FALSE(readDoc(none, noRecords));
}

TEST(DocPDB, DecompressFailsWhenHeaderClaimsMissingRecords) {
    DocPDB pdb("Doc");
    fill(pdb, {{0, "text"}});
    ASSERT_TRUE(pdb.compress());
    pdb.header()->setRecordCount(2);
    EXPECT_FALSE(pdb.decompress());
}

TEST(DocPDB, WriteFailsForEmptyName) {
    DocPDB pdb("");
    fill(pdb, {{0, "text"}});
    StringOutputStream out;
    EXPECT_FALSE(pdb.write(out));
    EXPECT_TRUE(out.text().empty());
}

TEST(DocPDB, RichAndRtfTextChecks) {
    DocPDB plain("Doc");
    fill(plain, {{0, "just text"}});
    EXPECT_FALSE(plain.isRich());
    EXPECT_FALSE(plain.isRtfText());
    plain.setType(kVelmoraType);
    plain.setCreator(kVelmoraCreator);
    EXPECT_FALSE(plain.isRich());
    plain.header()->setVersion(5);
    EXPECT_TRUE(plain.isRich());

    DocPDB rich("Doc");
    fill(rich, {{0, "\x02stats"}});
    rich.setType(kVelmoraType);
    rich.setCreator(kVelmoraCreator);
    EXPECT_TRUE(rich.isRich());

    DocPDB rtf("Doc");
    fill(rtf, {{0, "{\\rtf1 hello}"}});
    EXPECT_TRUE(rtf.isRtfText());
    DocPDB empty("Doc");
    EXPECT_TRUE(empty.isRtfText());
}

TEST(DocPDB, RtfTextStartsAsAnRtfFile) {
    struct Case {
        std::vector<std::string> records;
        bool rtf;
    };
    const Case cases[] = {
        {{"{\\rtf1 hello}"}, true},
        {{"\n  {\\rtf1 hello}"}, true},             // within the first 9 bytes
        {{"Notes on the \\rtf1 header"}, false},     // mentioned further on
        {{std::string("{\0\\rtf1", 6)}, false},     // a NUL ends the look
        {{"", "{\\rtf1 after an empty record}"}, true},
        {{"", "plain after an empty record"}, false},
    };
    namespace db = test::docbytes;
    for (const Case& c : cases) {
        std::vector<db::Record> records{{0, db::header(1, c.records)}};
        for (const std::string& r : c.records) records.push_back({0, r});
        const std::string file = db::pdb(records, "TEXt", "REAd");
        DocPDB pdb("Doc");
        ASSERT_TRUE(readDoc(pdb, Bytes(file.begin(), file.end())));
        ASSERT_EQ(pdb.textRecordCount(), c.records.size());
        EXPECT_EQ(pdb.isRtfText(), c.rtf) << c.records.back();
    }
}

TEST(DocPDB, BookmarksByPosition) {
    DocPDB pdb("Doc");
    DocOutputStream out(pdb);
    ASSERT_TRUE(pdb.addBookmark("start"));
    EXPECT_EQ(out.writeString("hello"), 5);
    ASSERT_TRUE(pdb.addBookmark("_hidden"));
    ASSERT_TRUE(pdb.addBookmark("after"));
    ASSERT_TRUE(pdb.addBookmark("again"));
    EXPECT_EQ(out.writeString(" world"), 6);  // new text goes before the bookmarks
    EXPECT_EQ(pdb.bookmarkCount(), 3);
    EXPECT_EQ(pdb.textRecordCount(), 1);
    ASSERT_NE(pdb.bookmarkAt(0), nullptr);
    EXPECT_EQ(pdb.bookmarkAt(0)->name(), "start");
    EXPECT_EQ(pdb.bookmarkAt(5)->name(), "after");
    EXPECT_EQ(pdb.bookmarkAt(3), nullptr);
    for (int i = 0; i < 5000; ++i) EXPECT_NE(out.put('.'), -1);
    EXPECT_EQ(pdb.textRecordCount(), 2);
    EXPECT_EQ(pdb.record(pdb.recordCount() - 1)->size(), 20u);
}

struct CorpusDoc {
    const char* pdb;
    const char* text;
    int bookmarks;
};

TEST(DocPDB, ReadsRealPalmDocFiles) {
    const CorpusDoc docs[] = {
        {"palmdoc/gpl2_t2p.pdb", "palmdoc/gpl2.txt", 0},
        {"palmdoc/gpl2_t2p_nc.pdb", "palmdoc/gpl2.txt", 0},
        {"palmdoc/gpl2_cal.pdb", "palmdoc/gpl2_cal.txt", 0},
        {"palmdoc/wap_excerpt_t2p.pdb", "palmdoc/wap_excerpt_cp1252.txt", 0},
        {"palmdoc/wap_excerpt_cal.pdb", "palmdoc/wap_excerpt_cal.txt", 0},
        {"palmdoc/tiny_t2p.pdb", "palmdoc/tiny.txt", 0},
        {"palmdoc/tiny_t2p_nc.pdb", "palmdoc/tiny.txt", 0},
        {"palmdoc/t2prepo_sample.pdb", "palmdoc/t2prepo_sample.txt", 0},
        {"palmdoc/t2prepo_sample_nc.pdb", "palmdoc/t2prepo_sample.txt", 0},
        {"palmdoc/phppdb_bookmark_test.pdb", "palmdoc/phppdb_bookmark_test.txt", 2},
        {"palmdoc/odd/empty_t2p.pdb", "palmdoc/odd/empty.txt", 0},
    };
    for (const CorpusDoc& d : docs) {
        Bytes file = test::readBytes(test::corpusFile(d.pdb));
        ASSERT_FALSE(file.empty()) << d.pdb;
        DocPDB pdb("");
        ASSERT_TRUE(readDoc(pdb, file)) << d.pdb;
        EXPECT_EQ(pdb.type(), kDocType) << d.pdb;
        EXPECT_EQ(pdb.creator(), kDocCreator) << d.pdb;
        EXPECT_EQ(pdb.bookmarkCount(), d.bookmarks) << d.pdb;
        EXPECT_EQ(pdb.droppedRecords(), 0u) << d.pdb;
        ASSERT_TRUE(pdb.decompress()) << d.pdb;
        Bytes text = test::readBytes(test::corpusFile(d.text));
        EXPECT_EQ(allText(pdb), text) << d.pdb;
        EXPECT_EQ(pdb.textLength(), text.size()) << d.pdb;
        EXPECT_FALSE(pdb.isRich()) << d.pdb;
    }
}

TEST(DocPDB, RecompressedPalmDocDecompressesToItsText) {
    Bytes file = test::readBytes(test::corpusFile("palmdoc/wap_excerpt_t2p.pdb"));
    DocPDB pdb("");
    ASSERT_TRUE(readDoc(pdb, file));
    ASSERT_TRUE(pdb.decompress());
    ASSERT_TRUE(pdb.compress());
    Bytes mine = writeDoc(pdb);
    DocPDB back("");
    ASSERT_TRUE(readDoc(back, mine));
    ASSERT_TRUE(back.decompress());
    EXPECT_EQ(allText(back), test::readBytes(test::corpusFile("palmdoc/wap_excerpt_cp1252.txt")));
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

// Text of many shapes, cut into records as the RTF-to-document job cuts it:
// long body runs, side records between them, records left short by a change
// of category, and bookmarks.
void fillMixed(DocPDB& pdb) {
    std::string prose;
    for (int i = 0; prose.size() < 150000; ++i) {
        prose += "word" + std::to_string(i * 7919 % 1000) + (i % 13 == 0 ? ".\n" : " ");
    }
    std::string noise;
    for (uint32_t x = 1; noise.size() < 20000;) {
        x = x * 1103515245u + 12345u;
        noise.push_back(static_cast<char>(x >> 24));
    }
    fill(pdb, {{0, prose.substr(0, 70000)}, {1, "\x06" + std::string(9000, 's')}, {0, noise},
               {2, "\x06pictures"}, {0, prose.substr(70000)}, {0, "tail"}});
    ASSERT_TRUE(pdb.addBookmark("mark"));
}

Bytes withoutDates(Bytes file) {
    for (std::size_t i = 36; i < 44 && i < file.size(); ++i) file[i] = 0;
    return file;
}

enum class Edit { None, RemoveSideRecords, DeleteBodyRecord };

// Which records are compressed as they are cut.
enum class Cut { None, Body, BodyAndSide };

// The file of a mixed database compressed with threads (0: no pool), its
// records compressed as they are cut or not, after an edit made once the
// text is in.
Bytes compressedFile(unsigned threads, Cut cut, Edit edit) {
    WorkerPool pool(threads == 0 ? 1 : threads);
    DocPDB pdb("Pool");
    pdb.header()->setVersion(5);
    if (threads != 0) pdb.setPool(&pool);
    if (cut != Cut::None) pdb.compressAsCut(cut == Cut::BodyAndSide);
    fillMixed(pdb);
    if (edit == Edit::RemoveSideRecords) {
        EXPECT_TRUE(pdb.removeSideRecords());
    }
    // A record cut, and compressed ahead, then deleted: no result of it may be
    // taken for another record.
    if (edit == Edit::DeleteBodyRecord) {
        EXPECT_TRUE(pdb.deleteRecord(3));
    }
    EXPECT_TRUE(pdb.compress());
    return withoutDates(writeDoc(pdb));
}

// The bytes are those of one thread, however the records were compressed.
TEST(DocPDB, PoolCompressesToTheBytesOfOneThread) {
    for (Edit edit : {Edit::None, Edit::RemoveSideRecords, Edit::DeleteBodyRecord}) {
        const Bytes reference = compressedFile(0, Cut::None, edit);
        for (unsigned threads : {1u, 2u, 8u}) {
            for (Cut cut : {Cut::None, Cut::Body, Cut::BodyAndSide}) {
                EXPECT_EQ(compressedFile(threads, cut, edit), reference)
                    << threads << " threads, as cut " << static_cast<int>(cut) << ", edit " << static_cast<int>(edit);
            }
        }
    }
}

// The work of compressing as cut is taken by compress for every body record
// given to the pool, those after side records too: all but the last few,
// which wait for a task of their own, and the last record, still current.
TEST(DocPDB, CompressTakesTheRecordsCompressedAsCut) {
    WorkerPool pool(4);
    DocPDB pdb("Ahead");
    pdb.header()->setVersion(5);
    pdb.setPool(&pool);
    pdb.compressAsCut();
    fillMixed(pdb);
    std::size_t body = 0;
    for (unsigned i = 0; i < pdb.textRecordCount(); ++i) body += pdb.textRecord(i)->category() == 0 ? 1 : 0;
    ASSERT_GT(body, 40u);
    ASSERT_TRUE(pdb.compress());
    EXPECT_GE(pdb.recordsTakenAhead() + 8, body - 1);
    EXPECT_LT(pdb.recordsTakenAhead(), body);
}

// Text records filled in a database of their own, then taken where a body
// record starts, are those that writing the text there would have cut, and
// compress to the same file; the records still being filled go on after them.
// The side records before them, compressed as cut, are a few more than a
// task takes: the last few go to the pool at the take.
TEST(DocPDB, TakenTextRecordsGiveTheFileOfTextWrittenInPlace) {
    const std::string head(5000, 'h');
    std::string side = "\x06";
    for (int i = 0; side.size() < 9 * 4096 + 100; ++i) side += "note" + std::to_string(i * 104729 % 997) + " ";
    std::string taken;
    for (int i = 0; taken.size() < 70000; ++i) taken += "word" + std::to_string(i * 7919 % 1000) + " ";
    const std::string rest(9000, 'r');
    auto file = [&](bool take) {
        WorkerPool pool(4);
        DocPDB pdb("Taken");
        pdb.header()->setVersion(5);
        pdb.setPool(&pool);
        pdb.compressAsCut(true);
        DocPDB source("Source");
        source.setPool(&pool);
        source.compressAsCut();
        DocOutputStream sourceStream(source);
        EXPECT_EQ(sourceStream.writeBytes(taken.data(), static_cast<unsigned>(taken.size())), static_cast<int>(taken.size()));
        {
            DocOutputStream out(pdb);
            EXPECT_EQ(out.writeBytes(head.data(), static_cast<unsigned>(head.size())), static_cast<int>(head.size()));
            // The current record holds text: nothing is taken.
            EXPECT_FALSE(pdb.takeTextRecords(source));
            EXPECT_TRUE(out.setCategory(1));
            EXPECT_EQ(out.writeBytes(side.data(), static_cast<unsigned>(side.size())), static_cast<int>(side.size()));
            EXPECT_TRUE(out.setCategory(0));
            if (take) {
                EXPECT_TRUE(pdb.takeTextRecords(source));
                EXPECT_EQ(source.textRecordCount(), 0);
            } else {
                EXPECT_EQ(out.writeBytes(taken.data(), static_cast<unsigned>(taken.size())), static_cast<int>(taken.size()));
                source.dropTextRecords();
                EXPECT_EQ(source.textRecordCount(), 0);
            }
            EXPECT_EQ(out.writeBytes(rest.data(), static_cast<unsigned>(rest.size())), static_cast<int>(rest.size()));
        }
        EXPECT_EQ(pdb.textLength(), head.size() + side.size() + taken.size() + rest.size());
        EXPECT_TRUE(pdb.compress());
        // The 2 records of the head, the 10 side records and the 16 full
        // records of the source, left behind before the take, were all
        // compressed as cut.
        if (take) {
            EXPECT_GE(pdb.recordsTakenAhead(), 2u + 10u + 16u);
        }
        return withoutDates(writeDoc(pdb));
    };
    EXPECT_EQ(file(true), file(false));
}

// Decompressing on a pool gives the text back; one malformed record among
// many fails the whole database, in the first of its waves of records or in
// a later one. The text is long enough for two waves of several tasks.
TEST(DocPDB, PoolDecompressesAndFindsABadRecord) {
    std::string prose;
    for (std::size_t i = 0; prose.size() < 8700000; ++i) {
        prose += "word" + std::to_string(i * 7919 % 1000) + (i % 13 == 0 ? ".\n" : " ");
    }
    DocPDB source("Pool");
    source.header()->setVersion(5);
    fill(source, {{0, prose.substr(0, 70000)}, {1, "\x06" + std::string(9000, 's')}, {0, prose.substr(70000)}});
    const Bytes plain = allText(source);
    ASSERT_TRUE(source.compress());
    const Bytes file = writeDoc(source);

    WorkerPool pool(8);
    DocPDB back("");
    back.setPool(&pool);
    ASSERT_TRUE(readDoc(back, file));
    ASSERT_TRUE(back.decompress());
    EXPECT_EQ(allText(back), plain);
    EXPECT_GT(pool.startedWorkers(), 0u);

    for (unsigned bad : {25u, 1100u, 2100u}) {
        DocPDB damaged("");
        damaged.setPool(&pool);
        ASSERT_TRUE(readDoc(damaged, file));
        ASSERT_GT(damaged.textRecordCount(), bad);
        damaged.textRecord(bad)->bytes() = bytes("\x80\x00");  // a match 0 bytes back
        EXPECT_FALSE(damaged.decompress()) << bad;
    }
}

}  // namespace
}  // namespace vel
