/*
 * Drives an RTFWriter into a string stream and compares the exact bytes, from single characters up
 * to whole documents; two tests also feed the output to the RTF readers and compare what comes
 * back. The writer carries state from call to call: the number of font entries, the charset of the
 * current font, an open lead byte and the formats already spelled. So font entries are written
 * before the formats that name them, and tests clear the text of the stream, not the writer,
 * between checks.
 */
#include "rtfwrite/RTFWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "rtfread/CharacterTables.h"
#include "rtf2doc/RTFToDocParser.h"
#include "rtfread/RTFToTextParser.h"
#include "rtfwrite/LimitedOutputStream.h"
#include "streams/InputStreamBuffer.h"
#include "streams/StringInputStream.h"
#include "streams/StringOutputStream.h"

namespace vel {
namespace {

struct ByteCase {
    const char* name;
    // An int, so that a row can also hold the negative value that a signed char turns into when it
    // is widened.
    int byte;
    std::string escaped;
    friend void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }
};

// Tab and the Windows-1252 dashes, quotes and bullet have keywords; other bytes from 0x80 up
// become "\'" with two lower-case digits. Braces and the backslash get a backslash, and the rest,
// NUL and 0x7F included, passes unchanged. The sign-extended rows expect the same text as their
// unsigned twins, so only the low eight bits may count.
const ByteCase kBytes[] = {
    {"HighByteAsHexEscape", 0xE9, "\\'e9"},
    {"EnDash", 0x96, "\\endash "},
    {"EmDash", 0x97, "\\emdash "},
    {"Tab", 0x09, "\\tab "},
    {"LeftQuote", 0x91, "\\lquote "},
    {"RightQuote", 0x92, "\\rquote "},
    {"LeftDoubleQuote", 0x93, "\\ldblquote "},
    {"RightDoubleQuote", 0x94, "\\rdblquote "},
    {"Bullet", 0x95, "\\bullet "},
    {"OpenBrace", '{', "\\{"},
    {"CloseBrace", '}', "\\}"},
    {"Backslash", '\\', "\\\\"},
    {"LineFeedUnchanged", '\n', "\n"},
    {"LetterUnchanged", 'a', "a"},
    {"SpaceIsNotTilde", ' ', " "},
    {"HyphenIsNotUnderscore", '-', "-"},
    {"NulUnchanged", 0, std::string(1, '\0')},
    {"DeleteUnchanged", 0x7F, "\x7F"},
    {"FirstHighByte", 0x80, "\\'80"},
    {"LastByte", 0xFF, "\\'ff"},
    {"NonBreakingSpaceIsNotTilde", 0xA0, "\\'a0"},
    {"SignExtendedByte", static_cast<signed char>(0xE9), "\\'e9"},
    {"SignExtendedEnDash", static_cast<signed char>(0x96), "\\endash "},
};

class WriteByteEscaping : public testing::TestWithParam<ByteCase> {};

TEST_P(WriteByteEscaping, EscapesWithEscapeTextOn) {
    StringOutputStream out;
    // After the stream come the switch for escaping text, the document charset and the code page;
    // 0 with 1252 is the ANSI document that most tests here use.
    RTFWriter writer(out, true, 0, 1252);
    ASSERT_TRUE(writer.writeByte(GetParam().byte));
    EXPECT_EQ(out.text(), GetParam().escaped);
}

TEST_P(WriteByteEscaping, BytesAndStringsEscapeTheSameWay) {
    StringOutputStream out;
    RTFWriter writer(out, true, 0, 1252);
    // The neighbours show that an escape neither swallows nor repeats the byte next to it. The
    // length is passed along, so the NUL row does not end the text early.
    const char text[] = {'<', static_cast<char>(GetParam().byte), '>'};
    ASSERT_TRUE(writer.writeBytes(text, 3));
    EXPECT_EQ(out.text(), "<" + GetParam().escaped + ">");
}

// Long texts are scanned many bytes at a time: the byte is found wherever it
// lies, and the bytes around it stay as they are.
TEST_P(WriteByteEscaping, EscapesAtEveryPositionOfALongText) {
    // Exactly sixteen bytes, one more, and two sixteens with eight left over, so a special byte is
    // also met in the remainder after full blocks.
    for (std::size_t length : {16u, 17u, 40u}) {
        for (std::size_t at = 0; at < length; ++at) {
            std::string text(length, 'a');
            text[at] = static_cast<char>(GetParam().byte);
            StringOutputStream out;
            RTFWriter writer(out, true, 0, 1252);
            ASSERT_TRUE(writer.writeBytes(text.data(), static_cast<unsigned>(text.size())));
            // For 0xE9 at position 2 of 16 this expects "aa", then "\'e9", then thirteen more
            // letters.
            EXPECT_EQ(out.text(), std::string(at, 'a') + GetParam().escaped + std::string(length - at - 1, 'a'))
                << "length " << length << ", at " << at;
        }
    }
}

TEST_P(WriteByteEscaping, PassesThroughWithEscapeTextOff) {
    StringOutputStream out;
    RTFWriter writer(out, false, 0, 1252);
    // With escaping off even tab and braces go out as one raw byte, and a sign-extended value as
    // its low eight bits.
    ASSERT_TRUE(writer.writeByte(GetParam().byte));
    EXPECT_EQ(out.text(), std::string(1, static_cast<char>(GetParam().byte)));
}

INSTANTIATE_TEST_SUITE_P(Golden, WriteByteEscaping, testing::ValuesIn(kBytes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RTFWriter, WriteStringEscapesAndStopsAtNul) {
    StringOutputStream out;
    RTFWriter writer(out, true, 0, 1252);
    // writeString gets no length, so the closing NUL of the literal ends the text and must not be
    // written itself.
    ASSERT_TRUE(writer.writeString("caf\xE9 {x}\\y\t\x93z\x94"));
    EXPECT_EQ(out.text(), "caf\\'e9 \\{x\\}\\\\y\\tab \\ldblquote z\\rdblquote ");
}

TEST(RTFWriter, RtfTextPassesThroughUnchangedWithEscapeOff) {
    StringOutputStream out;
    RTFWriter writer(out, false, 0, 1252);
    const std::string rtf = "{\\rtf1\\ansi {\\b caf\xE9}\t\x96\n}";
    ASSERT_TRUE(writer.writeBytes(rtf.data(), static_cast<unsigned>(rtf.size())));
    // The same text again, byte by byte: both ways must leave it alone, hence rtf twice in the
    // result.
    for (char c : rtf) ASSERT_TRUE(writer.writeByte(static_cast<unsigned char>(c)));
    EXPECT_EQ(out.text(), rtf + rtf);
}

TEST(RTFWriter, MacDocumentWritesMacKeywordCharsetAndCodes) {
    StringOutputStream out;
    RTFWriter writer(out, true, 77, 10000);
    ASSERT_TRUE(writer.beginDocument());
    // Charset 0 turns into 77 in a Mac document, while the explicit charset 2 of the next entry is
    // kept.
    ASSERT_TRUE(writer.writeFontEntry("Geneva", 0, 0x20, 2));
    ASSERT_TRUE(writer.writeFontEntry("Symbol", 2, 0x00, 0));
    // e acute is Mac 0x8E; the special characters keep their keywords.
    ASSERT_TRUE(writer.writeString("\xE9\x96\xA0"));
    EXPECT_EQ(out.text(),
              "{\\rtf1\\mac \\ansicpg10000 "
              "{\\f0\\fswiss\\fcharset77\\fprq2 Geneva;}{\\f1\\fnil\\fcharset2\\fprq0 Symbol;}"
              "\\'8e\\endash \\'ca");
}

TEST(RTFWriter, MacCharsetInFontsOnlyWithMacCodePage) {
    StringOutputStream out;
    // Charset 77 alone is not enough: without code page 10000 the entry keeps its 0.
    RTFWriter writer(out, true, 77, 1252);
    ASSERT_TRUE(writer.writeFontEntry("Geneva", 0, 0x20, 2));
    EXPECT_EQ(out.text(), "{\\f0\\fswiss\\fcharset0\\fprq2 Geneva;}");
}

TEST(RTFWriter, AnsiDocumentFrame) {
    StringOutputStream out;
    RTFWriter writer(out, true, 0, 1252);
    // The calls follow the order of the file: header, font table, text, end. In the expected text
    // one of the two blanks before the last brace ends "\par" and the other belongs to the closing
    // " }".
    ASSERT_TRUE(writer.beginDocument());
    ASSERT_TRUE(writer.beginFontTable());
    ASSERT_TRUE(writer.writeFontEntry("Times New Roman", 0, 16, 0));
    ASSERT_TRUE(writer.endFontTable());
    ASSERT_TRUE(writer.writeString("x"));
    ASSERT_TRUE(writer.endParagraph());
    ASSERT_TRUE(writer.endDocument());
    EXPECT_EQ(out.text(),
              "{\\rtf1\\ansi \\ansicpg1252 {\\fonttbl {\\f0\\froman\\fcharset0\\fprq0 Times New "
              "Roman;}}x\\par  }");
}

struct OperationCase {
    const char* name;
    // Returns the writer's own success value, so a row can chain calls with && and fails if one of
    // them fails.
    std::function<bool(RTFWriter&)> run;
    std::string expected;
    friend void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.name; }
};

// The first seven bytes are width, height, left, right, top and bottom margin and gutter, in units
// of 144 twips, a tenth of an inch: 85 gives 12240 and 12 gives 1728. Then come the first page
// number and a byte of flags, where 0x04 is landscape.
const unsigned char kLandscapePage[10] = {85, 110, 12, 12, 10, 10, 0, 1, 0x04, 0};
// The large values must be read as unsigned: 255 gives 36720 and page number 255, not negative
// numbers. The low four flag bits switch on all four page keywords, and the last byte adds nothing
// to the text.
const unsigned char kAllFlagsPage[10] = {255, 0, 1, 2, 3, 4, 5, 0xFF, 0x0F, 0xFF};

// Style 0 and paragraph flags that are off write nothing. Bookmark names and note texts are
// escaped because they go inside groups that a stray brace would close; style sheet, document
// info, table and stored groups are already RTF and go out as they are. In note text "\r\n" counts
// as two line ends and gives two "\par ". The picture comes with a length, so a NUL within it does
// not end it.
const OperationCase kOperations[] = {
    {"StyleZeroWritesNothing", [](auto& w) { return w.setStyle(0); }, ""},
    {"StyleThree", [](auto& w) { return w.setStyle(3); }, "\\s3 "},
    {"KeepTogetherOff", [](auto& w) { return w.setKeepTogether(false); }, ""},
    {"KeepTogetherOn", [](auto& w) { return w.setKeepTogether(true); }, "\\keep "},
    {"KeepWithNextOff", [](auto& w) { return w.setKeepWithNext(false); }, ""},
    {"KeepWithNextOn", [](auto& w) { return w.setKeepWithNext(true); }, "\\keepn "},
    {"PageBreakBeforeOff", [](auto& w) { return w.setPageBreakBefore(false); }, ""},
    {"PageBreakBeforeOn", [](auto& w) { return w.setPageBreakBefore(true); }, "\\pagebb "},
    {"SpaceBeforeAndAfter",
     [](auto& w) { return w.setSpaceBefore(240) && w.setSpaceAfter(0); }, "\\sb240 \\sa0 "},
    {"FontAndSize", [](auto& w) { return w.setFontAndSize(2, 20); }, "\\f2 \\fs20 "},
    {"LineEnd", [](auto& w) { return w.writeLineEnd(false); }, "\n"},
    {"PageBreak", [](auto& w) { return w.pageBreak(); }, "\\page "},
    {"ResetCharFormat", [](auto& w) { return w.resetCharFormat(); }, "\\plain "},
    {"SettingsKeywords",
     [](auto& w) { return w.setDefaultLanguage(1033) && w.setViewKind(4); },
     "\\deflang1033 \\viewkind4 "},
    {"StyleSheetUnchanged", [](auto& w) { return w.setStyleSheet("{\\stylesheet{\\s1 h\\'e9;}}"); },
     "{\\stylesheet{\\s1 h\\'e9;}}"},
    {"DocumentInfoUnchanged", [](auto& w) { return w.setDocumentInfo("{\\info{\\title T}}"); },
     "{\\info{\\title T}}"},
    {"Bookmark", [](auto& w) { return w.insertBookmark("x_y1"); },
     "{\\*\\bkmkstart x_y1}{\\*\\bkmkend x_y1}"},
    {"BookmarkKeptUnchangedIsEscaped", [](auto& w) { return w.insertBookmark("a b}{\\c\\'e9"); },
     "{\\*\\bkmkstart a b\\'7d\\'7b\\'5cc\\'e9}{\\*\\bkmkend a b\\'7d\\'7b\\'5cc\\'e9}"},
    {"EmptyBookmark", [](auto& w) { return w.insertBookmark(""); },
     "{\\*\\bkmkstart }{\\*\\bkmkend }"},
    {"Footnote", [](auto& w) { return w.writeFootnote("a\nb", false); },
     "{\\super\\chftn }{\\footnote\\pard\\plain {\\super\\chftn }a\\par b}"},
    {"Endnote", [](auto& w) { return w.writeFootnote("a\r\nb", true); },
     "{\\super\\chftn }{\\footnote\\ftnalt\\pard\\plain {\\super\\chftn }a\\par \\par b}"},
    {"FootnoteTextCannotChangeStructure",
     [](auto& w) { return w.writeFootnote("}{\\b x\xE9", false); },
     "{\\super\\chftn }{\\footnote\\pard\\plain {\\super\\chftn }\\}\\{\\\\b x\xE9}"},
    {"Annotation", [](auto& w) { return w.writeAnnotation("me", "hi\rthere {x}"); },
     "{\\*\\annotation\\pard\\plain {\\fs16 \\chatn }hi\\par there \\{x\\}}"},
    {"AnnotationMark", [](auto& w) { return w.writeAnnotationMark(); }, "\\chatn"},
    {"Table", [](auto& w) { return w.writeTable("\\trowd a\\cell\\row"); },
     "\n\\plain {\\trowd a\\cell\\row}"},
    {"GroupsAndStoredTexts",
     [](auto& w) {
         // The stored groups go between an opening and a closing brace, and && stops at the first
         // call that fails.
         return w.beginGroup() && w.writeFootnoteGroup("{\\footnote x}") &&
                w.writeAnnotationGroup("{\\*\\annotation y}") && w.endGroup();
     },
     "{{\\footnote x}{\\*\\annotation y}}"},
    {"StoredPictureIsRaw",
     [](auto& w) { return w.insertPicture("ignored", "{\\pict\\pngblip 89\0ff}", 20); },
     std::string("{\\pict\\pngblip 89\0ff}", 20)},
    {"PageSetupLandscape", [](auto& w) { return w.writePageSetup(kLandscapePage); },
     "\\paperw12240 \\paperh15840 \\margl1728 \\margr1728 \\margt1440 \\margb1440 \\gutter0 "
     "\\pgnstart1 \\landscape "},
    {"PageSetupEveryFlagAndUnsignedBytes", [](auto& w) { return w.writePageSetup(kAllFlagsPage); },
     "\\paperw36720 \\paperh0 \\margl144 \\margr288 \\margt432 \\margb576 \\gutter720 "
     "\\pgnstart255 \\facingp \\margmirror \\landscape \\widowctrl "},
};

class RTFWriterOperation : public testing::TestWithParam<OperationCase> {};

TEST_P(RTFWriterOperation, WritesExactText) {
    StringOutputStream out;
    // Each row gets its own stream and writer, so numbers and formats from other rows cannot leak
    // in.
    RTFWriter writer(out, true, 0, 1252);
    ASSERT_TRUE(GetParam().run(writer));
    EXPECT_EQ(out.text(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Golden, RTFWriterOperation, testing::ValuesIn(kOperations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RTFWriter, BookmarkNameOf255IsWrittenAnd256Fails) {
    StringOutputStream out;
    RTFWriter writer(out, true, 0, 1252);
    const std::string longest(255, 'n');
    ASSERT_TRUE(writer.insertBookmark(longest.c_str()));
    EXPECT_EQ(out.text(), "{\\*\\bkmkstart " + longest + "}{\\*\\bkmkend " + longest + "}");

    // Empties the stream but keeps the writer, so that the next check sees only what the refused
    // call wrote.
    out.text().clear();
    const std::string tooLong(256, 'n');
    // The length is refused before any output; a failure halfway would leave an opened
    // "{\*\bkmkstart " group in the document.
    EXPECT_FALSE(writer.insertBookmark(tooLong.c_str()));
    EXPECT_EQ(out.text(), "");
}

TEST(RTFWriter, PartialWriteIsAFailure) {
    // The stream takes the first bytes of a write and then refuses: the
    // stream answers a count, not -1, and the writer still reports failure.
    test::LimitedOutputStream out(3);
    RTFWriter writer(out, true, 0, 1252);
    EXPECT_FALSE(writer.writeToken("abcdef"));
    // The stream is full by now, so nothing more is taken and the text stays "abc" from the first
    // call.
    EXPECT_FALSE(writer.writeRawBytes("xyz", 3));
    EXPECT_EQ(out.text(), "abc");
}

TEST(RTFWriter, EmptyTokenWritesNothingAndSucceeds) {
    StringOutputStream out;
    RTFWriter writer(out, true, 0, 1252);
    // Zero bytes written out of zero wanted is success. A writer that took a count of 0 for an
    // error would also fail on setLandscape(false), whose text is empty.
    EXPECT_TRUE(writer.writeToken(""));
    EXPECT_TRUE(writer.setLandscape(false));
    EXPECT_TRUE(writer.writeBytes("", 0));
    EXPECT_EQ(out.text(), "");
}

// The text of rtf as our own RTF reader sees it.
std::string readBack(std::string rtf) {
    // Reads from the function's own copy of rtf, which stays alive and unchanged until the parser
    // is done.
    StringInputStream source(rtf.data());
    InputStreamBuffer buffer(source);
    StringOutputStream text;
    RTFToTextParser parser(buffer, text);
    EXPECT_TRUE(parser.parse());
    return text.text();
}

TEST(RTFWriter, EscapedTextReadsBackAsTheSameBytes) {
    std::string original;
    // Starts at 1 because writeString ends at a NUL. Line feed and carriage return are left out
    // because the writer does not escape them, and RTF readers skip bare line ends.
    for (int b = 1; b < 256; ++b) {
        if (b != '\n' && b != '\r') original.push_back(static_cast<char>(b));
    }
    for (const bool mac : {false, true}) {
        StringOutputStream out;
        RTFWriter writer(out, true, mac ? 77 : 0, mac ? 10000 : 1252);
        ASSERT_TRUE(writer.beginDocument());
        ASSERT_TRUE(writer.writeString(original.c_str()));
        ASSERT_TRUE(writer.endDocument());
        const std::string back = readBack(out.text());
        if (!mac) {
            EXPECT_EQ(back, original + " ");  // the blank of the closing " }" is text
            continue;
        }
        // Windows-1252 characters that Mac Roman has come back unchanged.
        for (std::size_t i = 0; i < original.size(); ++i) {
            const int b = static_cast<unsigned char>(original[i]);
            // For the Mac document the check covers ASCII and the bytes that ansiToMac changes,
            // such as 0xE9, which is written as 0x8E. A high byte that it returns unchanged is not
            // compared.
            if (b < 128 || ansiToMac(b) != b) {
                // Checked first, since a text that came back too short would otherwise be indexed
                // past its end.
                ASSERT_LT(i, back.size());
                EXPECT_EQ(static_cast<unsigned char>(back[i]), b) << "byte " << b;
            }
        }
    }
}

// Takes the font names the RTF-to-document parser reads.
class FontNames : public AbstractWriter {
public:
    // The base class wants a stream, charset and code page; only addFont matters here.
    explicit FontNames(OutputStream& out) : AbstractWriter(out, 0, 1252) {}
    bool addFont(const char* name, int, uint8_t, uint8_t, uint8_t) override {
        // Stores a copy of the name, so it does not matter how long the parser keeps its own text.
        names.emplace_back(name);
        return true;
    }
    std::vector<std::string> names;
};

// The name with each hex escape "\'hh" as its byte.
std::string withHexEscapesDecoded(const std::string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Both digits must lie within the name. What follows is taken to be hex: std::stoi throws
        // if it finds no digit to start with.
        if (name.compare(i, 2, "\\'") == 0 && i + 3 < name.size()) {
            out.push_back(static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16)));
            // Together with the loop's own step this passes over the four characters of the
            // escape. In "Semi\'3bcolon" the escape at 4 gives ';' and reading goes on at 8 with
            // 'c'.
            i += 3;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

TEST(RTFWriter, FontNamesWithStructureCharactersReadBack) {
    // Each starts with a letter: a reader that takes the words before a name
    // as font words would also take a leading hex escape for one.
    const std::vector<std::string> kNames = {"Open{Brace", "Close}Brace", "Semi;colon", "Back\\slash",
                                             "A{};\\", "Plain"};
    StringOutputStream out;
    RTFWriter writer(out, true, 0, 1252);
    // The font table must be open before the entries are written and closed before the text, or
    // the parser would not find the names where it expects them.
    ASSERT_TRUE(writer.beginDocument() && writer.beginFontTable());
    for (const std::string& name : kNames) ASSERT_TRUE(writer.writeFontEntry(name.c_str(), 0, 0x10, 0));
    ASSERT_TRUE(writer.endFontTable() && writer.writeString("text") && writer.endDocument());

    StringInputStream source(out.text());
    InputStreamBuffer buffer(source);
    // Only there to satisfy the constructor of FontNames; its content is not looked at.
    StringOutputStream unused;
    FontNames fonts(unused);
    RTFToDocParser parser(buffer, fonts);
    ASSERT_TRUE(parser.parse()) << "error " << parser.parseError() << " in " << out.text();
    // A reader that keeps hex escapes in names as written gives them back
    // escaped; one that reads them as characters gives the names themselves.
    ASSERT_EQ(fonts.names.size(), kNames.size()) << out.text();
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        EXPECT_EQ(withHexEscapesDecoded(fonts.names[i]), kNames[i]);
    }
}

// Text in fonts of other code pages: one run in each font of the table.
TEST(RTFWriter, CodePageFontTextIsWrittenAsHexEscapes) {
    const struct {
        const char* name;
        uint8_t charset;
        // Some literals are split, as in "\x40" "a", because a hex escape in C++ takes in every
        // hex digit that follows and would swallow the letter.
        std::string text;
        std::string written;
    } kCases[] = {
        // Shift-JIS: lead bytes 0x81-0x9F and 0xE0-0xFC; the trail bytes 0x5C
        // (a backslash in ASCII), 0x7B and letters are escaped with their lead.
        {"ShiftJisQuoteRangeAndBackslashTrail", 128, "\x91\x5c\x97\x40" "a\x95\x7b{\x83\x41",
         "\\'91\\'5c\\'97\\'40a\\'95\\'7b\\{\\'83\\'41"},
        {"ShiftJisSingleByteKatakanaIsNoLead", 128, "\xb1\\x", "\\'b1\\\\x"},
        {"ShiftJisLeadAtTheEndOfTheRun", 128, "a\x82", "a\\'82"},
        {"Big5", 136, "\xa4\x40\xa4\\\\\x96\x7d}", "\\'a4\\'40\\'a4\\'5c\\\\\\'96\\'7d\\}"},
        {"Johab0xD4IsNoLead", 130, "\xd4" "a\xd8" "a", "\\'d4a\\'d8\\'61"},
        {"GreekSingleByte", 161, "\x91\x93\xe1\t{", "\\'91\\'93\\'e1\\tab \\{"},
        {"AnsiUnchanged", 0, "\x91\x5c\x97\x40\xe9", "\\lquote \\\\\\emdash @\\'e9"},
        {"DefaultCharsetIsAnsi", 1, "\x93\xe9", "\\ldblquote \\'e9"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        StringOutputStream out;
        RTFWriter writer(out, true, 0, 1252);
        // A plain font takes number 0, so the font under test becomes number 1, the one that the
        // first byte of format names.
        ASSERT_TRUE(writer.writeFontEntry("Other", 0, 0, 0));
        ASSERT_TRUE(writer.writeFontEntry(c.name, c.charset, 0, 0));
        // Font number and size in half points come first, giving "\f1" and "\fs20"; the two zero
        // bytes leave all flags and both colours off.
        const unsigned char format[4] = {1, 20, 0, 0};
        out.text().clear();
        // As one run, and byte by byte after a format of the font.
        ASSERT_TRUE(writer.writeTextRun(format, c.text.data(), static_cast<unsigned>(c.text.size())));
        // The whole format is spelled, including what is off, so the text does not depend on the
        // formatting before it.
        const std::string spelled = "\\f1 \\b0 \\ul0 \\i0 \\strike0 \\nosupersub \\fs20 \\cf0 \\highlight0 ";
        EXPECT_EQ(out.text(), spelled + c.written);
        out.text().clear();
        // Now the lead byte has to be remembered between calls. After 0x91 the byte 0x5C must come
        // out as "\'5c", although on its own it would be a doubled backslash.
        ASSERT_TRUE(writer.writeCharFormat(format, 0));
        for (char ch : c.text) ASSERT_TRUE(writer.writeByte(static_cast<unsigned char>(ch)));
        EXPECT_EQ(out.text(), spelled + c.written);
    }
}

// Formats are remembered once spelled: a repeated format, one met again
// after many others and one met again after the first font entry are spelled
// as by a writer that never saw them.
TEST(RTFWriter, RepeatedCharacterFormatsAreSpelledAsNew) {
    using Format = std::array<unsigned char, 4>;
    // Gives the reference text: a new writer has no remembered formats, so it must spell this one
    // from scratch. With font set, it first gets the same font entry as the writer under test.
    auto spelledAlone = [](const Format& format, bool font) {
        StringOutputStream out;
        RTFWriter writer(out, true, 0, 1252);
        if (font) {
            EXPECT_TRUE(writer.writeFontEntry("Times", 0, 0, 0));
        }
        out.text().clear();
        EXPECT_TRUE(writer.writeCharFormat(format.data(), 0));
        return out.text();
    };
    std::vector<Format> formats;
    // Steps of 3 from 0 to 255 give 86 flag values, and two sizes make 172 different formats,
    // enough to put many others between two uses of the same one.
    for (int flags = 0; flags < 256; flags += 3) {
        for (unsigned char size : {20, 24}) {
            const auto b = static_cast<unsigned char>(flags);
            formats.push_back({static_cast<unsigned char>(flags % 3), size, b, b});
        }
    }
    StringOutputStream out;
    RTFWriter writer(out, true, 0, 1252);
    // The same writer goes through both passes. Formats spelled before the first font entry must
    // not be reused blindly after it, so the second pass compares with a reference that has the
    // entry too.
    for (bool font : {false, true}) {
        if (font) {
            ASSERT_TRUE(writer.writeFontEntry("Times", 0, 0, 0));
        }
        // The first round meets each format for the first time in this pass, the second after all
        // the others have been written in between.
        for (int round = 0; round < 2; ++round) {
            for (const Format& format : formats) {
                out.text().clear();
                ASSERT_TRUE(writer.writeCharFormat(format.data(), 0));
                // int{} makes the flags print as a number; an unsigned char would be streamed as a
                // character.
                ASSERT_EQ(out.text(), spelledAlone(format, font)) << "flags " << int{format[3]} << ", font " << font;
            }
        }
    }
}

TEST(RTFWriter, DoubleByteCharacterDoesNotContinueIntoTheNextRun) {
    StringOutputStream out;
    RTFWriter writer(out, true, 0, 1252);
    ASSERT_TRUE(writer.writeFontEntry("Mincho", 128, 0, 0));
    ASSERT_TRUE(writer.writeFontEntry("Times", 0, 0, 0));
    const unsigned char japanese[4] = {0, 20, 0, 0};
    const unsigned char western[4] = {1, 20, 0, 0};
    // 0x82 is a Shift-JIS lead byte, and the run ends before its trail byte arrives.
    ASSERT_TRUE(writer.writeTextRun(japanese, "\x82", 1));
    out.text().clear();
    // The byte after a cut-off lead byte, in another run, is text of its own.
    ASSERT_TRUE(writer.writeTextRun(japanese, "A\\", 2));
    // Only the end is compared, because a run may put its format keywords before the text.
    EXPECT_EQ(out.text().substr(out.text().size() - 3), "A\\\\");
    out.text().clear();
    // The font has changed as well: in charset 0 the byte 0x91 is a quote with a keyword, while in
    // the Japanese font it would be a lead byte written as "\'91".
    ASSERT_TRUE(writer.writeTextRun(western, "\x91", 1));
    EXPECT_EQ(out.text().substr(out.text().size() - 8), "\\lquote ");
}

}  // namespace
}  // namespace vel
