/*
 * Runs the binary writer over real document streams and checks how its output is spread over the
 * text records of the two databases. The test writes a document with a style sheet, a picture, a
 * page setup and a long text, then reads the records back as plain category and byte pairs. From
 * these it checks the order of the categories, the record sizes and the total length of the body.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/DocOutputStream.h"
#include "doc/DocPDB.h"
#include "writer/ByteBuilder.h"
#include "writer/VelBinWriter.h"

namespace vel {
namespace {

using test::Bytes;

struct TextRecord {
    int category;
    Bytes bytes;
};

std::vector<TextRecord> textRecords(DocPDB& db) {
    std::vector<TextRecord> out;
    for (unsigned i = 0; i < db.textRecordCount(); ++i) {
        DocTextRecord* r = db.textRecord(i);
        out.push_back({r->category(), r->bytes()});
    }
    return out;
}

// Joins the records of one category in their stored order, so content can be compared without
// regard to where a record was cut.
Bytes bytesOf(const std::vector<TextRecord>& records, int category) {
    Bytes out;
    for (const auto& r : records)
        if (r.category == category) out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    return out;
}

// Through the real document streams: side blocks land in side records, the
// body in category 0 records of at most 4096 bytes.
TEST(VelBinWriterDocument, SpreadsOverTextRecordsByCategory) {
    DocPDB main("main"), companionDb("companion");
    DocOutputStream mainStream(main), companionStream(companionDb);
    VelBinWriter writer(mainStream, companionStream, false, false);
    writer.setStyleSheet("{\\stylesheet}");
    writer.insertPicture("pic", "PNGDATA", 7);
    writer.setLandscape(true);
    std::string text(10000, 'x');
    writer.writeString(text.c_str());
    ASSERT_TRUE(writer.endDocument());

    auto records = textRecords(main);
    ASSERT_GE(records.size(), 6u);
    EXPECT_EQ(records[0].category, 2);  // settings
    EXPECT_EQ(records[1].category, 1);  // style sheet
    EXPECT_EQ(records[2].category, 0);  // statistics (no font or colour table)
    EXPECT_EQ(records[2].bytes.size(), 18u);
    EXPECT_EQ(records[3].category, 2);  // page setup comes after the tables
    for (size_t i = 4; i < records.size(); ++i) {
        EXPECT_EQ(records[i].category, 0);
        EXPECT_LE(records[i].bytes.size(), 4096u);
    }
    Bytes body = bytesOf(records, 0);
    // Statistics 18, paragraph code 13, picture run head 7 with its 3-letter name, text run head
    // 7, then the text itself.
    ASSERT_EQ(body.size(), 18u + 13u + 7u + 3u + 7u + 10000u);
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 2), (Bytes{0x02, 0x04}));
    EXPECT_EQ(bytesOf(records, 1), test::block(0, test::str("{\\stylesheet}")));

    auto companion = textRecords(companionDb);
    ASSERT_EQ(companion.size(), 2u);
    EXPECT_EQ(companion[0].category, 1);
    EXPECT_EQ(companion[0].bytes, test::block(2, test::str(std::string("pic\0PNGDATA", 11))));
    // Switching back to category 0 after the picture opens a record there although no body byte
    // follows.
    EXPECT_EQ(companion[1].category, 0);
    EXPECT_TRUE(companion[1].bytes.empty());
}

}  // namespace
}  // namespace vel
