#include "rtfread/CodePage.h"
#include "rtfread/DoubleByteCodePage.h"

#include <gtest/gtest.h>

#include <string>

#include "RecordingParser.h"
#include "rtfread/RTFFnCommentExtractor.h"
#include "rtfread/RTFResult.h"
#include "streams/StringOutputStream.h"

namespace vel {
namespace {

using test::BlockInputStream;
using test::record;
using test::RecordingParser;

// --- code page tables ---

struct ByteCase {
    const char* name;
    int page;
    uint32_t codePoint;
    int byte;  // -1: the page lacks it
    friend void PrintTo(const ByteCase& c, std::ostream* os) { *os << c.name; }
};

// The byte is often not the character number: 0x20AC sits at 0x80 in page 1252. 0x81 gives -1
// although it would fit in a byte, because the page assigns nothing there.
const ByteCase kByteCases[] = {
    {"AsciiIsItself", 1252, 'A', 'A'},
    {"ControlCharacterIsNotText", 1252, 0x09, -1},
    {"LatinSmallEAcute", 1252, 0xE9, 0xE9},
    {"EuroSign", 1252, 0x20AC, 0x80},
    {"LeftDoubleQuote", 1252, 0x201C, 0x93},
    {"TradeMark", 1252, 0x2122, 0x99},
    {"NoBreakSpace", 1252, 0xA0, 0xA0},
    {"UnassignedByteIsNotAC1Control", 1252, 0x81, -1},
    {"CjkLacking", 1252, 0x4E2D, -1},
    {"BeyondSixteenBits", 1252, 0x1F600, -1},
    {"CyrillicZhe", 1251, 0x416, 0xC6},
    {"CentralEuropeanRCaron", 1250, 0x159, 0xF8},
    {"GreekAlpha", 1253, 0x3B1, 0xE1},
    {"ThaiKoKai", 874, 0xE01, 0xA1},
    {"DosBoxDrawing", 437, 0x2502, 0xB3},
};

class CodePageBytes : public testing::TestWithParam<ByteCase> {};

TEST_P(CodePageBytes, MapsCharacterToByte) {
    const ByteCase& c = GetParam();
    const CodePage* page = CodePage::find(c.page);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->number(), c.page);
    EXPECT_EQ(page->byteOf(c.codePoint), c.byte);
}

INSTANTIATE_TEST_SUITE_P(Cases, CodePageBytes, testing::ValuesIn(kByteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodePage, DoubleByteAndUnknownPagesHaveNoTable) {
    // 0 is also what numberOfCharset gives for charsets 2 and 255, so such fonts end up without a
    // table.
    for (int number : {0, 932, 936, 949, 950, 1361, 65001, 12345, -1}) {
        EXPECT_EQ(CodePage::find(number), nullptr) << number;
    }
    EXPECT_EQ(CodePage::find(1252), CodePage::find(1252));  // built once
}

TEST(CodePage, CharsetsNameTheirPages) {
    EXPECT_EQ(CodePage::numberOfCharset(0), 1252);
    // Charset 77 gives 1252 because the parser turns Mac bytes into that page: after \mac, \'8e is
    // logged as <e9> in the cases below.
    EXPECT_EQ(CodePage::numberOfCharset(77), 1252);
    EXPECT_EQ(CodePage::numberOfCharset(1), CodePage::kFromDocument);
    EXPECT_EQ(CodePage::numberOfCharset(204), 1251);
    EXPECT_EQ(CodePage::numberOfCharset(238), 1250);
    EXPECT_EQ(CodePage::numberOfCharset(128), 932);
    EXPECT_EQ(CodePage::numberOfCharset(136), 950);
    for (int symbolOrOem : {2, 255}) {
        EXPECT_EQ(CodePage::numberOfCharset(symbolOrOem), 0) << symbolOrOem;
    }
}

TEST(DoubleByteCodePage, GivesOneOrTwoBytes) {
    const DoubleByteCodePage* sjis = DoubleByteCodePage::find(932);
    ASSERT_NE(sjis, nullptr);
    // Two bytes come back as one number with the lead byte high: 0x82A0 is 82 followed by A0, the
    // order in which the parser cases log them.
    EXPECT_EQ(sjis->bytesOf(0x3042), 0x82A0);  // hiragana a
    EXPECT_EQ(sjis->bytesOf(0x00B1), 0x817D);  // plus-minus
    EXPECT_EQ(sjis->bytesOf(0xFF71), 0xB1);    // half-width katakana a: one byte
    EXPECT_EQ(sjis->bytesOf('A'), 'A');
    EXPECT_EQ(sjis->bytesOf(0x00E9), -1);  // e acute: not in the page
    EXPECT_EQ(sjis->bytesOf(0x0009), -1);
    const DoubleByteCodePage* big5 = DoubleByteCodePage::find(950);
    ASSERT_NE(big5, nullptr);
    EXPECT_EQ(big5->bytesOf(0x4E2D), 0xA4A4);  // zhong
    EXPECT_EQ(DoubleByteCodePage::find(1252), nullptr);
}

// --- \uN in the parser ---

struct UnicodeCase {
    const char* name;
    std::string rtf;
    const char* log;
    friend void PrintTo(const UnicodeCase& c, std::ostream* os) { *os << c.name; }
};

// Fonts 0 to 3 select page 1252, page 1251, page 932 and no page at all; font 4 has no charset and
// falls back to the document's page.
const char kCyrillicFonts[] = "{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset204 Arial Cyr;}"
                              "{\\f2\\fcharset128 MS Mincho;}{\\f3\\fcharset2 Symbol;}{\\f4 Plain;}}";

const UnicodeCase kUnicodeCases[] = {
    {"OneSubstituteByDefault", "\\u233?x", "text(<e9>x)|"},
    {"UcZeroSkipsNothing", "\\uc0\\u233 x", "text(<e9>x)|"},
    {"UcTwoSkipsTwo", "\\uc2\\u8212--x", "text(<97>x)|"},
    {"NegativeUcSkipsNothing", "\\uc-1\\u233?", "text(<e9>?)|"},
    {"NegativeValueIsPlusSixtyFiveThousand", "\\u-65303?", "text(<e9>)|"},
    {"NegativePrivateUseKeepsSubstitute", "\\u-3913?", "text(?)|"},
    {"HexEscapeIsOneSubstitute", "\\u8220\\'3fx", "text(<93>)|text(x)|"},
    {"ControlWordIsOneSubstituteAndDoesNotApply", "\\u8220\\b x", "text(<93>)|text(x)|"},
    {"SpecialCharacterWordIsOneSubstitute", "\\u8220\\endash x", "text(<93>)|text(x)|"},
    {"ControlSymbolIsOneSubstitute", "\\u8220\\~x", "text(<93>)|text(x)|"},
    {"LineBreaksAreNotSubstitutes", "\\u233\r\n?x", "text(<e9>x)|"},
    {"GroupEndStopsTheSubstitute", "{\\uc2\\u8212}x", "text(<97>)|text(x)|"},
    {"GroupStartStopsTheSubstitute", "\\uc2\\u8212{x}", "text(<97>)|text(x)|"},
    {"UcScopedToItsGroup", "{\\uc0\\u233}\\u233?x", "text(<e9>)|text(<e9>x)|"},
    {"LackingCharacterKeepsSubstitute", "\\u20013?x", "text(?x)|"},
    {"WithoutNumberNothing", "\\u x", "text(x)|"},
    {"SkippedGroupDropsIt", "{\\*\\foo \\u233?}x", "text(x)|"},
    {"AnsiCodePage", "\\ansicpg1250\\u345?", "text(<f8>)|"},
    {"DoubleByteDocumentCodePageKeepsSubstitute", "\\ansicpg932\\u233?", "text(?)|"},
    {"CyrillicFont", std::string(kCyrillicFonts) + "\\f1\\u1046?", "font(1)|text(<c6>)|"},
    {"FontCharsetWinsOverCodePage",
     std::string("\\ansicpg1251") + kCyrillicFonts + "\\f0\\u1046?", "font(0)|text(?)|"},
    {"FontWithoutCharsetTakesCodePage",
     std::string("\\ansicpg1251") + kCyrillicFonts + "\\f4\\u1046?", "font(4)|text(<c6>)|"},
    {"DoubleByteFontTakesThePageForABareQuestionMark", std::string(kCyrillicFonts) + "\\f2\\u12354?x",
     "font(2)|text(<82><a0>x)|"},
    {"DoubleByteFontTakesThePageForAnEscapedQuestionMark",
     std::string(kCyrillicFonts) + "\\f2\\u12354\\'3fx", "font(2)|text(<82><a0>x)|"},
    {"DoubleByteFontKeepsSubstituteOfLackingCharacter", std::string(kCyrillicFonts) + "\\f2\\u233?",
     "font(2)|text(?)|"},
    {"DoubleByteFontKeepsTwoByteSubstitute", std::string(kCyrillicFonts) + "\\f2\\uc2\\u12354\\'82\\'a0",
     "font(2)|text(<82>)|text(<a0>)|"},
    {"DoubleByteFontKeepsEncodedSubstitute", std::string(kCyrillicFonts) + "\\f2\\u12354\\'82\\'a0",
     "font(2)|text(<82>)|text(<a0>)|"},
    {"SymbolFontKeepsSubstitute", std::string(kCyrillicFonts) + "\\f3\\u-3913\\'b7",
     "font(3)|text(<b7>)|"},
    {"MacDocumentCharacterIsNotConvertedAgain", "\\mac\\u233?\\'8e",
     "charset(77)|text(<e9>)|text(<e9>)|"},
    {"UprReadThroughUd", "{\\upr{caf'e}{\\*\\ud{caf\\u233?}}}x",
     "text(caf)|text(<e9>)|text(x)|"},
    {"UprUdAfterLineBreak", "{\\upr{a}{\\*\r\n\\ud b}}", "text(b)|"},
    {"UprWithoutUdDropsTheFirstPart", "{\\upr{a}}x", "text(x)|"},
    {"UprOtherStarredGroupSkipped", "{\\upr{a}{\\*\\udx b}}c", "text(c)|"},
    {"UprPlainSecondGroupRead", "{\\upr{a}{b}}", "text(b)|"},
};

class Unicode : public testing::TestWithParam<UnicodeCase> {};

TEST_P(Unicode, GivesTheCodePageByte) {
    const UnicodeCase& c = GetParam();
    auto r = record(c.rtf);
    EXPECT_EQ(r.log, c.log);
    EXPECT_TRUE(r.ok) << r.error;
}

INSTANTIATE_TEST_SUITE_P(Cases, Unicode, testing::ValuesIn(kUnicodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RTFParser, UprCutShortIsClosedAtTheEnd) {
    // The input ends inside the first group, then inside the word after the star. The end of input
    // closes the open groups, so neither is an error.
    for (const char* rtf : {"{\\upr{a", "{\\upr{a}{\\*\\u"}) {
        auto r = record(rtf);
        EXPECT_TRUE(r.ok) << rtf << ": " << r.error;
    }
}

TEST(RTFParser, FontCharsetsAreForgottenByTheNextParse) {
    BlockInputStream in(std::string(kCyrillicFonts) + "\\f1\\u1046?");
    InputStreamBuffer buffer(in);
    RecordingParser parser(buffer);
    ASSERT_TRUE(parser.parse());
    // No font table here, so \f1 brings no charset and 1046 finds no byte: the question mark
    // stays. If charset 204 were still known for font 1, the log would show <c6>.
    BlockInputStream again("\\f1\\u1046?");
    InputStreamBuffer secondBuffer(again);
    RecordingParser second(secondBuffer);
    ASSERT_TRUE(second.parse());
    EXPECT_EQ(second.log, "font(1)|text(?)|");
}

TEST(RTFFnCommentExtractor, MacTextIsConvertedOnceUnicodeNotAtAll) {
    BlockInputStream in("caf\x8e \\'8e\\lquote\\u8220?");
    InputStreamBuffer buffer(in);
    StringOutputStream out;
    RTFFnCommentExtractor extractor(buffer, out);
    extractor.readAsMacText();
    ASSERT_TRUE(extractor.parse());
    EXPECT_EQ(out.text(), "caf\xe9 \xe9\x91\x93");
}

TEST(RTFParser, FragmentTakesTheCodePageInForceInItsDocument) {
    BlockInputStream in(std::string(kCyrillicFonts) + "\\f1");
    InputStreamBuffer buffer(in);
    RecordingParser document(buffer);
    ASSERT_TRUE(document.parse());
    // The font chosen last decides: \f1 has charset 204, so 1251 is in force when the input ends.
    // The document is parsed first because the extractor takes over this state.
    EXPECT_EQ(document.codePageInForce(), 1251);
    BlockInputStream note("\\f0\\u1046?");  // the fragment's font numbers are not the document's
    InputStreamBuffer noteBuffer(note);
    StringOutputStream out;
    RTFFnCommentExtractor extractor(noteBuffer, out);
    extractor.useTextEncodingOf(document);
    ASSERT_TRUE(extractor.parse());
    // 1046 is 0xc6 in page 1251. Page 1252, which the document's font 0 would select, lacks it and
    // would leave the question mark.
    EXPECT_EQ(out.text(), "\xc6");
}

// --- font names ---

struct FontNameCase {
    const char* name;
    std::string rtf;  // after the entry's words
    int result;
    std::string fontName;
    int next;  // the byte read after the name's ";"
    friend void PrintTo(const FontNameCase& c, std::ostream* os) { *os << c.name; }
};

// The limit of 254 counts decoded bytes: 254 letters fit, and one more, plain or as \'41, gives
// kRtfTooLong. Inner groups are skipped whole, nested ones included. In Ari\b al; the space only
// ends the control word, which leaves Arial.
const FontNameCase kFontNameCases[] = {
    {"PlainName", "Times New Roman;}", kRtfOk, "Times New Roman", '}'},
    {"HexEscapesAreCharacters", "\\'82\\'6c\\'82\\'72 \\'96\\'be\\'92\\'a9;}", kRtfOk,
     "\x82\x6c\x82\x72 \x96\xbe\x92\xa9", '}'},
    {"EscapedSymbolsAreCharacters", "a\\{b\\}c\\\\;", kRtfOk, "a{b}c\\", -1},
    {"NulEscapeDropped", "a\\'00b;", kRtfOk, "ab", -1},
    {"GroupDropped", "SimSun{\\*\\falt Song {x}};", kRtfOk, "SimSun", -1},
    {"OtherWordDropped", "Ari\\b al;", kRtfOk, "Arial", -1},
    {"LongestName", std::string(254, 'n') + ";", kRtfOk, std::string(254, 'n'), -1},
    {"TooLong", std::string(255, 'n') + ";", kRtfTooLong, "", -1},
    {"HexTooLong", std::string(254, 'n') + "\\'41;", kRtfTooLong, "", -1},
    {"EndBeforeSemicolon", "Arial", kRtfEndOfInput, "", -1},
    {"EndInsideGroup", "Arial{\\*\\falt", kRtfEndOfInput, "", -1},
    {"BadHexEscape", "\\'zz;", kRtfSyntax, "", -1},
};

class FontName : public testing::TestWithParam<FontNameCase> {};

TEST_P(FontName, ReadsTheNameOfAnEntry) {
    const FontNameCase& c = GetParam();
    BlockInputStream in(c.rtf);
    InputStreamBuffer buffer(in);
    RecordingParser parser(buffer);
    std::string name;
    ASSERT_EQ(parser.readFontName(name, 254), c.result);
    if (c.result != kRtfOk) return;
    EXPECT_EQ(name, c.fontName);
    // Shows that reading stopped right after the semicolon: the next byte is the entry's closing
    // brace, or -1 at the end of input.
    EXPECT_EQ(buffer.get(), c.next);
}

INSTANTIATE_TEST_SUITE_P(Cases, FontName, testing::ValuesIn(kFontNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vel
