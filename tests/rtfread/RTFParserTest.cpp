/*
 * Drives the RTF parser over in-memory input and compares what it yields at four levels: one
 * keyword read, the event log of a whole parse, the raw text of a captured group, and the text
 * buffer of the base Parser. Tables of cases feed the parameterized suites, and tests that need a
 * handler with its own answers derive a small class from RecordingParser. Where a test builds its
 * own chain, a BlockInputStream feeds an InputStreamBuffer that feeds the parser; they are locals
 * in that order, so the parser goes away before what it reads from. Expected logs list events in
 * order of delivery, with "|" after each. Many tests repeat one input with several block sizes,
 * because the result must not depend on where a block ends.
 */
#include "rtfread/RTFParser.h"

#include <gtest/gtest.h>

#include <string>

#include "RecordingParser.h"
#include "rtfread/RTFToTextParser.h"
#include "streams/StringOutputStream.h"

namespace vel {
namespace {

using test::BlockInputStream;
using test::record;
using test::RecordingParser;

// --- lexing ---

struct LexCase {
    const char* name;
    // The input starts behind the backslash because the test calls readKeyword directly, with no
    // parse loop before it to take the backslash off.
    std::string afterBackslash;
    bool ok;
    int error;  // when not ok
    const char* keyword;
    // When false, parameterText and value are placeholders that are not compared.
    bool hasParameter;
    // The digits as the token keeps them, which can say more than value does: "99999999999" stays
    // as text while the number stops at 2147483647.
    const char* parameterText;
    int value;
    // Shows how much input the read took. It is -1 at the end of the input, and a high byte is
    // positive: 0xE9 is expected as 233, not as a negative char.
    int next;  // the byte read after the keyword
    // GoogleTest finds this by argument-dependent lookup, so a failure names the case instead of
    // dumping the bytes of the struct.
    friend void PrintTo(const LexCase& c, std::ostream* os) { *os << c.name; }
};

// The rows fix where a keyword stops: one blank is swallowed, any other byte is left for the next
// read. Surplus input is consumed, not left behind: of the 21 digits in "fs123456789012345678901
// x" the token keeps 19, the value saturates at 2147483647, and the next byte is still 'x'. Names
// behave alike, 30 letters being cut to 29 with the number after them still read. The rows with 8
// and 16 letters put the end of the name on a multiple of eight bytes.
const LexCase kLexCases[] = {
    {"BlankConsumed", "b0 x", true, 0, "b", true, "0", 0, 'x'},
    {"OnlyOneBlankConsumed", "par  x", true, 0, "par", false, "", 0, ' '},
    {"BackslashHandedBack", "li-720\\", true, 0, "li", true, "-720", -720, '\\'},
    {"BraceHandedBack", "b{", true, 0, "b", false, "", 0, '{'},
    {"MinusWithoutDigitIsDropped", "li-x", true, 0, "li", false, "", 0, 'x'},
    {"HexEscape", "'e9z", true, 0, "'", true, "e9", 0xE9, 'z'},
    {"HexEscapeUpperCase", "'AB", true, 0, "'", true, "ab", 0xAB, -1},
    {"ControlSymbolConsumesNothing", "{ ", true, 0, "{", false, "", 0, ' '},
    {"DigitIsASymbol", "1x", true, 0, "1", false, "", 0, 'x'},
    {"LineFeedSymbol", "\nx", true, 0, "\n", false, "", 0, 'x'},
    {"CarriageReturnSymbol", "\r\n", true, 0, "\r", false, "", 0, '\n'},
    {"EndAfterWord", "par", true, 0, "par", false, "", 0, -1},
    {"SaturatedValue", "fs99999999999 ", true, 0, "fs", true, "99999999999", 2147483647, -1},
    {"NegativeSaturated", "li-99999999999 ", true, 0, "li", true, "-99999999999", -2147483647 - 1, -1},
    {"LongDigitsCut", "fs123456789012345678901 x", true, 0, "fs", true, "1234567890123456789",
     2147483647, 'x'},
    {"TenDigitsSaturated", "fs2147483648x", true, 0, "fs", true, "2147483648", 2147483647, 'x'},
    {"TenDigitsNegative", "li-2147483648 x", true, 0, "li", true, "-2147483648", -2147483647 - 1, 'x'},
    {"LargestValue", "fs2147483647}", true, 0, "fs", true, "2147483647", 2147483647, '}'},
    {"NineDigits", "fs999999999x", true, 0, "fs", true, "999999999", 999999999, 'x'},
    {"NineDigitsNegative", "li-999999999 x", true, 0, "li", true, "-999999999", -999999999, 'x'},
    {"LongestNameWithNumber", "abcdefghijklmnopqrstuvwxyzabc-5 x", true, 0, "abcdefghijklmnopqrstuvwxyzabc",
     true, "-5", -5, 'x'},
    {"UpperCaseWord", "PaR7\\", true, 0, "PaR", true, "7", 7, '\\'},
    {"EightLettersEightDigits", "abcdefgh12345678 x", true, 0, "abcdefgh", true, "12345678", 12345678, 'x'},
    {"SixteenLettersOneDigit", "abcdefghijklmnop0\\", true, 0, "abcdefghijklmnop", true, "0", 0, '\\'},
    {"ThirtyLettersAreCut", "abcdefghijklmnopqrstuvwxyzabcd1 x", true, 0, "abcdefghijklmnopqrstuvwxyzabc", true,
     "1", 1, 'x'},
    {"HighByteEndsWord", "b\xe9x", true, 0, "b", false, "", 0, 0xE9},
    {"EightDigitsNegative", "li-10000000}", true, 0, "li", true, "-10000000", -10000000, '}'},
    {"MinusThenBlank", "li- x", true, 0, "li", false, "", 0, 'x'},
    {"EndAtStart", "", false, 13, "", false, "", 0, -1},
    {"EndAfterMinus", "li-", false, 13, "", false, "", 0, -1},
    {"EndInHexEscape", "'4", false, 13, "", false, "", 0, -1},
    {"BadHexDigit", "'4g", false, 4, "", false, "", 0, -1},
    {"BadHexLetter", "'G0", false, 4, "", false, "", 0, -1},
};

// Carries only the parameter type. Its cases run as "Cases/Lexer", so the plain TEST(Lexer, ...)
// tests below, which do not use this fixture, form a separate suite and do not clash with it.
class Lexer : public testing::TestWithParam<LexCase> {};

// Returns void because the ASSERT macros need it. A failed ASSERT leaves just this helper, so the
// caller still goes on to its next block size.
void readsOneKeyword(const LexCase& c, std::size_t block) {
    BlockInputStream in(c.afterBackslash, block);
    InputStreamBuffer buffer(in);
    RecordingParser parser(buffer);
    RTFTokenKeyword token;
    ASSERT_EQ(parser.readKeyword(token), c.ok);
    if (!c.ok) {
        // After a failed read just the code is compared; the token's content and the input
        // position are left open.
        EXPECT_EQ(parser.parseError(), c.error);
        return;
    }
    EXPECT_STREQ(token.name(), c.keyword);
    EXPECT_EQ(token.hasParameter(), c.hasParameter);
    if (c.hasParameter) {
        EXPECT_STREQ(token.parameterText(), c.parameterText);
        EXPECT_EQ(token.parameter(), c.value);
    }
    // Reading on from the buffer proves that the terminator was handled rightly: after "li-720\\"
    // the backslash must still be there, or the parse loop would miss the next control word.
    EXPECT_EQ(buffer.get(), c.next);
}

// In one block a word is scanned in place, a word at a time when the block
// holds more than it and byte by byte near the block's end; in blocks of one
// byte it is read byte by byte. All give the same token.
TEST_P(Lexer, ReadsOneKeyword) {
    const LexCase& c = GetParam();
    for (std::size_t block : {std::size_t{1} << 16, std::size_t{1}}) {
        SCOPED_TRACE(block);
        readsOneKeyword(c, block);
    }
    // Text after what the case reads does not change it.
    if (c.ok && c.next != -1) {
        SCOPED_TRACE("followed by text");
        // Cases whose keyword ends the input are left out, since the added letters would change
        // them: "par" would turn into one long word "paryyy...".
        LexCase padded = c;
        // With 64 more bytes behind it the keyword no longer lies near the block's end, so the
        // same row also goes through the scan that needs spare bytes in the block.
        padded.afterBackslash += std::string(64, 'y');
        readsOneKeyword(padded, std::size_t{1} << 16);
    }
}

// The row names become part of the test names, and GoogleTest requires those to be unique and made
// of letters and digits, hence the run-together spelling.
INSTANTIATE_TEST_SUITE_P(Cases, Lexer, testing::ValuesIn(kLexCases),
                         [](const auto& info) { return std::string(info.param.name); });

// All 45 letters must be taken although the name keeps fewer; letters left behind would come out
// as document text, and the 12 would not be found as the number.
TEST(Lexer, LongControlWordIsConsumedWholeAndCut) {
    std::string word(45, 'q');
    BlockInputStream in(word + "12 x");
    InputStreamBuffer buffer(in);
    RecordingParser parser(buffer);
    RTFTokenKeyword token;
    ASSERT_TRUE(parser.readKeyword(token));
    EXPECT_EQ(std::string(token.name()), std::string(RTFTokenKeyword::kMaxNameLength, 'q'));
    EXPECT_EQ(token.parameter(), 12);
    EXPECT_EQ(buffer.get(), 'x');
}

// Skipping 3 of "abcd" leaves 'd' to be read. After that the input is empty, so asking for one
// more byte fails, and a negative count fails with the same code.
TEST(Lexer, SkipBinaryDataConsumesExactlyOrFails) {
    BlockInputStream in("abcd");
    InputStreamBuffer buffer(in);
    RecordingParser parser(buffer);
    EXPECT_TRUE(parser.skipBinaryData(3));
    EXPECT_EQ(buffer.get(), 'd');
    EXPECT_FALSE(parser.skipBinaryData(1));
    EXPECT_EQ(parser.parseError(), 6);
    // Cleared so that the 6 checked below must come from the negative count and not from the
    // failure before it.
    parser.setParseError(0);
    EXPECT_FALSE(parser.skipBinaryData(-1));
    EXPECT_EQ(parser.parseError(), 6);
}

// --- event traces ---

struct TraceCase {
    const char* name;
    // A std::string and not a char pointer, so that a row can hold a NUL byte. Such a row must
    // pass its length, as NulByteDropped does with 3.
    std::string rtf;
    // The complete log, compared as one string, so an extra event fails the case just as a missing
    // one does. Control and high bytes of a text are written as hex in angle brackets, such as
    // <e9>.
    const char* log;
    int error;  // 0: parse answers true
    friend void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }
};

// Text is collected and delivered when something interrupts it, so "caf\\'e9 noir" gives text(caf)
// and then a run that starts with the hex byte. A closing brace raises events only for properties
// that differ outside the group: in "\\b\\fs30 a{\\plain b}c" it brings back bold(on) and fs(30)
// before c. The error column holds what parse() reports, which can differ from the direct call: a
// bad hex digit is 4 from readKeyword but 11 here, and \bin data cut short is 6 from
// skipBinaryData but 11 here.
const TraceCase kTraceCases[] = {
    // Lexing as the parse loop sees it.
    {"BlankAfterWordIsNotText", "{\\b x}", "bold(on)|text(x)|bold(off)|", 0},
    {"SecondBlankIsText", "\\b  x", "bold(on)|text( x)|", 0},
    {"MinusWithoutDigitsDropped", "\\fi-720 a\\li-b", "fi(-720)|text(a)|text(b)|", 0},
    {"BackslashLineFeedIsParagraph", "a\\\nb", "text(a)|pend|break|text(b)|", 0},
    {"BackslashCarriageReturnIgnored", "a\\\r\nb", "text(a)|text(b)|", 0},
    {"RawLineBreaksIgnored", "a\r\nb\n", "text(ab)|", 0},
    {"HexEscapeStartsARun", "caf\\'e9 noir", "text(caf)|text(<e9> noir)|", 0},
    {"HexEscapeOfLineBreaksIsText", "\\'0A\\'0d", "text(<0a>)|text(<0d>)|", 0},
    {"HexEscapeOfNulIsDropped", "a\\'00b", "text(a)|text(b)|", 0},
    {"NulByteDropped", std::string("a\0b", 3), "text(ab)|", 0},
    {"BadHexIsSyntaxError", "a\\'zz", "text(a)|", 11},
    // A control word cut by the end of the input is dropped.
    {"BackslashAtTheEndDropped", "{\\b a\\", "bold(on)|text(a)|bold(off)|", 0},
    {"HexEscapeCutAtTheEndDropped", "a\\'4", "text(a)|", 0},
    {"EscapedBraces", "\\{a\\}", "text({a)|text(})|", 0},
    // Character formatting.
    {"BoldOffAndOnAgain", "\\b x\\b0 y\\b5 z", "bold(on)|text(x)|bold(off)|text(y)|bold(on)|text(z)|", 0},
    {"BoldWithLargeNumberIsOnAndCloses", "{\\b256 x} y", "bold(on)|text(x)|bold(off)|text( y)|", 0},
    {"UnderlineStyles", "\\ul x\\ulnone y\\uldb2 z\\ul0 w",
     "ul(on)|text(x)|ul(off)|text(y)|ul(on)|text(z)|ul(off)|text(w)|", 0},
    {"SuperZeroIsStillSuper", "\\super0 x\\nosupersub y", "super(on)|text(x)|super(off)|text(y)|", 0},
    {"SuperEndsWithGroup", "{\\super x}", "super(on)|text(x)|super(off)|", 0},
    {"SubDoesNotSwitchSuperOff", "\\super\\sub x", "super(on)|sub(on)|text(x)|", 0},
    {"FontSizeRaisedEveryTime", "\\fs24\\fs24 x", "fs(24)|fs(24)|text(x)|", 0},
    {"ColorOnlyOnChange", "\\cf2\\cf2 x", "color(2)|text(x)|", 0},
    {"OtherCharacterWords", "\\strike\\i\\highlight3\\highlight3\\sub\\f3",
     "strike(on)|italic(on)|highlight(3)|sub(on)|font(3)|", 0},
    {"PlainRestoresSizeAndFont", "\\fs48\\f1 a\\plain b", "fs(48)|font(1)|text(a)|font(0)|fs(24)|text(b)|", 0},
    {"DefaultFontStoresWithoutFontEvent", "\\deff2 x", "deff(2)|text(x)|", 0},
    {"PlainUsesDefaultFont", "\\deff2\\f1 x\\plain y", "deff(2)|font(1)|text(x)|font(2)|text(y)|", 0},
    // Groups.
    {"GroupRestoresEveryChange", "{\\b\\i x}y", "bold(on)|italic(on)|text(x)|bold(off)|italic(off)|text(y)|", 0},
    {"UnchangedGroupRaisesNothing", "{x}y", "text(x)|text(y)|", 0},
    {"PlainInsideGroup", "\\b\\fs30 a{\\plain b}c",
     "bold(on)|fs(30)|text(a)|bold(off)|fs(24)|text(b)|bold(on)|fs(30)|text(c)|", 0},
    {"TextAfterClosingBrace", "{a}b", "text(a)|text(b)|", 0},
    {"StrayClosingBraceIgnored", "}a", "text(a)|", 0},
    {"EmptyInput", "", "", 0},
    {"OnlyOpenBrace", "{", "", 0},
    {"UnclosedGroupClosedAtTheEnd", "{a{\\b b", "text(a)|bold(on)|text(b)|bold(off)|", 0},
    // Paragraph formatting.
    {"AlignmentNumbering", "\\qr\\qc\\qc x\\qj\\ql", "align(2)|align(1)|text(x)|align(3)|align(0)|", 0},
    {"PardDeliversChanges", "\\li100\\qc a\\par\\pard b", "li(100)|align(1)|text(a)|pend|break|li(0)|align(0)|text(b)|", 0},
    {"ParagraphWords", "\\sb10\\sa20\\s3\\keep\\keepn\\pagebb\\sl240\\slmult1\\outlinelevel2\\ri5\\fi-5",
     "sb(10)|sa(20)|style(3)|keep(on)|keepn(on)|pagebb(on)|sl(240)|slmult(1)|outline(2)|ri(5)|fi(-5)|", 0},
    {"LineIsParagraph", "a\\line b", "text(a)|pend|break|text(b)|", 0},
    {"PageBreak", "a\\page b", "text(a)|page|text(b)|", 0},
    {"SectionBreakPage", "\\sbkpage\\sbkpage", "pagebb(on)|pagebb(on)|", 0},
    // Document settings.
    {"PaperHeightDefault", "\\paperh x", "paperh(15840)|text(x)|", 0},
    {"PageNumberStart", "\\pgnstart7\\pgnstart", "pgnstart(7)|pgnstart(1)|", 0},
    {"DocumentWords",
     "\\paperw100\\margl1\\margr2\\margt3\\margb4\\gutter5\\facingp\\landscape\\margmirror\\widowctrl"
     "\\deflang1031\\viewkind1",
     "paperw(100)|margl(1)|margr(2)|margt(3)|margb(4)|gutter(5)|facing(on)|landscape(on)|mirror(on)|"
     "widow(on)|lang(1031)|viewkind(1)|", 0},
    {"SectionWordsOnlyStore", "\\cols2\\sbkodd\\pgnx5\\pgnucrm x", "text(x)|", 0},
    // Special characters and character sets.
    {"EmdashAnsi", "\\emdash", "text(<97>)|", 0},
    {"EmdashMac", "\\mac\\emdash", "charset(77)|text(<97>)|", 0},
    {"QuotesMac", "\\mac\\lquote\\rdblquote", "charset(77)|text(<91>)|text(<94>)|", 0},
    {"AnsiWord", "\\ansi x", "charset(0)|text(x)|", 0},
    {"TildeUnderscoreAndOptionalHyphen", "\\~\\_\\-", "text( )|text(-)|", 0},
    {"TabWord", "a\\tab b", "text(a)|text(<09>b)|", 0},
    {"UnicodeGivesItsByte", "\\u8212?", "text(<97>)|", 0},
    {"MacBytesConverted", "\\mac \x8e\\'8e", "charset(77)|text(<e9>)|text(<e9>)|", 0},
    {"MacRunConvertedInGroup", "{\\mac caf\x8e \xd2x\xd3}\x8e", "charset(77)|text(caf<e9> <93>x<94>)|text(<8e>)|", 0},
    // Destinations.
    {"StarredGroupSkipped", "{\\*\\foo skip}{\\foo kept}", "text(kept)|", 0},
    {"FieldDeliversResultOnly", "{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt shown}}", "text(shown)|", 0},
    {"StarredFieldResultIsText", "{\\field{\\*\\fldinst HYPERLINK x}{\\*\\fldrslt shown}}", "text(shown)|", 0},
    {"StarredStyleKeepsTheRestOfTheGroup", "{\\b a\\*\\cs7 b}c", "bold(on)|text(a)|text(b)|bold(off)|text(c)|", 0},
    {"StarredFormattingWordApplies", "{\\*\\i x}y", "italic(on)|text(x)|italic(off)|text(y)|", 0},
    {"StarredUnknownWordSkipsTheGroup", "{\\*\\generator a}{\\*\\annotation b}c", "text(c)|", 0},
    {"StarredBinSkipsItsData", "{\\*\\bin2 }}x}y", "text(y)|", 0},
    {"BookmarkSkipped", "a{\\*\\bkmkstart bm}b", "text(a)|text(b)|", 0},
    {"HeaderSkippedWithItsWords", "{\\header \\b secret\\par}x", "text(x)|", 0},
    {"FontTableSkipped", "{\\fonttbl{\\f0 Times;}}x", "text(x)|", 0},
    {"TableWords", "\\trowd a\\cell\\row", "trowd|text(a)|cell|row|", 0},
    // Binary data.
    {"BinDataSkipped", "a\\bin3 {}}b", "text(a)|text(b)|", 0},
    {"BinWithoutCount", "\\bin x", "", 6},
    {"BinCutShort", "\\bin5 ab", "", 11},
    {"BinInSkippedGroupSkipsData", "{\\*\\foo \\bin2 }}x}y", "text(y)|", 0},
    {"HugeBinConsumesOnlyTheFile", "\\bin2000000000 abc", "", 11},
};

// Carries only the parameter type; each row is one whole parse through record().
class Trace : public testing::TestWithParam<TraceCase> {};

TEST_P(Trace, MatchesExpectedEvents) {
    const TraceCase& c = GetParam();
    auto r = record(c.rtf);
    EXPECT_EQ(r.log, c.log);
    // Success is derived from the error column, so a row cannot contradict itself. All three
    // checks are EXPECTs, which shows log, answer and code together when a case fails.
    EXPECT_EQ(r.ok, c.error == 0);
    EXPECT_EQ(r.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(Cases, Trace, testing::ValuesIn(kTraceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A starred picture group is skipped only when a "{\nonshppict" copy follows
// it (after white space); otherwise its content is read as a plain group's.
// The look-ahead must find the group's end as the parser does, whatever the
// block size: escaped braces and \bin data do not count.
TEST(RTFParser, StarredPictureGroupIsKeptWithoutACopyAfterIt) {
    struct Case {
        const char* rtf;
        const char* log;
        // Defaulted so that rows may leave it out; only the row with too little \bin data names a
        // code.
        int error = 0;
    };
    // The fourth row shows what finding the group's end involves: "\\}" does not close anything,
    // \bin2 takes the bytes "}{", the \pict group opens and closes a level, and only the brace
    // after it ends the starred group. The copy follows, so a is skipped and the log starts with
    // text(b). The name must match in full, so \nonshppictx does not count as a copy, and neither
    // does a name cut by the end of the input.
    const Case cases[] = {
        {"{\\*\\shppict a}{\\nonshppict b}c", "text(b)|text(c)|"},
        {"{\\*\\shppict a}\r\n {\\nonshppict b}", "text( )|text(b)|"},
        {"{\\*\\shppict a}{\r\n\\nonshppict\r\nb}", "text(b)|"},
        {"{\\*\\shppict a\\}\\bin2 }{{\\pict p}}{\\nonshppict b}c", "text(b)|text(c)|"},
        {"{\\*\\shppict a}c", "text(a)|text(c)|"},
        {"{\\*\\shppict a}{\\*\\annotation b}c", "text(a)|text(c)|"},
        {"{\\*\\shppict a}{\\nonshppictx b}", "text(a)|text(b)|"},
        {"{\\*\\shppict{\\pict p}\\b a}b", "bold(on)|text(a)|bold(off)|text(b)|"},
        {"{\\*\\shppict a\\bin2 }{b}c", "text(a)|text(b)|text(c)|"},
        {"x{\\*\\shppict a}", "text(x)|text(a)|"},
        {"x{\\*\\shppict a}\r\n", "text(x)|text(a)|"},
        {"x{\\*\\shppict a}{", "text(x)|text(a)|"},
        {"x{\\*\\shppict a}{\\nonsh", "text(x)|text(a)|"},
        // Cut by the end of the input: skipped as any starred group, its
        // \bin data too short as there.
        {"x{\\*\\shppict a{b", "text(x)|"},
        {"x{\\*\\shppict a\\bin9 }", "text(x)|", 11},
        // Skipped groups are not looked into, nor kept ones read ahead again.
        {"{\\*\\foo {\\*\\shppict a}}c", "text(c)|"},
        {"{\\*\\shppict a{\\*\\shppict b}c}{\\*\\shppict d}", "text(a)|text(c)|text(d)|"},
    };
    for (const Case& c : cases) {
        // Blocks of 1, 2 and 5 bytes make the look-ahead cross block ends at many places, while
        // the largest size holds a whole case. A kept group is read after the look-ahead has
        // passed over it, so its bytes must still be available then.
        for (size_t block : {size_t{1}, size_t{2}, size_t{5}, size_t{1} << 16}) {
            BlockInputStream in(c.rtf, block);
            InputStreamBuffer buffer(in);
            RecordingParser parser(buffer);
            EXPECT_EQ(parser.parse(), c.error == 0) << c.rtf << " / " << block;
            EXPECT_EQ(parser.parseError(), c.error) << c.rtf << " / " << block;
            EXPECT_EQ(parser.log, c.log) << c.rtf << " / " << block;
        }
    }
}

// Each level would otherwise read all the levels inside it again.
TEST(RTFParser, NestedStarredPictureGroupsAreReadOnce) {
    // Each level adds 14 bytes, 13 to open it and one to close it, about 700,000 in all. Reading
    // the rest again at each level would come to some 17 billion bytes, so a look-ahead that
    // repeats itself shows up as a test that hardly ends.
    const int levels = 50000;
    std::string rtf;
    for (int i = 0; i < levels; ++i) rtf += "{\\*\\shppict a";
    rtf += std::string(levels, '}');
    auto r = record(rtf);
    EXPECT_TRUE(r.ok);
    // The outermost group is kept because no copy follows it. A starred group inside a kept one is
    // skipped, so only the first a is delivered.
    EXPECT_EQ(r.log, "text(a)|");
}

// The 4095th character fills the buffer and delivers it at once; the last one is delivered when
// the input ends.
TEST(RTFParser, RunsAreCutAt4095Characters) {
    auto r = record(std::string(4096, 'a'));
    EXPECT_EQ(r.log, "text(" + std::string(4095, 'a') + ")|text(a)|");
    // Here the buffer is already empty when \b arrives, so the flush before the bold event must
    // not add an empty text event.
    auto exact = record(std::string(4095, 'a') + "\\b x");
    EXPECT_EQ(exact.log, "text(" + std::string(4095, 'a') + ")|bold(on)|text(x)|");
}

// A refused text stops the parse only when the buffer fills up while characters are added, which
// 5000 characters are sure to cause. The handler's false then comes out of parse() as code 11.
TEST(RTFParser, FailingFlushOfAFullBufferStopsTheParse) {
    auto r = record(std::string(5000, 'a'), [](RecordingParser& p) { p.textAnswer = false; });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, 11);
    // A failing flush at a control word is ignored.
    auto small = record("ab\\par cd", [](RecordingParser& p) { p.textAnswer = false; });
    // Two characters never fill the buffer, so the refusals come at \par and at the end of the
    // input, and the parse still succeeds.
    EXPECT_TRUE(small.ok);
}

TEST(RTFParser, FailingParagraphEventDoesNotStopTheParse) {
    auto r = record("a\\par b", [](RecordingParser& p) { p.paragraphAnswer = false; });
    EXPECT_TRUE(r.ok);
    // Compared with the usual "pend|break|", the refused paragraph end drops the break, but the
    // text after it is still delivered.
    EXPECT_EQ(r.log, "text(a)|pend|text(b)|");
}

// The handler's code reaches parseError() unchanged, unlike a refused text, which is reported as
// 11. The x after the word is not delivered.
TEST(RTFParser, TableFailureStopsTheParse) {
    for (int code : {1, 2, 7, 10, 13}) {
        auto r = record("\\trowd x", [code](RecordingParser& p) { p.tableAnswer = code; });
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, code);
        EXPECT_EQ(r.log, "trowd|");
    }
}

TEST(RTFParser, SwitchesOffSpecialCharactersAndBinary) {
    BlockInputStream in("\\tab\\bin2 ab");
    InputStreamBuffer buffer(in);
    // With both switches off, \tab and \bin are reported as unknown words. As \bin is then not
    // carried out, the two bytes it announces are read as ordinary text, hence text(ab).
    RecordingParser parser(buffer, false, false);
    parser.logUnknown = true;
    ASSERT_TRUE(parser.parse());
    EXPECT_EQ(parser.log, "unknown(tab)|unknown(bin)|text(ab)|");
}

// The limit itself is allowed: kMaxGroupDepth open groups parse, and one more brace fails.
TEST(RTFParser, NestingBeyondTheLimitFailsWithCode2) {
    std::string deep(RTFParser::kMaxGroupDepth + 1, '{');
    auto r = record(deep);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, 2);
    auto ok = record(std::string(RTFParser::kMaxGroupDepth, '{') + "x" +
                     std::string(RTFParser::kMaxGroupDepth, '}'));
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.log, "text(x)|");
}

TEST(RTFParser, WorksAcrossBlockBoundaries) {
    // Mixes constructs that a block end can split: words, numbers, a hex escape, a skipped table
    // and binary data. After \b0 the first blank ends the word and the second is text, which gives
    // text( ); the braces behind \bin2 are data and must not change the group depth.
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 T;}}\\b caf\\'e9\\b0  \\bin2 {}x\\par}";
    for (size_t block = 1; block < 8; ++block) {
        BlockInputStream in(rtf, block);
        InputStreamBuffer buffer(in);
        RecordingParser parser(buffer);
        ASSERT_TRUE(parser.parse()) << block;
        EXPECT_EQ(parser.log, "charset(0)|bold(on)|text(caf)|text(<e9>)|bold(off)|text( )|text(x)|pend|break|") << block;
    }
}

// Text runs and keywords are scanned in place within a block and byte by byte
// across blocks: every block size gives the same events.
TEST(RTFParser, LongRunsAndWordsReadTheSameInAnyBlocks) {
    // The lengths sit around the limits: 5000 letters split into 4095 and 905, 40 letters exceed
    // what a name keeps, and 4094 letters fall one short of a full buffer, so that run is
    // delivered by \b0 instead.
    const std::string rtf = "{\\rtf1\\ansi " + std::string(5000, 'a') + "\\" + std::string(40, 'k') +
                            "12 x\\b " + std::string(4094, 'c') + "\\b0\\par}";
    std::string expected;
    for (size_t block : {size_t{1}, size_t{3}, size_t{64}, size_t{4096}, size_t{1} << 16}) {
        BlockInputStream in(rtf, block);
        InputStreamBuffer buffer(in);
        RecordingParser parser(buffer);
        ASSERT_TRUE(parser.parse()) << block;
        // The run with one-byte blocks sets the log that the others must repeat. Agreement alone
        // would not show that the log is right, so the two searches after the loop check its
        // content.
        if (expected.empty()) expected = parser.log;
        EXPECT_EQ(parser.log, expected) << block;
    }
    EXPECT_NE(expected.find("text(" + std::string(4095, 'a') + ")|text(" + std::string(905, 'a')), std::string::npos);
    EXPECT_NE(expected.find("|bold(on)|text(" + std::string(4094, 'c') + ")|bold(off)|"), std::string::npos);
}

// Refuses every group end that changes the skipping flag.
class StuckDestination : public RecordingParser {
public:
    using RecordingParser::RecordingParser;
    // A nonzero answer refuses the end of the group, which then stays open. The flag is logged to
    // show that the handler is asked while the group is still being skipped.
    int onDestinationEnd(int skipping) override {
        log += "end(" + std::to_string(skipping) + ")|";
        return 7;
    }
};

// The group stays open up to the end of the input, where it is closed all
// the same: the handler is asked once more, and its answer cannot keep it.
TEST(RTFParser, RefusedDestinationEndKeepsTheGroupOpen) {
    BlockInputStream in("{\\*\\x}}");
    InputStreamBuffer buffer(in);
    StuckDestination parser(buffer);
    EXPECT_TRUE(parser.parse());
    // One call for the first brace, one for the second, which meets the same group because it was
    // never closed, and one when the input ends.
    EXPECT_EQ(parser.log, "end(1)|end(1)|end(1)|");
    EXPECT_EQ(parser.groupDepth(), 0);
    EXPECT_EQ(parser.groupsClosedAtEnd(), 1);
}

// A file cut before its last braces keeps its text; the groups are closed at
// the end, counted, and their ends delivered as "}" would deliver them.
TEST(RTFParser, GroupsOpenAtTheEndAreClosedAndCounted) {
    struct Case {
        std::string rtf;
        int closed;
        std::string log;
    };
    // One outer group and 300 nested ones make the 301 groups that must be counted as closed at
    // the end.
    std::string many = "{\\rtf1 ";
    std::string manyLog;
    for (int i = 0; i < 300; ++i) {
        many += "{\\b x";
        // Only the first \b changes anything; the inner groups inherit bold and raise no event for
        // setting it again. On closing, only the group whose parent is not bold raises bold(off),
        // so it is added once after the loop.
        manyLog += i == 0 ? "bold(on)|text(x)|" : "text(x)|";
    }
    manyLog += "bold(off)|";
    // Surplus closing braces are ignored and do not offset a later opening one: in "{\\rtf1 a}}}{"
    // the last brace still leaves one group to close.
    const Case cases[] = {
        {"{\\rtf1 {\\b a}b}", 0, "bold(on)|text(a)|bold(off)|text(b)|"},
        {"{\\rtf1 {\\b a}b", 1, "bold(on)|text(a)|bold(off)|text(b)|"},
        {"{\\rtf1 {\\b a{\\i b", 3, "bold(on)|text(a)|italic(on)|text(b)|italic(off)|bold(off)|"},
        {"{\\rtf1 {\\*\\generator x", 2, ""},
        {"{\\rtf1 a}}}{", 1, "text(a)|"},
        {many, 301, manyLog},
    };
    for (const Case& c : cases) {
        BlockInputStream in(c.rtf, 7);
        InputStreamBuffer buffer(in);
        RecordingParser parser(buffer);
        ASSERT_TRUE(parser.parse()) << c.rtf;
        EXPECT_EQ(parser.groupsClosedAtEnd(), c.closed) << c.rtf;
        EXPECT_EQ(parser.groupDepth(), 0) << c.rtf;
        EXPECT_EQ(parser.log, c.log) << c.rtf;
    }
}

// --- raw group reads ---

// Reads the info group raw and keeps it.
class InfoReader : public RecordingParser {
public:
    using RecordingParser::RecordingParser;
    int handleInfo(const RTFTokenKeyword& keyword) override {
        // Filled beforehand so that a failing read has to empty the string; hadText would
        // otherwise stay true.
        std::string text = "stale";
        int r = readGroupText(keyword, text, true);
        result = r;
        if (r == 0) captured = text;
        hadText = !text.empty();
        // A nonzero answer ends the parse, and parseError() then gives the same code.
        return r;
    }
    // Starts at a value that no case expects, so a handler that was never called fails the
    // comparison.
    int result = -1;
    bool hadText = false;
    std::string captured;
};

struct RawCase {
    const char* name;
    std::string rtf;
    // 0 for a captured group, else the code that both the raw read and parse() report.
    int result;
    std::string captured;
    // Events from outside the captured group. Formatting words and text inside it must not raise
    // any.
    const char* log;
    friend void PrintTo(const RawCase& c, std::ostream* os) { *os << c.name; }
};

// The start of the group is written anew from the keyword with a blank after it, so
// "{\\info{\\title T}}" comes back as "{\\info {\\title T}}". Braces count as in the parse loop:
// after \bin3 three braces are data and the fourth closes the group. An open group at the end of
// the input is an error here, code 13, although a plain parse would close it and succeed.
const RawCase kRawCases[] = {
    {"SimpleGroup", "{\\info{\\title T}}x", 0, "{\\info {\\title T}}", "text(x)|"},
    {"EscapedBraceDoesNotCount", "{\\info{\\title a\\}b}}x", 0, "{\\info {\\title a\\}b}}", "text(x)|"},
    {"EscapedBackslashThenBraceCounts", "{\\info \\\\{x}}y", 0, "{\\info \\\\{x}}", "text(y)|"},
    {"BinPayloadVerbatim", "{\\info \\bin3 }}}}x", 0, "{\\info \\bin3 }}}}", "text(x)|"},
    {"BinWordWithoutCount", "{\\info \\binx}y", 0, "{\\info \\binx}", "text(y)|"},
    {"NulDropped", std::string("{\\info a\0b}", 11), 0, "{\\info ab}", ""},
    {"MacConverted", "\\mac{\\info \x8e}", 0, "{\\info \xe9}", "charset(77)|"},
    {"UnclosedGroup", "{\\info abc", 13, "", ""},
    {"BinCutShort", "{\\info \\bin9 ab", 13, "", ""},
};

// Carries only the parameter type; as with Lexer, the plain TEST(RawGroup, ...) tests below form a
// suite of their own.
class RawGroup : public testing::TestWithParam<RawCase> {};

TEST_P(RawGroup, CapturesTheGroup) {
    const RawCase& c = GetParam();
    // One block, and blocks so small that every scan of a block ends early.
    for (std::size_t blockSize : {std::size_t{1} << 16, std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(blockSize);
        BlockInputStream in(c.rtf, blockSize);
        InputStreamBuffer buffer(in);
        InfoReader parser(buffer);
        bool ok = parser.parse();
        EXPECT_EQ(parser.result, c.result);
        EXPECT_EQ(ok, c.result == 0);
        if (c.result == 0) {
            EXPECT_EQ(parser.captured, c.captured);
            EXPECT_EQ(parser.groupDepth(), 0);
        } else {
            EXPECT_EQ(parser.parseError(), c.result);
            // On failure the caller's string must be empty, so that no half-read group can be
            // mistaken for a result.
            EXPECT_FALSE(parser.hadText);
        }
        EXPECT_EQ(parser.log, c.log);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RawGroup, testing::ValuesIn(kRawCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RawGroup, LargeGroupGrowsWithoutLoss) {
    // Cycling through the alphabet lets the comparison also catch parts copied to the wrong place,
    // which a run of one letter would hide.
    std::string body;
    for (int i = 0; i < 200000; ++i) body += static_cast<char>('a' + i % 26);
    BlockInputStream in("{\\info " + body + "}");
    InputStreamBuffer buffer(in);
    InfoReader parser(buffer);
    ASSERT_TRUE(parser.parse());
    EXPECT_EQ(parser.captured, "{\\info " + body + "}");
}

TEST(RawGroup, KeepsZeroBytesWhenAsked) {
    class PictReader : public RecordingParser {
    public:
        using RecordingParser::RecordingParser;
        int handlePicture(const RTFTokenKeyword& keyword) override {
            // The raw read consumes the group's closing brace, so the parse loop never meets it.
            // The group is therefore popped here first, or it would stay open on the parser's
            // stack.
            if (int r = popGroup(true); r != 0) return r;
            std::string text;
            // The last argument keeps NUL bytes; the \info cases above show them being dropped.
            int r = readGroupRaw(keyword, text, true);
            if (r == 0) captured = text;
            return r;
        }
        std::string captured;
    };
    // The length of 11 counts the NUL; without it the string would end after the a.
    BlockInputStream in(std::string("{\\pict a\0b}", 11));
    InputStreamBuffer buffer(in);
    PictReader parser(buffer);
    ASSERT_TRUE(parser.parse());
    EXPECT_EQ(parser.captured, std::string("{\\pict a\0b}", 11));
}

TEST(RawGroup, ComposedNamesBringTheirOwnBraceAndBackslash) {
    class Reader : public RecordingParser {
    public:
        using RecordingParser::RecordingParser;
        int handleInfo(const RTFTokenKeyword&) override {
            if (int r = popGroup(true); r != 0) return r;
            std::string text;
            // The keyword's name may bring its own start. "\\*\\annotation" has only the backslash
            // and gets a brace put before it, while "{\\*\\atnid" has both, and neither sign may
            // be doubled.
            int r = readGroupRaw(RTFTokenKeyword(names[count]), text);
            if (r == 0) captured += text + "|";
            ++count;
            return r;
        }
        // Indexed by the number of \info groups met so far, so the input must not hold more than
        // two.
        const char* names[2] = {"\\*\\annotation", "{\\*\\atnid"};
        int count = 0;
        std::string captured;
    };
    BlockInputStream in("{\\info a}{\\info b}");
    InputStreamBuffer buffer(in);
    Reader parser(buffer);
    ASSERT_TRUE(parser.parse());
    EXPECT_EQ(parser.captured, "{\\*\\annotation a}|{\\*\\atnid b}|");
}

// The buffer is reused throughout, so each result has to overwrite the one before it, also when no
// id is found.
TEST(ExtractPictureId, FindsTheIdWithinTheText) {
    char id[RTFParser::kPictureIdCapacity];
    EXPECT_TRUE(RTFParser::extractPictureId("{\\pict{\\*\\blipuid 0a1b}ff}", id));
    EXPECT_STREQ(id, "0a1b");
    EXPECT_FALSE(RTFParser::extractPictureId("{\\pict ff}", id));
    // The id found by the previous call must be gone: a failed search leaves an empty string, not
    // the old text.
    EXPECT_STREQ(id, "");
    EXPECT_FALSE(RTFParser::extractPictureId("{\\pict\\blipuid", id));
    // The word is there but the brace follows its blank at once, and an id without characters
    // counts as missing.
    EXPECT_FALSE(RTFParser::extractPictureId("{\\pict\\blipuid }", id));
    // The view ends before the id: the id beyond it is not read.
    std::string_view cut("{\\blipuid abc}", 9);
    EXPECT_FALSE(RTFParser::extractPictureId(cut, id));
    // A NUL ends the id: an id of NUL bytes is missing.
    EXPECT_FALSE(RTFParser::extractPictureId(std::string_view("\\blipuid \0\0ab}", 14), id));
    // The explicit length of 14 takes the view past the NUL. The id stops there, so c is not part
    // of it.
    EXPECT_TRUE(RTFParser::extractPictureId(std::string_view("\\blipuid ab\0c}", 14), id));
    EXPECT_STREQ(id, "ab");
    std::string longId(300, 'f');
    EXPECT_TRUE(RTFParser::extractPictureId("\\blipuid " + longId + "}", id));
    // Of 300 digits 255 are kept; the cut is not a failure, and the result still ends with a NUL.
    EXPECT_EQ(std::string(id), std::string(255, 'f'));
}

// Control characters such as 0x01 and 0x7F are passed over like blanks. The answered character is
// consumed, so the second call goes on behind the x, and -1 marks the end of the input.
TEST(RTFParser, SkipSpaceAnswersTheFirstVisibleCharacter) {
    BlockInputStream in(" \t\r\n\x01x\x7f y");
    InputStreamBuffer buffer(in);
    RecordingParser parser(buffer);
    EXPECT_EQ(parser.skipSpace(), 'x');
    EXPECT_EQ(parser.skipSpace(), 'y');
    EXPECT_EQ(parser.skipSpace(), -1);
}

TEST(RTFParser, ApplyKeywordStoresSilently) {
    BlockInputStream in("");
    InputStreamBuffer buffer(in);
    RecordingParser parser(buffer);
    RTFTokenKeyword bold("b");
    // Set to -1 so that the 0 checked below must have been written by the call.
    int result = -1;
    EXPECT_TRUE(parser.applyKeyword(bold, false, result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(parser.characterProperties().bold, 1);
    // The property is changed but no bold(on) event is raised, unlike in a parse.
    EXPECT_EQ(parser.log, "");
    RTFTokenKeyword unknown("zz");
    // The answer tells whether the word is known; the outcome of a known word comes back through
    // the last argument.
    EXPECT_FALSE(parser.applyKeyword(unknown, true, result));
    EXPECT_EQ(parser.applyProperty(45, 1), 5);
    EXPECT_EQ(parser.applyProperty(24, 0), 0);  // section reset
}

// Runs a nested text extractor from inside a handler, as the translator does.
class NestingParser : public RecordingParser {
public:
    using RecordingParser::RecordingParser;
    // Runs a whole second parse in the middle of the outer one, on its own stream and buffer, and
    // then passes the text to the base class so that it is still logged.
    bool onText(const char* text, int length) override {
        std::string fragment = "{\\deff5 inner}";
        BlockInputStream in(fragment);
        InputStreamBuffer buffer(in);
        StringOutputStream out;
        RTFToTextParser nested(buffer, out);
        EXPECT_TRUE(nested.parse());
        EXPECT_EQ(out.text(), "inner");
        return RecordingParser::onText(text, length);
    }
};

TEST(RTFParser, DefaultFontBelongsToEachParser) {
    BlockInputStream in("\\deff2\\f1 a\\plain b");
    InputStreamBuffer buffer(in);
    NestingParser parser(buffer);
    ASSERT_TRUE(parser.parse());
    // The nested parse set default font 5 while text(a) was being delivered. Were that value
    // shared, \plain would give font(5) here instead of the outer document's font(2).
    EXPECT_EQ(parser.log, "deff(2)|font(1)|text(a)|font(2)|text(b)|");
    // A second parser starts from font 0 again.
    auto next = record("\\f1 a\\plain b");
    EXPECT_EQ(next.log, "font(1)|text(a)|font(0)|text(b)|");
}

}  // namespace
}  // namespace vel

namespace vel {
namespace {

// Counts onText calls; everything else keeps the framework's defaults.
class CountingParser : public Parser {
public:
    using Parser::Parser;
    // The test calls appendChar and flushText itself and needs no parse loop.
    bool parse() override { return true; }
    bool onText(const char* text, int length) override {
        ++calls;
        last.assign(text, static_cast<size_t>(length));
        // Answers whether a NUL stands right behind the run. The answer comes back through
        // flushText and appendChar, so their EXPECT_TRUE checks also prove the terminator.
        return text[length] == '\0';
    }
    int calls = 0;
    std::string last;
};

TEST(Parser, DefaultsAndTextAccumulation) {
    BlockInputStream in("");
    InputStreamBuffer buffer(in);
    CountingParser parser(buffer);
    EXPECT_FALSE(parser.onPicture("name", "data", 4));
    EXPECT_TRUE(parser.onTable("rtf", "text"));
    // With nothing collected the flush succeeds without calling onText, which keeps empty runs
    // away from handlers.
    EXPECT_TRUE(parser.flushText());
    EXPECT_EQ(parser.calls, 0);
    // A zero is dropped yet reported as success; the run delivered below starts with the a.
    EXPECT_TRUE(parser.appendChar(0));
    EXPECT_TRUE(parser.appendChar('a'));
    EXPECT_TRUE(parser.appendChar(0x1E9));  // the low byte is kept
    EXPECT_TRUE(parser.flushText());
    EXPECT_EQ(parser.calls, 1);
    EXPECT_EQ(parser.last, "a\xe9");
    // These 4094 characters stay one short of a full run, so the call count must not move until
    // the next one.
    for (int i = 0; i < Parser::kMaxTextRun - 1; ++i) ASSERT_TRUE(parser.appendChar('x'));
    EXPECT_EQ(parser.calls, 1);
    EXPECT_TRUE(parser.appendChar('y'));  // the 4095th character delivers the run
    EXPECT_EQ(parser.calls, 2);
    EXPECT_EQ(parser.last.size(), 4095u);
}

}  // namespace
}  // namespace vel
