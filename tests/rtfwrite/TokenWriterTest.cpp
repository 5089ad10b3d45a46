/*
 * Checks the RTF text that RTFWriter and TokenWriter make from packed binary records and from
 * plain strings. A test writes into an in-memory stream and compares the whole text with a golden
 * string, so keyword order and spacing count as much as the values. The character, paragraph and
 * colour table tests fit together: the numbers after \cf and \highlight are positions in the table
 * that writeColorTableBlock writes, so a change to one side needs the same change to the other.
 * The last suite runs many of the same operations again on a stream that stops after a set number
 * of bytes, and expects failure at every cut.
 */
#include "rtfwrite/TokenWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "rtfwrite/LimitedOutputStream.h"
#include "rtfwrite/RTFTokenFactory.h"
#include "rtfwrite/RTFWriter.h"
#include "streams/StringOutputStream.h"
#include "writer/RichFormat.h"

namespace vel {
namespace {

using Char4 = std::array<unsigned char, 4>;
using Para12 = std::array<unsigned char, 12>;

struct CharFormatCase {
    const char* name;
    Char4 format;
    int fontEntries;
    std::string expected;
    // GoogleTest finds this through argument-dependent lookup and prints the case name on a
    // failure instead of a dump of the struct.
    friend void PrintTo(const CharFormatCase& c, std::ostream* os) { *os << c.name; }
};

// Byte 0 is the font number, byte 1 the \fs value, byte 2 the colours and byte 3 the flags. In
// byte 2 the low half is the text colour n, written as 16 + n, and the high half is the highlight,
// raised by one from 8 on; zero stays zero in both. So 0x23 gives \cf19 \highlight2, and 0x8F
// gives \cf31 \highlight9. In byte 3 the low four bits turn on the four styles, 0x10 is
// superscript, 0x20 subscript, and 0x80 forces both colours to 0 whatever byte 2 holds.
const CharFormatCase kCharFormats[] = {
    {"NoFontEntryNoFontKeyword", {0x05, 0x18, 0x23, 0x01}, 0,
     "\\b \\ul0 \\i0 \\strike0 \\nosupersub \\fs24 \\cf19 \\highlight2 "},
    {"FontKeywordFirstOnceAFontIsWritten", {0x05, 0x18, 0x23, 0x01}, 1,
     "\\f5 \\b \\ul0 \\i0 \\strike0 \\nosupersub \\fs24 \\cf19 \\highlight2 "},
    {"AllStylesOnInKeywordOrder", {0x00, 0x14, 0x00, 0x0F}, 2,
     "\\f0 \\b \\ul \\i \\strike \\nosupersub \\fs20 \\cf0 \\highlight0 "},
    {"SuperscriptWinsOverSubscript", {0x00, 0x18, 0x00, 0x30}, 0,
     "\\b0 \\ul0 \\i0 \\strike0 \\super \\fs24 \\cf0 \\highlight0 "},
    {"Subscript", {0x00, 0x18, 0x00, 0x20}, 0,
     "\\b0 \\ul0 \\i0 \\strike0 \\sub \\fs24 \\cf0 \\highlight0 "},
    {"SpecialRunHasNoColours", {0x00, 0x18, 0x23, 0x80}, 0,
     "\\b0 \\ul0 \\i0 \\strike0 \\nosupersub \\fs24 \\cf0 \\highlight0 "},
    {"TextColourFifteenAndHighlightEightSkipWhite", {0x00, 0x18, 0x8F, 0x00}, 0,
     "\\b0 \\ul0 \\i0 \\strike0 \\nosupersub \\fs24 \\cf31 \\highlight9 "},
    {"LargeFontSize", {0x00, 0xFF, 0x00, 0x00}, 0,
     "\\b0 \\ul0 \\i0 \\strike0 \\nosupersub \\fs255 \\cf0 \\highlight0 "},
};

// Each case gets its own writer, because the number of font entries written so far changes the
// output.
class WriteCharFormat : public testing::TestWithParam<CharFormatCase> {};

TEST_P(WriteCharFormat, WritesKeywordsInOrder) {
    const CharFormatCase& c = GetParam();
    StringOutputStream out;
    RTFWriter writer(out, true, 0, 1252);
    // The \f keyword depends on whether a font entry has been written, not on how many: one entry
    // is enough for font number 5 to come out as \f5, and with none the keyword is left out.
    for (int i = 0; i < c.fontEntries; ++i) ASSERT_TRUE(writer.writeFontEntry("F", 0, 0, 0));
    // Drops the font entries' own text, so that the comparison below covers the character format
    // alone.
    out.text().clear();
    ASSERT_TRUE(writer.writeCharFormat(c.format.data(), 7));
    EXPECT_EQ(out.text(), c.expected);
}

// The case name becomes part of the test name, so it has to be unique within the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Golden, WriteCharFormat, testing::ValuesIn(kCharFormats),
                         [](const auto& info) { return std::string(info.param.name); });

struct ParagraphFormatCase {
    const char* name;
    Para12 format;
    std::string expected;
    friend void PrintTo(const ParagraphFormatCase& c, std::ostream* os) { *os << c.name; }
};

// Bytes 0 and 1 are the space before and after, times 20. Bytes 2, 3 and 4 are the left,
// first-line and right indents, signed and times 36: 0xF6 is -10 and gives \fi-360. Byte 5 holds
// the alignment in its low two bits and the page flags in its top three, byte 6 the style. Byte 7
// has the line spacing mode in its top two bits and the amount in the low six: 0x42 is 2 * 120 =
// 240 as a multiple, 0x83 is 3 * 20 = 60, and 0xC3 is the same made negative. The low half of byte
// 8 is the outline level plus one.
const ParagraphFormatCase kParagraphFormats[] = {
    {"AllZeroWritesNoLineSpacing", {}, "\\pard \\ql \\fi0 \\li0 \\ri0 \\sb0 \\sa0 "},
    {"MultipleLineSpacing", {0, 0, 0, 0, 0, 0, 0, 0x42, 0, 0, 0, 0},
     "\\pard \\ql \\fi0 \\li0 \\ri0 \\sb0 \\sa0 \\sl240 \\slmult1 "},
    {"ExactLineSpacingIsNegative", {0, 0, 0, 0, 0, 0, 0, 0xC3, 0, 0, 0, 0},
     "\\pard \\ql \\fi0 \\li0 \\ri0 \\sb0 \\sa0 \\sl-60 \\slmult0 "},
    {"AtLeastLineSpacing", {0, 0, 0, 0, 0, 0, 0, 0x83, 0, 0, 0, 0},
     "\\pard \\ql \\fi0 \\li0 \\ri0 \\sb0 \\sa0 \\sl60 \\slmult0 "},
    {"NegativeLeftIndent", {0, 0, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     "\\pard \\ql \\fi0 \\li-72 \\ri0 \\sb0 \\sa0 "},
    {"EveryField", {12, 6, 0x14, 0xF6, 0x02, 0xE1, 3, 0x42, 0xF2, 0, 0, 0},
     "\\pard \\s3 \\qc \\fi-360 \\li720 \\ri72 \\sb240 \\sa120 \\pagebb \\keep \\keepn "
     "\\outlinelevel1 \\sl240 \\slmult1 "},
    {"ExtremeValues", {255, 255, 0x80, 0x7F, 0x80, 0x03, 255, 0xFF, 0x0F, 0, 0, 0},
     "\\pard \\s255 \\qj \\fi4572 \\li-4608 \\ri-4608 \\sb5100 \\sa5100 \\outlinelevel14 "
     "\\sl-1260 \\slmult0 "},
    {"AlignmentIgnoresOtherBits", {0, 0, 0, 0, 0, 0x1E, 0, 0, 0, 0, 0, 0},
     "\\pard \\qr \\fi0 \\li0 \\ri0 \\sb0 \\sa0 "},
};

class WriteParagraphFormat : public testing::TestWithParam<ParagraphFormatCase> {};

TEST_P(WriteParagraphFormat, WritesKeywordsInOrder) {
    const ParagraphFormatCase& c = GetParam();
    StringOutputStream out;
    RTFWriter writer(out, true, 0, 1252);
    ASSERT_TRUE(writer.writeParagraphFormat(c.format.data()));
    EXPECT_EQ(out.text(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Golden, WriteParagraphFormat, testing::ValuesIn(kParagraphFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TokenWriter, WritesFlagKeywordsAndStyleZeroUnfiltered) {
    // The filtering of off flags and style 0 belongs to the RTF writer.
    StringOutputStream out;
    RTFTokenFactory factory;
    TokenWriter writer(out, factory, 0, 1252);
    // Even without that filtering, a zero line spacing byte and a zero outline byte produce no \sl
    // and no \outlinelevel.
    const Para12 zero{};
    ASSERT_TRUE(writer.writeParagraphFormat(zero.data()));
    EXPECT_EQ(out.text(), "\\pard \\s0 \\ql \\fi0 \\li0 \\ri0 \\sb0 \\sa0 \\pagebb \\keep \\keepn ");
}

TEST(TokenWriter, FrameAndIgnoredOperations) {
    StringOutputStream out;
    RTFTokenFactory factory;
    TokenWriter writer(out, factory, 0, 1252);
    // Just the document frame reaches the output. The calls in between return true although their
    // text is dropped, so true from this writer means "not failed" and not "written".
    EXPECT_TRUE(writer.writeDocumentHeader(1, 2, 3, 4));
    EXPECT_TRUE(writer.setStyleSheet("{\\stylesheet x}"));
    EXPECT_TRUE(writer.setDocumentInfo("{\\info x}"));
    EXPECT_TRUE(writer.setFontAndSize(1, 2));
    EXPECT_TRUE(writer.writeLineEnd(true));
    EXPECT_TRUE(writer.insertBookmark("b"));
    EXPECT_TRUE(writer.writeFontTableBlock("ab", 2));
    EXPECT_TRUE(writer.addFont("F", 0, 0, 0, 0));
    EXPECT_TRUE(writer.writeRunText("ab", 2));
    EXPECT_TRUE(writer.endDocument());
    EXPECT_EQ(out.text(), "{\\rtf1 }");
}

// Entry k of the crafted table has red k, green 100 + k, blue 200.
std::array<unsigned char, kColorTableSize> numberedColorTable() {
    std::array<unsigned char, kColorTableSize> table{};
    // Every entry gets its own red and green, so a swapped, repeated or missing entry shows in the
    // output. The first byte of an entry is not part of the colour; it is filled with a value
    // unlike the other three so that reading from the wrong offset shows too.
    for (unsigned k = 0; k < kColorTableEntries; ++k) {
        table[4 * k] = static_cast<unsigned char>(0xD8 + k);
        table[4 * k + 1] = static_cast<unsigned char>(k);
        table[4 * k + 2] = static_cast<unsigned char>(100 + k);
        table[4 * k + 3] = 200;
    }
    return table;
}

TEST(WriteColorTableBlock, HighlightsThenWhiteEighthThenTextColours) {
    StringOutputStream out;
    RTFWriter writer(out, true, 0, 1252);
    const auto table = numberedColorTable();
    ASSERT_TRUE(writer.writeColorTableBlock(table.data(), 128));

    std::string expected = "{\\colortbl;";
    auto entry = [](int k) {
        return "\\red" + std::to_string(k) + "\\green" + std::to_string(100 + k) + "\\blue200;";
    };
    // The empty entry after \colortbl is position 0. Table entries 17 to 23 then take positions 1
    // to 7, the added white takes 8, entries 24 to 31 take 9 to 16, and entries 1 to 15 take 17 to
    // 31. That is why highlight 8 is written as 9 and text colour 3 as 19. Entries 0 and 16 are
    // not written.
    for (int k = 17; k <= 23; ++k) expected += entry(k);
    expected += "\\red255\\green255\\blue255;";
    for (int k = 24; k <= 31; ++k) expected += entry(k);
    for (int k = 1; k <= 15; ++k) expected += entry(k);
    expected += "}";
    EXPECT_EQ(out.text(), expected);
}

TEST(WriteColorTableBlock, DefaultTableGolden) {
    StringOutputStream out;
    RTFWriter writer(out, true, 0, 1252);
    // This pins the built-in colours themselves, in the same order of 7 highlights, white, 8
    // highlights and 15 text colours.
    ASSERT_TRUE(writer.writeColorTableBlock(kDefaultColorTable.data(), 128));
    EXPECT_EQ(out.text(),
              "{\\colortbl;"
              "\\red0\\green0\\blue0;\\red0\\green4\\blue255;\\red0\\green255\\blue255;"
              "\\red0\\green255\\blue0;\\red255\\green4\\blue255;\\red255\\green4\\blue0;"
              "\\red255\\green255\\blue0;\\red255\\green255\\blue255;"
              "\\red0\\green4\\blue127;\\red0\\green129\\blue127;\\red0\\green129\\blue0;"
              "\\red127\\green4\\blue127;\\red127\\green4\\blue0;\\red125\\green127\\blue0;"
              "\\red127\\green129\\blue127;\\red193\\green195\\blue193;"
              "\\red128\\green128\\blue0;\\red128\\green64\\blue0;\\red0\\green128\\blue0;"
              "\\red0\\green64\\blue0;\\red0\\green96\\blue128;\\red0\\green0\\blue128;"
              "\\red0\\green0\\blue64;\\red0\\green0\\blue24;\\red96\\green0\\blue96;"
              "\\red56\\green0\\blue56;\\red192\\green0\\blue0;\\red96\\green0\\blue0;"
              "\\red192\\green96\\blue0;\\red96\\green96\\blue96;\\red64\\green64\\blue64;"
              "}");
}

TEST(WriteColorTableBlock, ShortBlockIsRefusedUnread) {
    StringOutputStream out;
    RTFWriter writer(out, true, 0, 1252);
    // Four bytes are one entry, far less than a full table. The call has to fail before it writes
    // even the opening of the group.
    const std::array<unsigned char, 4> shortTable{};
    EXPECT_FALSE(writer.writeColorTableBlock(shortTable.data(), 4));
    EXPECT_EQ(out.text(), "");
}

// Every multi-step operation fails on a stream that stops taking bytes at any
// point of its output, and writes nothing after the failing step.
struct PrefixCase {
    const char* name;
    // Must behave the same on every call, since the text of one unlimited run is the yardstick for
    // all the limited ones.
    std::function<bool(RTFWriter&)> run;
    friend void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.name; }
};

// Sets both the superscript and the subscript bit, as 0x31 is 0x30 plus bold.
const unsigned char kCharRecord[4] = {0x05, 0x18, 0x23, 0x31};
const unsigned char kParaRecord[12] = {12, 6, 0x14, 0xF6, 0x02, 0xE1, 3, 0x42, 0xF2, 0, 0, 0};
const unsigned char kPageRecord[10] = {85, 110, 12, 12, 10, 10, 0, 1, 0x0F, 0};

// The lengths given have to match the data: the picture text "{\pict 00}" is exactly 10
// characters, and the colour table is 128 bytes.
const PrefixCase kPrefixCases[] = {
    {"CharFormat",
     [](RTFWriter& w) {
         (void)w.writeFontEntry("F", 0, 0, 0);
         // The font entry is there to make the \f keyword appear. Its result is ignored on
         // purpose: when the cut falls inside the font entry, the character format that follows
         // must still report failure and add nothing.
         return w.writeCharFormat(kCharRecord, 1);
     }},
    {"ParagraphFormat", [](RTFWriter& w) { return w.writeParagraphFormat(kParaRecord); }},
    {"PageSetup", [](RTFWriter& w) { return w.writePageSetup(kPageRecord); }},
    {"ColorTableBlock",
     [](RTFWriter& w) { return w.writeColorTableBlock(kDefaultColorTable.data(), 128); }},
    {"BeginDocument", [](RTFWriter& w) { return w.beginDocument(); }},
    {"EndDocument", [](RTFWriter& w) { return w.endDocument(); }},
    {"Bookmark", [](RTFWriter& w) { return w.insertBookmark("name"); }},
    {"Footnote", [](RTFWriter& w) { return w.writeFootnote("a\nb", true); }},
    {"Annotation", [](RTFWriter& w) { return w.writeAnnotation("me", "text"); }},
    {"Table", [](RTFWriter& w) { return w.writeTable("\\trowd x\\row"); }},
    {"EscapedText", [](RTFWriter& w) { return w.writeString("a{\x96\xE9\tb"); }},
    {"FontEntry", [](RTFWriter& w) { return w.writeFontEntry("Times", 0, 0x10, 2); }},
    {"Picture", [](RTFWriter& w) { return w.insertPicture("p", "{\\pict 00}", 10); }},
};

class PrefixFailure : public testing::TestWithParam<PrefixCase> {};

TEST_P(PrefixFailure, EveryCutFailsAndTheWholeSucceeds) {
    std::string whole;
    {
        StringOutputStream out;
        RTFWriter writer(out, true, 0, 1252);
        ASSERT_TRUE(GetParam().run(writer));
        whole = out.text();
    }
    // With an empty text the loop below would not run once, and the case would pass without
    // testing anything.
    ASSERT_FALSE(whole.empty());
    // A limit of 0 fails on the first byte, and size - 1 loses just the last one, so every byte of
    // the output is the failing one once.
    for (std::size_t limit = 0; limit < whole.size(); ++limit) {
        test::LimitedOutputStream out(limit);
        RTFWriter writer(out, true, 0, 1252);
        EXPECT_FALSE(GetParam().run(writer)) << "limit " << limit;
        // The text must stop exactly at the limit. Anything after it would mean that a later step
        // went on writing after the failure.
        EXPECT_EQ(out.text(), whole.substr(0, limit));
    }
    // One byte more than needed, so this run never reaches the limit.
    test::LimitedOutputStream out(whole.size() + 1);
    RTFWriter writer(out, true, 0, 1252);
    EXPECT_TRUE(GetParam().run(writer));
}

INSTANTIATE_TEST_SUITE_P(AllSteps, PrefixFailure, testing::ValuesIn(kPrefixCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vel
