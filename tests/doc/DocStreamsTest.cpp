/*
 * Checks how text is cut into records on the way in and handed back on the way out.
 * DocOutputStream appends to the last record of a DocPDB and starts another when the record is
 * full or the category changes; DocInputStream then returns the records in order as blocks. The
 * tests write first and open the input stream afterwards, comparing record counts, sizes and
 * categories with what was written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "doc/DocInputStream.h"
#include "doc/DocOutputStream.h"
#include "doc/DocPDB.h"
#include "streams/InputStreamBuffer.h"

namespace vel {
namespace {

// The first setCategory finds an empty record and relabels it, so three categories give three
// records, not four.
TEST(DocOutputStream, CategoryChangesStartRecords) {
    DocPDB pdb("Doc");
    DocOutputStream out(pdb);
    ASSERT_TRUE(out.setCategory(2));
    EXPECT_EQ(out.writeString("abc"), 3);
    ASSERT_TRUE(out.setCategory(1));
    EXPECT_EQ(out.writeString("de"), 2);
    ASSERT_TRUE(out.setCategory(0));
    EXPECT_EQ(out.writeString("fghij"), 5);
    ASSERT_EQ(pdb.textRecordCount(), 3);
    const int categories[] = {2, 1, 0};
    const unsigned sizes[] = {3, 2, 5};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(pdb.textRecord(i)->category(), categories[i]) << i;
        EXPECT_EQ(pdb.textRecord(i)->size(), sizes[i]) << i;
    }
}

TEST(DocOutputStream, EmptyRecordIsReusedAndBadCategoryRefused) {
    DocPDB pdb("Doc");
    DocOutputStream out(pdb);
    ASSERT_TRUE(out.setCategory(2));
    EXPECT_EQ(pdb.textRecordCount(), 1);
    EXPECT_EQ(pdb.textRecord(0)->category(), 2);
    // 16 is out of range, and the refusal must leave the current category at 2.
    EXPECT_FALSE(out.setCategory(16));
    EXPECT_EQ(out.category(), 2);
    ASSERT_TRUE(out.setCategory(0));
    EXPECT_NE(out.put('x'), -1);
    // Setting the category already in force must not start a record, even though this one holds
    // text.
    ASSERT_TRUE(out.setCategory(0));
    EXPECT_EQ(pdb.textRecordCount(), 1);
    // A full record is continued in a new one of the same category.
    ASSERT_TRUE(out.setCategory(1));
    // One byte more than a record holds: records 0 to 2 are then the single 'x', 4096 bytes and 1
    // byte.
    for (int i = 0; i < 4097; ++i) EXPECT_NE(out.put('s'), -1);
    ASSERT_EQ(pdb.textRecordCount(), 3);
    EXPECT_EQ(pdb.textRecord(2)->category(), 1);
}

// Writes the same text byte by byte and in blocks, and expects identical records and header
// counts. Lengths are clamped to the text that is left: 8201 bytes are used up to the piece of 7,
// so the second 4096 becomes 799 and the 700 becomes 0.
TEST(DocOutputStream, BlockWritesCutRecordsLikeSingleBytes) {
    std::string text;
    for (int i = 0; i < 9000; ++i) text.push_back(static_cast<char>('a' + i % 26));
    // Pieces that end exactly at, just before and just after record boundaries.
    const unsigned pieces[] = {4096, 1, 4095, 2, 7, 0, 4096, 700};
    DocPDB bytewise("Doc");
    DocPDB blockwise("Doc");
    DocOutputStream one(bytewise);
    DocOutputStream many(blockwise);
    std::size_t at = 0;
    int category = 0;
    for (unsigned n : pieces) {
        n = std::min<unsigned>(n, static_cast<unsigned>(text.size() - at));
        for (unsigned k = 0; k < n; ++k) EXPECT_NE(one.put(static_cast<unsigned char>(text[at + k])), -1);
        EXPECT_EQ(many.writeBytes(text.data() + at, n), static_cast<int>(n));
        at += n;
        // The piece of 7 doubles as the mark for the category change, which closes a record of
        // only 9 bytes.
        if (n == 7) {
            category = 1;
            ASSERT_TRUE(one.setCategory(category));
            ASSERT_TRUE(many.setCategory(category));
        }
    }
    ASSERT_EQ(blockwise.textRecordCount(), bytewise.textRecordCount());
    for (unsigned i = 0; i < bytewise.textRecordCount(); ++i) {
        EXPECT_EQ(blockwise.textRecord(i)->bytes(), bytewise.textRecord(i)->bytes()) << i;
        EXPECT_EQ(blockwise.textRecord(i)->category(), bytewise.textRecord(i)->category()) << i;
    }
    EXPECT_EQ(blockwise.textLength(), bytewise.textLength());
    EXPECT_EQ(blockwise.header()->textLength(), bytewise.header()->textLength());
    EXPECT_EQ(blockwise.header()->recordCount(), bytewise.header()->recordCount());

    DocPDB none("Doc");
    DocOutputStream noRecord(none);
    // With its text record deleted the stream has nowhere to write, so the block write must fail
    // and leave the text length at 0.
    ASSERT_TRUE(none.deleteRecord(1));
    EXPECT_EQ(noRecord.writeBytes("abc", 3), -1);
    EXPECT_EQ(none.textLength(), 0u);
}

TEST(DocInputStream, HandsOutOneRecordPerBlock) {
    DocPDB pdb("Doc");
    DocOutputStream out(pdb);
    for (int i = 0; i < 4096 * 2 + 10; ++i) EXPECT_NE(out.put('a'), -1);
    DocInputStream in(pdb);
    // Single bytes are not served here; InputStreamBuffer, used further down, adds that on top of
    // nextBlock.
    EXPECT_EQ(in.get(), -1);
    EXPECT_EQ(in.unget('a'), -1);
    const char* data = nullptr;
    int length = -1;
    for (int expected : {4096, 4096, 10}) {
        EXPECT_FALSE(in.eof());
        EXPECT_EQ(in.nextBlock(&data, &length), expected);
        EXPECT_EQ(length, expected);
        EXPECT_EQ(data[0], 'a');
    }
    // eof turns true as soon as the last block is handed out, without an extra empty read. Further
    // calls give 0 and set the length to 0 until rewind starts over.
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(in.nextBlock(&data, &length), 0);
    EXPECT_EQ(length, 0);
    in.rewind();
    EXPECT_EQ(in.nextBlock(&data, &length), 4096);
}

TEST(DocInputStream, TellsTheCategoryOfTheBlockHandedOut) {
    DocPDB pdb("Doc");
    DocOutputStream out(pdb);
    ASSERT_TRUE(out.setCategory(2));
    EXPECT_EQ(out.writeString("s"), 1);
    ASSERT_TRUE(out.setCategory(1));  // left empty: skipped, its category never shows
    ASSERT_TRUE(out.setCategory(0));
    EXPECT_EQ(out.writeString("b"), 1);
    DocInputStream in(pdb);
    // Before the first block the category is 0; afterwards it is that of the block last returned,
    // not of the one to come.
    EXPECT_EQ(in.category(), 0);
    const char* data = nullptr;
    int length = 0;
    ASSERT_EQ(in.nextBlock(&data, &length), 1);
    EXPECT_EQ(in.category(), 2);
    ASSERT_EQ(in.nextBlock(&data, &length), 1);
    EXPECT_EQ(in.category(), 0);
    EXPECT_EQ(*data, 'b');
}

TEST(DocInputStream, EmptyRecordDoesNotEndTheText) {
    DocPDB pdb("Doc");
    DocOutputStream out(pdb);
    EXPECT_EQ(out.writeString("one"), 3);
    ASSERT_TRUE(out.setCategory(1));  // empty side record between body records
    // newRecord is called directly because setCategory(0) would relabel the empty record instead
    // of leaving it in the middle.
    ASSERT_TRUE(pdb.newRecord(0, 0) != nullptr);
    EXPECT_EQ(out.writeString("two"), 3);
    ASSERT_EQ(pdb.textRecordCount(), 3);
    DocInputStream in(pdb);
    InputStreamBuffer buffer(in);
    std::string text;
    // A zero-length block would look like the end of the text, so the empty record has to be
    // skipped for "two" to arrive.
    for (int c; (c = buffer.get()) != -1;) text.push_back(static_cast<char>(c));
    EXPECT_EQ(text, "onetwo");

    DocPDB none("Doc");
    DocInputStream empty(none);
    EXPECT_TRUE(empty.eof());
    const char* data = nullptr;
    int length = -1;
    EXPECT_EQ(empty.nextBlock(&data, &length), 0);
    // With no text at all, the caller's pointer is left as it was.
    EXPECT_EQ(data, nullptr);
}

}  // namespace
}  // namespace vel
