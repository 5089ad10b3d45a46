/*
 * Feeds events to the binary writer and compares the exact bytes it leaves in each category of its
 * two streams. Most documents are rows of one table, run by a single parameterised test; the other
 * tests cover limits on colours, fonts, objects and text, streams that refuse bytes, and tables
 * whose text arrives later. The writer holds everything until endDocument, which writes settings
 * and side blocks first, then statistics, tables, page setup and paragraphs. The last two tests
 * cover the plain record writer, which sends each record straight to its stream.
 */
#include "writer/VelBinWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "streams/StringOutputStream.h"
#include "writer/BinWriter.h"
#include "writer/ByteBuilder.h"
#include "writer/RecordingStream.h"

namespace vel {
namespace {

using namespace vel::test;

// One document: events in, the bytes of each category out.
struct WriterCase {
    const char* name;
    // Runs between beginDocument and endDocument, so a case contains only the content calls.
    std::function<void(VelBinWriter&)> events;
    Bytes body;             // category 0 of the document stream
    Bytes side;             // category 1
    Bytes settings;         // category 2
    Bytes companion = {};   // category 1 of the companion stream
    // Passed to the writer's constructor. When true, picture data goes to category 1 of the
    // document stream instead of the companion.
    bool preservePictures = false;
    // The test framework finds this by argument lookup and prints the case name on a failure
    // instead of a dump of the struct's raw bytes.
    friend void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }
};

Bytes repeat(size_t n, char c) { return Bytes(n, static_cast<uint8_t>(c)); }

// The header lists paragraphs, runs, text bytes and table bytes. Its run count includes the run
// left open at the end even if that run is empty and is not written: an empty document counts one
// run, and three pictures count four. Lengths are stored high byte first, but the object index
// inside a special run is stored low byte first.
const WriterCase kCases[] = {
    {"EmptyDocument", [](VelBinWriter&) {}, join({header(1, 1, 0, 0), para()}), {},
     kSettingsBlock},
    {"TwoParagraphs",
     [](VelBinWriter& w) {
         w.writeString("Hello");
         w.endParagraph();
         w.writeString("World");
     },
     join({header(2, 2, 10, 0), para(), run(kPlain, "Hello"), para(), run(kPlain, "World")}), {},
     kSettingsBlock},
    {"BoldAndItalicBeforeTextShareOneRun",
     [](VelBinWriter& w) {
         // Setting a format does not open a run by itself while no text has arrived, so both flags
         // meet in the last format byte: 0x01 | 0x02 = 0x03.
         w.setBold(true);
         w.setItalic(true);
         w.writeString("x");
     },
     join({header(1, 1, 1, 0), para(), run({0x00, 0x18, 0x00, 0x03}, "x")}), {}, kSettingsBlock},
    {"FormatChangeAfterTextStartsRun",
     [](VelBinWriter& w) {
         w.writeString("a");
         w.setBold(true);
         w.writeString("bbbbb");
     },
     join({header(1, 2, 6, 0), para(), run(kPlain, "a"),
           {0x01, 0x00, 0x05, 0x00, 0x18, 0x00, 0x01}, str("bbbbb")}),
     {}, kSettingsBlock},
    {"CharFormatCarriesIntoNextParagraph",
     [](VelBinWriter& w) {
         w.setItalic(true);
         // 600 half points do not fit the size byte and become 0xFF. The clipped size and the
         // italic flag are both still in force after endParagraph.
         w.setFontSize(600);
         w.writeString("a");
         w.endParagraph();
         w.writeString("b");
     },
     join({header(2, 2, 2, 0), para(), run({0x00, 0xFF, 0x00, 0x02}, "a"), para(),
           run({0x00, 0xFF, 0x00, 0x02}, "b")}),
     {}, kSettingsBlock},
    {"FontsNumberedByFirstUse",
     [](VelBinWriter& w) {
         w.beginFontTable();
         w.addFont("Times", 0, 0, 0x10, 2);
         w.addFont("Arial", 1, 0xEE, 0x20, 2);
         w.endFontTable();
         // Arial is used first and gets index 0, although its source number is 1. Times is never
         // used and is left out, so the table holds one entry of 8 bytes: charset, family and
         // pitch as 0x22, five letters and a zero.
         w.setFont(1);
         w.writeString("ab");
         // An unknown number falls back to index 0. The format bytes are then the same as before,
         // yet the call still starts a second run because text came first.
         w.setFont(7);  // not in the table
         w.writeString("c");
     },
     join({header(1, 2, 3, 8), {0x80, 0x00, 0x08, 0xEE, 0x22}, str("Arial"), {0x00}, para(),
           run(kPlain, "ab"), run(kPlain, "c")}),
     {}, kSettingsBlock},
    {"TextColourAndHighlight",
     [](VelBinWriter& w) {
         w.beginColorTable();
         w.addColor(1, 2, 3);
         w.addColor(255, 0, 0);
         w.endColorTable();
         // Source colours count from 1, so 2 means the second one added. It is the first one used
         // and gets index 1.
         w.setTextColor(2);
         // The highlight takes the upper half of the byte and the text colour the lower: 7 and 1
         // give 0x71, and without highlight 0x01.
         w.setHighlightColor(7);
         w.writeString("x");
         w.setHighlightColor(9);  // beyond the highlight palette: none
         w.writeString("y");
     },
     [] {
         Bytes table(kDefaultColorTable.begin(), kDefaultColorTable.end());
         // Entry 1 covers bytes 4 to 7. Its first byte keeps the default value; only the three
         // colour bytes are replaced.
         table[5] = 255, table[6] = 0, table[7] = 0;
         return join({header(1, 2, 2, 128), {0x40, 0x80}, table, para(),
                      run({0x00, 0x18, 0x71, 0x00}, "x"), run({0x00, 0x18, 0x01, 0x00}, "y")});
     }(),
     {}, kSettingsBlock},
    {"HiddenBookmarkThenTextInFormatBefore",
     [](VelBinWriter& w) {
         w.setBold(true);
         // The leading underscore sets the third format byte to 1. The last byte is 0x81 for a
         // bookmark with or without bold, so the bold flag has to come back for the text after it.
         // The run's length is 6 because it includes the closing zero.
         w.insertBookmark("_mark");
         w.writeString("t");
     },
     join({header(1, 2, 6, 0), para(), {0x01, 0x00, 0x06, 0x00, 0x18, 0x01, 0x81},
           str("_mark"), {0x00}, run({0x00, 0x18, 0x00, 0x01}, "t")}),
     {}, kSettingsBlock},
    {"BookmarkNameCutTo255",
     [](VelBinWriter& w) { w.insertBookmark(std::string(300, 'b').c_str()); },
     join({header(1, 2, 255, 0), para(), run({0x00, 0x18, 0x00, 0x81},
                                             join({repeat(255, 'b'), {0x00}}), 256)}),
     {}, kSettingsBlock},
    {"SamePictureTwiceStoredOnceInCompanion",
     [](VelBinWriter& w) {
         // Pictures are matched by name and length, not by content: the second call reuses index 0
         // and its data is dropped. The third has a new name and gets index 1 and a block of its
         // own.
         w.insertPicture("p", "DATA", 4);
         w.insertPicture("p", "XXXX", 4);  // same name and length: same picture
         w.insertPicture("q", "Z", 1);
     },
     join({header(1, 4, 3, 0), para(), run({0x00, 0x00, 0x00, 0x80}, "p"),
           run({0x00, 0x00, 0x00, 0x80}, "p"), run({0x01, 0x00, 0x00, 0x80}, "q")}),
     {}, kSettingsBlock, join({block(2, str(std::string("p\0DATA", 6))), block(2, str(std::string("q\0Z", 3)))})},
    {"PreservedPictureStaysInDocument",
     [](VelBinWriter& w) { w.insertPicture("p", "DATA", 4); },
     join({header(1, 2, 1, 0), para(), run({0x00, 0x00, 0x00, 0x80}, "p")}),
     block(2, str(std::string("p\0DATA", 6))), kSettingsBlock, {}, true},
    {"FootnoteMarksRemoved",
     [](VelBinWriter& w) {
         // The superscript text directly before and after the footnote is dropped as its mark.
         // What remains is the note with 1 byte and " after" with 6, hence a text length of 7 in
         // two runs.
         w.setSuperscript(true);
         w.writeString("1");
         w.insertFootnote("{\\footnote x}", "x", false);
         w.writeString("1");
         w.setSuperscript(false);
         w.writeString(" after");
     },
     join({header(1, 2, 7, 0), para(), run({0x00, 0x00, 0x00, 0x84}, str(std::string("x\0", 2)), 2),
           run(kPlain, " after")}),
     block(3, str("{\\footnote x}")), kSettingsBlock},
    {"FootnoteMarksRemovedInEveryParagraph",
     [](VelBinWriter& w) {
         // The "2" stands between two notes and goes as well, while the "y" and "z" next to the
         // marks are not superscript and stay. Note indices run on across paragraphs, 0, 1 and 2,
         // and the endnote is told apart by 0x02 in the third format byte.
         w.setSuperscript(true);
         w.writeString("1");
         w.insertFootnote("A", "a", false);
         w.writeString("2");
         w.insertFootnote("B", "b", false);
         w.setSuperscript(false);
         w.writeString(" x");
         w.endParagraph();
         w.writeString("y");
         w.setSuperscript(true);
         w.writeString("3");
         w.insertFootnote("C", "c", true);
         w.setSuperscript(false);
         w.writeString("z");
     },
     join({header(2, 6, 7, 0), para(), run({0x00, 0x00, 0x00, 0x84}, str(std::string("a\0", 2)), 2),
           run({0x01, 0x00, 0x00, 0x84}, str(std::string("b\0", 2)), 2), run(kPlain, " x"), para(),
           run(kPlain, "y"), run({0x02, 0x00, 0x02, 0x84}, str(std::string("c\0", 2)), 2),
           run(kPlain, "z")}),
     join({block(3, str("A")), block(3, str("B")), block(3, str("C"))}), kSettingsBlock},
    {"LongEndnoteCutTo4096",
     [](VelBinWriter& w) { w.insertFootnote("R", std::string(5000, 'n').c_str(), true); },
     join({header(1, 2, 4096, 0), para(),
           run({0x00, 0x00, 0x03, 0x84}, join({repeat(4096, 'n'), {0x00}}), 4097)}),
     block(3, str("R")), kSettingsBlock},
    {"ObjectSourcesInBlockOrder",
     [](VelBinWriter& w) {
         // Each kind of object numbers its sources from 0, so all three runs carry index 0. The
         // sources are written grouped by kind, footnotes, tables, annotations, not in the order
         // they were inserted. The author is cut to nine characters, which gives 4 + 1 + 9 + 1 =
         // 15 bytes with both zeros.
         w.insertTable("T", "tt");
         w.insertAnnotation("Someone Long", "A", "note");
         w.insertFootnote("F", "f", false);
     },
     join({header(1, 4, 17, 0), para(), run({0x00, 0x00, 0x00, 0x83}, str(std::string("tt\0", 3)), 3),
           run({0x00, 0x00, 0x00, 0x82}, str(std::string("note\0Someone L\0", 15)), 15),
           run({0x00, 0x00, 0x00, 0x84}, str(std::string("f\0", 2)), 2)}),
     join({block(3, str("F")), block(4, str("T")), block(5, str("A"))}), kSettingsBlock},
    {"AnnotationWithoutSourceOrAuthor",
     [](VelBinWriter& w) {
         // Without a source the index is 0xFFFF and no block is written; a null author becomes
         // "*". In the second call the text is null: the run is empty and the author is not
         // stored, but the source still gets index 0.
         w.insertAnnotation(nullptr, nullptr, "n");
         w.insertAnnotation("me", "R", nullptr);
     },
     join({header(1, 3, 3, 0), para(), run({0xFF, 0xFF, 0x00, 0x82}, str(std::string("n\0*\0", 4)), 4),
           run({0x00, 0x00, 0x00, 0x82}, "")}),
     block(5, str("R")), kSettingsBlock},
    {"EmptyTableSourceTakesNoIndex",
     [](VelBinWriter& w) {
         w.insertTable("", "t");
         // The empty source before it used up no number, so this one has index 0. Its text is cut
         // to 4096 bytes, marked by 0x01 in the third format byte, and the closing zero makes the
         // run 4097 bytes long.
         w.insertTable("T2", std::string(4097, 'u').c_str());
     },
     join({header(1, 3, 4097, 0), para(), run({0xFF, 0xFF, 0x00, 0x83}, str(std::string("t\0", 2)), 2),
           run({0x00, 0x00, 0x01, 0x83}, join({repeat(4096, 'u'), {0x00}}), 4097)}),
     block(4, str("T2")), kSettingsBlock},
    {"ParagraphFormatBytes",
     [](VelBinWriter& w) {
         // 240 twips are 12 points, 0x0C, and 720 twips are 20 indent units, 0x14.
         w.setSpaceBefore(240);
         w.setLeftIndent(720);
         w.setAlignment(1);
         w.writeString("x");
         w.endParagraph();
         // The new paragraph starts with the format of the last one and these calls add to it.
         // -360 twips are -10 units, 0xF6, and 72 twips are 2. The two keep flags join the
         // alignment in one byte, 0xC1, and outline level 20 is cut to 15.
         w.setFirstLineIndent(-360);
         w.setRightIndent(72);
         w.setKeepTogether(true);
         w.setKeepWithNext(true);
         w.setOutlineLevel(20);
         w.writeString("y");
     },
     join({header(2, 2, 2, 0), para({0x0C, 0x00, 0x14, 0x00, 0x00, 0x01}), run(kPlain, "x"),
           para({0x0C, 0x00, 0x14, 0xF6, 0x02, 0xC1, 0x00, 0x00, 0x0F}), run(kPlain, "y")}),
     {}, kSettingsBlock},
    {"LineSpacingThenMultiple",
     [](VelBinWriter& w) {
         w.setLineSpacing(360);
         // Reinterprets the spacing already set, so it has to come second: 0x92 holds 18 points,
         // which become three half lines, 0x43.
         w.setLineSpacingMultiple(true);
     },
     join({header(1, 1, 0, 0), para({0, 0, 0, 0, 0, 0, 0, 0x43})}), {}, kSettingsBlock},
    {"PageBreakStartsNextParagraphOnNewPage",
     [](VelBinWriter& w) {
         w.writeString("a");
         // Ends the current paragraph and puts the page break flag, 0x20, on the next one only.
         // The paragraph opened after "b" does not inherit it, unlike with setPageBreakBefore,
         // where the flag stays in force.
         w.pageBreak();
         w.writeString("b");
         w.endParagraph();
     },
     join({header(3, 3, 2, 0), para(), run(kPlain, "a"), para({0, 0, 0, 0, 0, 0x20}),
           run(kPlain, "b"), para()}),
     {}, kSettingsBlock},
    {"PageBreakBeforeCarriesToNewParagraphs",
     [](VelBinWriter& w) {
         w.setPageBreakBefore(true);
         w.endParagraph();
     },
     join({header(2, 2, 0, 0), para({0, 0, 0, 0, 0, 0x20}), para({0, 0, 0, 0, 0, 0x20})}), {},
     kSettingsBlock},
    {"StyleKeptOnlyWithStyleSheet",
     [](VelBinWriter& w) {
         // The style is judged when it is set: no style sheet is known yet, so it becomes 0 and
         // stays 0 although a sheet arrives later in the same document.
         w.setStyle(3);
         w.endParagraph();
         w.setStyleSheet("{\\stylesheet}");
         w.setDocumentInfo("{\\info}");
         w.setStyle(3);
         w.endParagraph();
         // Out of the byte's range, so it gives 0 and replaces the 3 carried over from the
         // paragraph before.
         w.setStyle(300);
     },
     join({header(3, 3, 0, 0), para(), para({0, 0, 0, 0, 0, 0, 3}), para()}),
     join({block(0, str("{\\stylesheet}")), block(1, str("{\\info}"))}), kSettingsBlock},
    {"DefaultPageSetupNotWritten",
     [](VelBinWriter& w) {
         // The encoded values are what counts: 1750 / 144 is 12 and 12240 / 144 is 85, both
         // defaults, so no page setup block is written although setters were called.
         w.setLeftMargin(1750);
         w.setPaperWidth(12240);
         w.setPageNumberStart(1);
     },
     join({header(1, 1, 0, 0), para()}), {}, kSettingsBlock},
    {"LandscapeAloneWritesPageSetup",
     [](VelBinWriter& w) { w.setLandscape(true); },
     join({header(1, 1, 0, 0), para()}), {},
     join({kSettingsBlock, block(7, {85, 110, 12, 12, 10, 10, 0, 1, 0x04, 0})})},
    {"PageSetupAndSettingsSaturate",
     [](VelBinWriter& w) {
         // 1031 is 0x0407, stored high byte first. Of the page values, 40000 / 144 = 277 is cut to
         // 255, -144 becomes 0, a gutter of 288 gives 2 and page number 1000 gives 255. The three
         // flags together make 0x0B.
         w.setDefaultLanguage(1031);
         w.setViewKind(1);
         w.setPaperWidth(40000);
         w.setPaperHeight(-144);
         w.setGutter(288);
         w.setPageNumberStart(1000);
         w.setFacingPages(true);
         w.setMirrorMargins(true);
         w.setWidowControl(true);
     },
     join({header(1, 1, 0, 0), para()}), {},
     join({block(6, {0x04, 0x07, 0x01, 0x00}), block(7, {255, 0, 12, 12, 10, 10, 2, 255, 0x0B, 0})})},
    {"RunLongerThan65535Split",
     [](VelBinWriter& w) {
         // A run's length has 16 bits, so 70000 bytes become runs of 65535 and 4465 with the same
         // format, and the statistics count both.
         std::string a(70000, 'a');
         w.writeBytes(a.data(), static_cast<unsigned>(a.size()));
     },
     join({header(1, 2, 70000, 0), para(), run(kPlain, repeat(65535, 'a'), 65535),
           run(kPlain, repeat(4465, 'a'), 4465)}),
     {}, kSettingsBlock},
};

class VelBinWriterGolden : public testing::TestWithParam<WriterCase> {};

TEST_P(VelBinWriterGolden, WritesExactBytesPerCategory) {
    const WriterCase& c = GetParam();
    RecordingStream doc, companion;
    VelBinWriter writer(doc, companion, false, c.preservePictures);
    ASSERT_TRUE(writer.beginDocument());
    c.events(writer);
    // The statistics at the front of the body hold totals that are known only once the last event
    // is in.
    ASSERT_EQ(doc.size(), 0u) << "nothing is written before endDocument";
    ASSERT_TRUE(writer.endDocument());
    EXPECT_EQ(doc.bytesOf(0), c.body);
    EXPECT_EQ(doc.bytesOf(1), c.side);
    EXPECT_EQ(doc.bytesOf(2), c.settings);
    EXPECT_EQ(companion.bytesOf(1), c.companion);
    EXPECT_TRUE(companion.bytesOf(0).empty());
    // The stream has to be left in category 0, whichever side blocks were written.
    EXPECT_EQ(doc.category(), 0);
}

INSTANTIATE_TEST_SUITE_P(Golden, VelBinWriterGolden, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

using Record = RecordingStream::Record;

TEST(VelBinWriter, SideBlocksOpenRecordsOfTheirCategory) {
    RecordingStream doc, companion;
    VelBinWriter writer(doc, companion, false, false);
    writer.setStyleSheet("S");
    writer.insertPicture("p", "D", 1);
    ASSERT_TRUE(writer.endDocument());
    ASSERT_EQ(doc.records.size(), 3u);
    // Settings are written first, even though this document sets none.
    EXPECT_EQ(doc.records[0], (Record{2, kSettingsBlock}));
    EXPECT_EQ(doc.records[1], (Record{1, block(0, str("S"))}));
    EXPECT_EQ(doc.records[2].category, 0);
    // The switch back after the picture block leaves an empty body record.
    EXPECT_EQ(companion.records,
              (std::vector<Record>{{1, block(2, str(std::string("p\0D", 3)))}, {0, {}}}));
}

TEST(VelBinWriter, WriteSideBlockSwitchesCategoryAndBack) {
    RecordingStream doc, companion;
    VelBinWriter writer(doc, companion, false, false);
    EXPECT_TRUE(writer.writeSideBlock(2, 9, "abc", 3));
    EXPECT_TRUE(writer.writeSideBlock(1, 9, "", 0));
    EXPECT_FALSE(writer.writeSideBlock(16, 9, "abc", 3));
    EXPECT_EQ(doc.bytesOf(2), block(9, str("abc")));
    // Each block adds three bytes of its own: 3 + 3 for the first, 3 + 0 for the empty one. The
    // refused category 16 therefore left nothing behind.
    EXPECT_EQ(doc.size(), 9u);
    EXPECT_EQ(doc.category(), 0);
}

TEST(VelBinWriter, ColourKeepsIndexAfterFifteenthIsNumbered) {
    RecordingStream doc, companion;
    VelBinWriter writer(doc, companion, false, false);
    // The answer 0 is not remembered: once the table exists, the same colour gets index 1.
    EXPECT_EQ(writer.colorIndex(1), 0) << "no colour table yet";
    writer.beginColorTable();
    for (int i = 0; i < 20; ++i) writer.addColor(static_cast<uint8_t>(i), 0, 0);
    writer.endColorTable();
    for (int n = 1; n <= 15; ++n) EXPECT_EQ(writer.colorIndex(n), n);
    // Indices go out in the order colours are first asked for and end at 15. The sixteenth colour
    // gets 0, the default, while one numbered earlier keeps its index. Numbers outside the 20
    // colours also give 0.
    EXPECT_EQ(writer.colorIndex(16), 0);
    EXPECT_EQ(writer.colorIndex(17), 0);
    EXPECT_EQ(writer.colorIndex(3), 3);
    EXPECT_EQ(writer.colorIndex(0), 0);
    EXPECT_EQ(writer.colorIndex(-1), 0);
    EXPECT_EQ(writer.colorIndex(21), 0);
    EXPECT_EQ(writer.highlightIndex(-2), 0);
    EXPECT_EQ(writer.highlightIndex(8), 8);
    EXPECT_EQ(writer.highlightIndex(9), 0);
}

TEST(VelBinWriter, SixteenColoursFillTheTextEntries) {
    RecordingStream doc, companion;
    VelBinWriter writer(doc, companion, false, false);
    writer.beginColorTable();
    for (int i = 1; i <= 16; ++i) writer.addColor(static_cast<uint8_t>(i), 0x55, 0xAA);
    writer.endColorTable();
    for (int n = 1; n <= 16; ++n) {
        writer.setTextColor(n);
        writer.writeString("x");
    }
    ASSERT_TRUE(writer.endDocument());
    Bytes body = doc.bytesOf(0);
    ASSERT_GE(body.size(), 18u + 130u);
    // The table size in the statistics counts the 128 table bytes without the two bytes, 0x40 and
    // the length, that precede them.
    EXPECT_EQ(Bytes(body.begin() + 14, body.begin() + 18), u32(128));
    ASSERT_EQ(body[18], 0x40);
    ASSERT_EQ(body[19], 0x80);
    // The table starts after 18 bytes of statistics and its own two leading bytes, and so ends at
    // offset 148.
    const uint8_t* table = body.data() + 20;
    for (int i = 1; i <= 15; ++i) {
        EXPECT_EQ(table[i * 4], kDefaultColorTable[i * 4]) << "palette byte kept";
        EXPECT_EQ(Bytes(table + i * 4 + 1, table + i * 4 + 4), (Bytes{uint8_t(i), 0x55, 0xAA}));
    }
    // Entries 16 to 31, the second half, keep their defaults; document colours go only into
    // entries 1 to 15.
    EXPECT_TRUE(std::equal(table + 64, table + 128, kDefaultColorTable.begin() + 64));
    // After the table: one paragraph, then 16 one-letter runs of 8 bytes.
    ASSERT_EQ(body.size(), 148u + 13u + 16u * 8u);
    for (int n = 1; n <= 16; ++n) {
        // The runs begin at 161, which is 148 plus the 13 bytes of the paragraph code. Each takes
        // a 7-byte head and one letter.
        const uint8_t* run = body.data() + 161 + (n - 1) * 8;
        EXPECT_EQ(Bytes(run, run + 8), (Bytes{0x01, 0x00, 0x01, 0x00, 0x18, uint8_t(n <= 15 ? n : 0), 0x00, 'x'}))
            << "colour " << n << (n == 16 ? ": the sixteenth colour stays default" : "");
    }
}

TEST(VelBinWriter, FontIndicesStopAt256) {
    RecordingStream doc, companion;
    VelBinWriter writer(doc, companion, false, false);
    writer.beginFontTable();
    for (int i = 0; i < 300; ++i) writer.addFont("F", i, 0, 0, 0);
    writer.endFontTable();
    // The index is a single format byte, so 256 fonts can be numbered. The order of these queries
    // matters, since a font gets its index when it is first asked for.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(writer.fontIndex(i), i);
    EXPECT_EQ(writer.fontIndex(256), 0);
    EXPECT_EQ(writer.fontIndex(299), 0);
    EXPECT_EQ(writer.fontIndex(10), 10);
    ASSERT_TRUE(writer.endDocument());
    Bytes body = doc.bytesOf(0);
    // Only numbered fonts are in the table: 256 entries of charset, family and pitch, the letter F
    // and a zero, 4 bytes each.
    EXPECT_EQ(Bytes(body.begin() + 18, body.begin() + 21), join({{0x80}, u16(256 * 4)}));
}

TEST(VelBinWriter, FontsStopWhereTheTableWouldOutgrowItsLength) {
    RecordingStream doc, companion;
    VelBinWriter writer(doc, companion, false, false);
    const std::string longName(40000, 'n');
    writer.beginFontTable();
    writer.addFont(longName.c_str(), 0, 0, 0, 0);
    writer.addFont(longName.c_str(), 1, 0, 0, 0);
    writer.addFont("Short", 2, 0, 0, 0);
    writer.endFontTable();
    EXPECT_EQ(writer.fontIndex(0), 0);
    EXPECT_EQ(writer.fontIndex(1), 0);  // 2 x 40,003 bytes would not fit 16 bits
    // A font that does not fit does not close the table. The short one needs 5 + 3 = 8 bytes,
    // still fits after the 40,003 and takes the next index.
    EXPECT_EQ(writer.fontIndex(2), 1);
    ASSERT_TRUE(writer.endDocument());
    Bytes body = doc.bytesOf(0);
    EXPECT_EQ(Bytes(body.begin() + 18, body.begin() + 21), join({{0x80}, u16(40003 + 8)}));
}

TEST(VelBinWriter, SecondFontTableKeepsIndicesHandedOut) {
    RecordingStream doc, companion;
    VelBinWriter writer(doc, companion, false, false);
    writer.beginFontTable();
    writer.addFont("A", 0, 1, 0x10, 1);
    writer.endFontTable();
    writer.setFont(0);
    writer.writeString("a");
    // Source number 0 now means another font. "A" was already used and keeps index 0 and its
    // entry, so "B" gets index 1; both end up in one table of 4 + 4 bytes.
    writer.beginFontTable();
    writer.addFont("B", 0, 2, 0x20, 2);
    writer.endFontTable();
    writer.setFont(0);
    writer.writeString("b");
    ASSERT_TRUE(writer.endDocument());
    EXPECT_EQ(doc.bytesOf(0),
              join({header(1, 2, 2, 8), {0x80, 0x00, 0x08, 0x01, 0x11, 'A', 0x00, 0x02, 0x22, 'B', 0x00},
                    para(), run(kPlain, "a"), run({0x01, 0x18, 0x00, 0x00}, "b")}));
}

TEST(VelBinWriter, TooManyObjectsOfOneKindFail) {
    RecordingStream doc, companion;
    VelBinWriter writer(doc, companion, false, false);
    // Indices have 16 bits and 0xFFFF means no source, so the last of 65536 sources has no index
    // left. The failure shows at endDocument, before a single byte is written.
    for (int i = 0; i < 65536; ++i) writer.insertFootnote("F", "", false);
    EXPECT_FALSE(writer.endDocument());
    EXPECT_EQ(doc.size(), 0u);
}

// Text up to what one document holds is taken; the byte after it is refused
// at once, and so is all text after it. Superscript text (a footnote mark
// endDocument may drop) does not count.
TEST(VelBinWriter, TextBeyondOneDocumentIsRefusedWhenItArrives) {
    RecordingStream doc, companion;
    VelBinWriter writer(doc, companion, false, false);
    const std::string chunk(1 << 20, 'x');
    size_t taken = 0;
    while (taken + chunk.size() <= VelBinWriter::kMaxDocumentText) {
        ASSERT_TRUE(writer.writeBytes(chunk.data(), static_cast<unsigned>(chunk.size())));
        taken += chunk.size();
    }
    // The one paragraph's code (13 bytes) counts as well.
    const size_t rest = VelBinWriter::kMaxDocumentText - 13 - taken;
    ASSERT_TRUE(writer.writeBytes(chunk.data(), static_cast<unsigned>(rest)));
    writer.setSuperscript(true);
    EXPECT_TRUE(writer.writeString("1"));
    writer.setSuperscript(false);
    EXPECT_FALSE(writer.tooLarge());

    EXPECT_FALSE(writer.writeByte('y'));
    EXPECT_TRUE(writer.tooLarge());
    EXPECT_FALSE(writer.writeString("z"));
    writer.setSuperscript(true);
    // Superscript text was accepted while the document was merely full. After the first refusal it
    // is turned away too, as is a new paragraph.
    EXPECT_FALSE(writer.writeString("2"));
    EXPECT_FALSE(writer.endParagraph());
}

// Each paragraph's code counts toward the bound: empty paragraphs alone can
// fill a document.
TEST(VelBinWriter, ParagraphsBeyondOneDocumentAreRefused) {
    RecordingStream doc, companion;
    VelBinWriter writer(doc, companion, false, false);
    // One paragraph exists from the start, so the loop adds fit - 1 and reaches the bound at 13
    // bytes each; one more would pass it.
    const size_t fit = VelBinWriter::kMaxDocumentText / 13;  // the first one is there already
    for (size_t i = 1; i < fit; ++i) ASSERT_TRUE(writer.endParagraph()) << i;
    EXPECT_FALSE(writer.tooLarge());
    EXPECT_FALSE(writer.endParagraph());  // the one that does not fit
    EXPECT_TRUE(writer.tooLarge());
    EXPECT_FALSE(writer.endParagraph());
    EXPECT_FALSE(writer.writeString("x"));
}

TEST(VelBinWriter, FailingStreamFailsEndDocumentAtEveryByte) {
    auto events = [](VelBinWriter& w) {
        w.beginFontTable();
        w.addFont("Arial", 0, 0, 0x20, 2);
        w.setFont(0);
        w.writeString("text");
        w.insertFootnote("F", "f", false);
        w.setHighlightColor(1);
        w.setLandscape(true);
        w.endParagraph();
        w.writeString("more");
    };
    // A run with no failure gives the number of bytes. Each position below it is then tried as the
    // point of failure, so statistics, tables, side blocks and text are all cut at some point.
    RecordingStream full, companion;
    {
        VelBinWriter writer(full, companion, false, false);
        events(writer);
        ASSERT_TRUE(writer.endDocument());
    }
    for (size_t k = 0; k < full.size(); ++k) {
        RecordingStream doc;
        doc.failAfter = k;
        VelBinWriter writer(doc, companion, false, false);
        events(writer);
        EXPECT_FALSE(writer.endDocument()) << "failing after " << k << " bytes";
    }
}

// A refusal the stream forgets at once (a category switch, a stretch of
// bytes) must still fail the document: it would otherwise lack the part.
TEST(VelBinWriter, RefusedPartFailsEndDocumentThoughLaterWritesSucceed) {
    auto events = [](VelBinWriter& w) {
        w.setStyleSheet("{\\stylesheet S}");
        w.insertPicture("p", "D", 1);
        w.beginColorTable();
        w.addColor(1, 2, 3);
        w.endColorTable();
        w.setTextColor(1);
        w.writeString("x");
        w.setLandscape(true);
    };
    RecordingStream full, fullCompanion;
    {
        VelBinWriter writer(full, fullCompanion, false, false);
        events(writer);
        ASSERT_TRUE(writer.endDocument());
    }
    // The side blocks come first, then the body: its 18-byte statistics, then
    // the 130-byte colour table.
    const size_t colorTableAt = full.bytesOf(1).size() + full.bytesOf(2).size() -
                                block(kSidePageSetup, Bytes(kPageSetupSize)).size() + 18;
    // Confirms that the table does follow the statistics directly, which the computed position
    // relies on.
    ASSERT_EQ(full.bytesOf(0)[18], 0x40);

    struct Case {
        const char* name;
        std::function<void(RecordingStream& doc, RecordingStream& companion)> refuse;
    };
    const Case cases[] = {
        {"SideCategory", [](RecordingStream& doc, RecordingStream&) { doc.refusedCategory = 1; }},
        {"SettingsCategory", [](RecordingStream& doc, RecordingStream&) { doc.refusedCategory = 2; }},
        {"PictureInCompanion",
         [](RecordingStream&, RecordingStream& companion) { companion.refusedCategory = 1; }},
        {"ColourTableFirstByte",
         [&](RecordingStream& doc, RecordingStream&) {
             doc.refuseFrom = colorTableAt;
             doc.refuseCount = 1;
         }},
        {"ColourTableLastByte",
         [&](RecordingStream& doc, RecordingStream&) {
             // The table takes 130 bytes with its two leading ones, so offset 129 is its last.
             doc.refuseFrom = colorTableAt + 129;
             doc.refuseCount = 1;
         }},
    };
    for (const Case& c : cases) {
        RecordingStream doc, companion;
        c.refuse(doc, companion);
        VelBinWriter writer(doc, companion, false, false);
        events(writer);
        EXPECT_FALSE(writer.endDocument()) << c.name;
    }
}

TEST(VelBinWriter, StatisticsCountAnnotationAuthor) {
    RecordingStream doc, companion;
    VelBinWriter writer(doc, companion, false, false);
    writer.insertAnnotation("ab", nullptr, "xyz");
    ASSERT_TRUE(writer.endDocument());
    // "xyz", zero, "ab": the final zero is not held text.
    Bytes body = doc.bytesOf(0);
    EXPECT_EQ(Bytes(body.begin() + 10, body.begin() + 14), u32(6));
}

// A table text that some other thread is making: ready only once `released`
// holds more than its number, so tables wait in the writer in every state.
class HeldText : public PendingText {
public:
    HeldText(std::string text, int number, const int& released)
        : text(std::move(text)), number(number), released(released) {}
    // The comparison is strict: with `released` at 10, texts 0 to 9 are ready and text 10 is not.
    // At 0 none are.
    bool ready() const override { return released > number; }
    // Does not require ready() to be true. With nothing released, endDocument still has to collect
    // each text this way.
    std::string take() override {
        EXPECT_FALSE(taken) << "a text is taken once";
        taken = true;
        return std::move(text);
    }

private:
    std::string text;
    int number;
    // Refers to the test's own counter, so raising it makes texts already handed to the writer
    // ready. The counter must outlive them.
    const int& released;
    bool taken = false;
};

// Tables inserted with their text later give the bytes of tables inserted
// with it: their texts ready in order, out of order, never before the end,
// more of them waiting than the writer keeps, written ahead or not.
TEST(VelBinWriter, TablesWithTextLaterGiveTheBytesOfTablesWithText) {
    // Mixes three kinds: texts above the 4096-byte limit, empty ones, and short ones that differ
    // by number, so a swapped pair would change the bytes.
    auto textOf = [](int n) {
        return n % 13 == 0 ? std::string(4100, 't') : n % 5 == 0 ? std::string() : "t" + std::to_string(n);
    };
    auto document = [&](bool later, bool pageSetup, int releaseEvery) {
        RecordingStream doc, companion, ahead;
        VelBinWriter w(doc, companion, false, false);
        int released = 0;
        bool used = false;
        // The writer puts paragraphs into `ahead` as it goes and asks through this callback
        // whether they are used. If so, the callback itself has to copy their bytes into the
        // document, or the body would lack them.
        w.writeParagraphsAhead(ahead, [&](bool use) {
            used = use;
            if (use) {
                for (uint8_t b : ahead.bytesOf(0)) doc.put(b);
            }
            return use;
        });
        EXPECT_TRUE(w.beginDocument());
        // 11906 / 144 is 82, not the default 85, so a page setup block is written.
        if (pageSetup) w.setPaperWidth(11906);
        for (int n = 0; n < 300; ++n) {
            if (n % 3 == 0) w.writeString(std::string(n * 7 % 900, 'x').c_str());
            const std::string source = "T" + std::to_string(n);
            if (later) {
                w.insertTableLater(source.c_str(), std::make_unique<HeldText>(textOf(n), n, released));
            } else {
                w.insertTable(source.c_str(), textOf(n).c_str());
            }
            // Leaves some paragraphs open, so that tables n and n + 1 share one when n % 4 is 1.
            if (n % 4 != 1) w.endParagraph();
            if (releaseEvery > 0 && n % releaseEvery == 0) released = n;
        }
        EXPECT_TRUE(w.endDocument());
        return std::make_tuple(doc.bytesOf(0), doc.bytesOf(1), used);
    };
    for (bool pageSetup : {false, true}) {
        const auto expected = document(false, pageSetup, 0);
        // 0 releases nothing before the end, 1 leaves only the newest text waiting, and 100 lets
        // about a hundred tables pile up.
        for (int releaseEvery : {0, 1, 10, 100}) {
            const auto got = document(true, pageSetup, releaseEvery);
            EXPECT_EQ(std::get<0>(got), std::get<0>(expected)) << pageSetup << " " << releaseEvery;
            EXPECT_EQ(std::get<1>(got), std::get<1>(expected)) << pageSetup << " " << releaseEvery;
            // The paragraphs written ahead are used exactly when the document has a page setup,
            // while the bytes agree either way.
            EXPECT_EQ(std::get<2>(got), pageSetup) << "the records written ahead are used";
        }
    }
}

TEST(BinWriter, WritesRecordsStraightToTheStream) {
    StringOutputStream out;
    BinWriter writer(out);
    const unsigned char format[4] = {0x01, 0x18, 0x02, 0x03};
    const unsigned char paragraph[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const unsigned char colors[2] = {0xAA, 0xBB};
    EXPECT_TRUE(writer.writeDocumentHeader(1, 2, 0x01020304, 4));
    EXPECT_TRUE(writer.writeFontTableBlock("ab", 2));
    // The colour block stores its length in one byte, the font block in two, as the expected 0x02
    // and 0x00 0x02 show.
    EXPECT_TRUE(writer.writeColorTableBlock(colors, 2));
    EXPECT_TRUE(writer.writeCharFormat(format, 0x0102));
    EXPECT_TRUE(writer.writeRunText("hi", 2));
    EXPECT_TRUE(writer.writeParagraphFormat(paragraph));
    Bytes expected = join({header(1, 2, 0x01020304, 4), {0x80, 0x00, 0x02, 'a', 'b'},
                           {0x40, 0x02, 0xAA, 0xBB}, {0x01, 0x01, 0x02, 0x01, 0x18, 0x02, 0x03},
                           str("hi"), {0x05, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}});
    EXPECT_EQ(str(out.text()), expected);
}

TEST(BinWriter, AnswersFalseWhenAByteIsRefused) {
    RecordingStream out;
    BinWriter writer(out);
    const unsigned char format[4] = {0, 0x18, 0, 0};
    out.failAfter = 3;
    EXPECT_FALSE(writer.writeCharFormat(format, 1));
    // The run head is 7 bytes and stops at the fourth. The stream goes on refusing past its limit,
    // so the next record fails too.
    EXPECT_FALSE(writer.writeRunText("x", 1));
}

}  // namespace
}  // namespace vel
