/*
 * Converts coded streams, put together from small fixture functions, and compares the RTF with
 * exact strings. A table of named documents is run twice, once whole and once cut into chunks,
 * both times through convertChunks and without a companion. The tests after it cover font and
 * bookmark names, failed parses and pictures taken from a companion, which is a second parser over
 * its own stream, handed in by pointer. Most expected strings follow the order of the output:
 * prologue, preamble, paragraph, colors, character format, text, closing brace.
 */
#include "doc2rtf/VelBinToRTFParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc2rtf/ChunkInputStream.h"
#include "doc2rtf/PlaceholderPicture.h"
#include "rtfread/RTFParser.h"
#include "streams/InputStreamBuffer.h"
#include "streams/StringOutputStream.h"

namespace vel {
namespace {

using test::bytes;
using test::ChunkInputStream;

// --- fixtures: codes of the rich text ---
std::string u16(unsigned v) { return bytes({static_cast<int>(v >> 8), static_cast<int>(v & 0xFF)}); }
// Big-endian like u16: 0x0102 gives 00 00 01 02.
std::string u32(unsigned v) { return u16(v >> 16) + u16(v & 0xFFFF); }
// Code 0x05 has no length field, so a format passed here must be exactly twelve bytes or the codes
// after it are misread.
std::string para(std::string format = std::string(12, '\0')) { return "\x05" + format; }
// The length counts the text alone, not the four format bytes. It has two bytes, so the text must
// stay below 65536.
std::string run(const std::string& format, const std::string& text) {
    return "\x01" + u16(static_cast<unsigned>(text.size())) + format + text;
}
// The second format byte is the size in half-points: 0x18 is 24 and comes out as \fs24.
std::string plainRun(const std::string& text) { return run(bytes({0, 0x18, 0, 0}), text); }
// The four-byte length counts the payload, without the subtype.
std::string side(int subtype, const std::string& payload) {
    return "\x06" + bytes({subtype}) + u32(static_cast<unsigned>(payload.size())) + payload;
}
std::string nul(const std::string& s) { return s + std::string(1, '\0'); }
// A special run of the given kind with a little-endian object index.
std::string special(int kind, int index, int byte2, const std::string& text) {
    // The index has its low byte first, unlike the lengths. The kind comes last and has its top
    // bit set in the callers, which is what makes the run special.
    return run(bytes({index & 0xFF, index >> 8, byte2, kind}), text);
}

// --- expected RTF pieces ---
const std::string kPrologue = "{\\rtf1\\ansi \\ansicpg1252 ";
// Written when the first paragraph comes, so a document without one has only prologue and end.
// Sizes are in twips, 1440 to the inch: 12240 by 15840 is 8.5 by 11 inches.
const std::string kPreamble =
    "\\ftnbj\\fet2\\paperw12240 \\paperh15840 \\margl1728 \\margr1728 \\margt1440 \\margb1440 "
    "\\gutter0 \\pgnstart1 \n";
const std::string kPlainPara = "\\pard \\ql \\fi0 \\li0 \\ri0 \\sb0 \\sa0 ";
// The semicolon right after \colortbl is entry 0, the automatic color; 31 colors follow, starting
// with black as 1. The table is written once, before the first run that carries ordinary text or a
// special object.
const std::string kDefaultColors =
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
    "\\red192\\green96\\blue0;\\red96\\green96\\blue96;\\red64\\green64\\blue64;}";
// An ordinary run spells out these properties even when they are off or unchanged, so expected
// texts repeat the string for each such run.
const std::string kPlainChars = "\\b0 \\ul0 \\i0 \\strike0 \\nosupersub \\fs24 \\cf0 \\highlight0 ";
const std::string kEnd = " }";
// A document that opens one plain paragraph, up to its first run.
const std::string kStart = kPrologue + kPreamble + kPlainPara + kDefaultColors;

// The name goes in as given, so a caller with special characters passes them already escaped.
std::string placeholder(const std::string& name) {
    static const char* kHex = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : kPlaceholderPng) {
        // High half first: 0x89 becomes "89".
        hex.push_back(kHex[b >> 4]);
        hex.push_back(kHex[b & 15]);
    }
    // The goal size of 1800 twips is 1.25 inches, which is 120 pixels at 96 to the inch.
    return "{\\pict{\\*\\picprop\\shplid1025{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn fFlipH}{\\sv 0}}"
           "{\\sp{\\sn fFlipV}{\\sv 0}}{\\sp{\\sn fLine}{\\sv 0}}{\\sp{\\sn fLayoutInCell}{\\sv 1}}}"
           "\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0\\piccropb0\\picw3175"
           "\\pich3175\\picwgoal1800\\pichgoal1800\\pngblip\\bliptag-1958676829{\\*\\blipuid " +
           name + "}" + hex + "}";
}

struct Converted {
    bool ok;
    int error;
    std::string rtf;
};

// The text is returned even when the parse fails, so tests can look at what was written before the
// error. With no companion, a picture can come only from the document itself.
Converted convertChunks(std::vector<std::string> chunks) {
    ChunkInputStream stream(std::move(chunks));
    InputStreamBuffer buffer(stream);
    StringOutputStream out;
    VelBinToRTFParser parser(buffer, out, nullptr);
    bool ok = parser.parse();
    return {ok, parser.parseError(), out.text()};
}
Converted convert(const std::string& body) { return convertChunks({body}); }

// As in the other tables, PrintTo keeps googletest from dumping the raw bytes of the body.
struct RtfCase {
    const char* name;
    std::string body;
    std::string rtf;
    friend void PrintTo(const RtfCase& c, std::ostream* os) { *os << c.name; }
};

// The expected text is the whole output. Some values traced: in NegativeIndentAndFlags the first
// byte, 12, gives \sb240 at 20 twips a unit, and 0xFE is -2 and gives \li-72 at 36 a unit.
// PageSetupAndStyleSheet has a width of 100, giving \paperw14400 at 144 a unit. Stored notes,
// tables and annotations are found by the run's index, counted from 0 within their subtype, and
// pictures by name. Without a stored object the run's own text is used.
const RtfCase kCases[] = {
    {"EmptyBody", "", kPrologue + kEnd},
    {"StatisticsOnly", "\x02\x04" + std::string(16, '\0'), kPrologue + kEnd},
    {"OneRun", "\x02" + para() + plainRun("Hi"), kStart + kPlainChars + "Hi" + kEnd},
    {"EmptyParagraphHasNoColorTable", para(), kPrologue + kPreamble + kPlainPara + kEnd},
    {"SecondParagraphWritesLineFeedThenPar", para() + plainRun("a") + para() + plainRun("b"),
     kStart + kPlainChars + "a\n\\par " + kPlainPara + kPlainChars + "b" + kEnd},
    {"DocumentColorTableReplacesDefault",
     "\x40\x80" + std::string(128, '\0') + para() + plainRun("x"),
     kPrologue + "{\\colortbl;" + [] {
         std::string s;
         // The eighth entry is expected to be white although the table in the body is zero
         // throughout. The 128 bytes give 31 colors, as many as the default table has.
         for (int i = 0; i < 31; ++i) s += i == 7 ? "\\red255\\green255\\blue255;" : "\\red0\\green0\\blue0;";
         return s;
     }() + "}" + kPreamble + kPlainPara + kPlainChars + "x" + kEnd},
    {"CharFormatOrderWithoutFont", para() + run(bytes({5, 0x18, 0x23, 0x01}), "t"),
     kStart + "\\b \\ul0 \\i0 \\strike0 \\nosupersub \\fs24 \\cf19 \\highlight2 t" + kEnd},
    {"CharFormatOrderWithFont",
     "\x80" + u16(11) + bytes({0, 0x12}) + nul("Times") + bytes({0, 0}) + std::string(1, '\0') + para() +
         run(bytes({5, 0x18, 0x23, 0x01}), "t"),
     kPrologue + "{\\fonttbl {\\f0\\froman\\fcharset0\\fprq2 Times;}{\\f1\\fnil\\fcharset0\\fprq0 ;}}" +
         kStart.substr(kPrologue.size()) +
         "\\f5 \\b \\ul0 \\i0 \\strike0 \\nosupersub \\fs24 \\cf19 \\highlight2 t" + kEnd},
    // Font 1 is Shift-JIS: its run's bytes (a 0x5C trail, bytes in the quote
    // range) are hex escapes; the same bytes in the ANSI font 0 are not.
    {"DoubleByteFontTextAsHexEscapes",
     "\x80" + u16(17) + bytes({0, 0x12}) + nul("Times") + bytes({128, 0}) + nul("Gothic") + para() +
         run(bytes({1, 0x18, 0, 0}), "\x83\x5c\x91\x92") + run(bytes({0, 0x18, 0, 0}), "\x5c\x91"),
     kPrologue + "{\\fonttbl {\\f0\\froman\\fcharset0\\fprq2 Times;}{\\f1\\fnil\\fcharset128\\fprq0 Gothic;}}" +
         kStart.substr(kPrologue.size()) + "\\f1 " + kPlainChars + "\\'83\\'5c\\'91\\'92" + "\\f0 " +
         kPlainChars + "\\\\\\lquote " + kEnd},
    {"SuperAndSubWritesOnlySuper", para() + run(bytes({0, 20, 0, 0x30}), "t"),
     kStart + "\\b0 \\ul0 \\i0 \\strike0 \\super \\fs20 \\cf0 \\highlight0 t" + kEnd},
    {"LineSpacingMultiple", para(bytes({0, 0, 0, 0, 0, 0, 0, 0x42, 0, 0, 0, 0})),
     kPrologue + kPreamble + kPlainPara + "\\sl240 \\slmult1 " + kEnd},
    {"LineSpacingExactly", para(bytes({0, 0, 0, 0, 0, 0, 0, 0xC3, 0, 0, 0, 0})),
     kPrologue + kPreamble + kPlainPara + "\\sl-60 \\slmult0 " + kEnd},
    {"NegativeIndentAndFlags", para(bytes({12, 1, 0xFE, 2, 3, 0xE1, 3, 0, 2, 0, 0, 0})),
     kPrologue + kPreamble +
         "\\pard \\s3 \\qc \\fi72 \\li-72 \\ri108 \\sb240 \\sa20 \\pagebb \\keep \\keepn \\outlinelevel1 " +
         kEnd},
    {"TextEscaping", para() + plainRun(bytes({0xE9, 0x96, '\t', '{', '}', '\\', '\n', 'z'})),
     kStart + kPlainChars + "\\'e9\\endash \\tab \\{\\}\\\\\nz" + kEnd},
    {"ShortParagraphCode", bytes({0x00, 0, 0, 0, 0, 0, 1}),
     kPrologue + kPreamble + "\\pard \\qc \\fi0 \\li0 \\ri0 \\sb0 \\sa0 " + kEnd},
    {"SettingsOfTwoBytes", side(6, bytes({0x04, 0x07})) + para(),
     kPrologue + "\\deflang1031 \\viewkind4 " + kPreamble + kPlainPara + kEnd},
    {"PageSetupAndStyleSheet",
     side(0, "{\\stylesheet{\\s0 Normal;}}") + side(1, "{\\info{\\title T}}") +
         side(7, bytes({100, 50, 10, 10, 10, 10, 1, 3, 0x05})) + para(),
     kPrologue + "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}\\ftnbj\\fet2\\paperw14400 "
                 "\\paperh7200 \\margl1440 \\margr1440 \\margt1440 \\margb1440 \\gutter144 "
                 "\\pgnstart3 \\facingp \\landscape \n" +
         kPlainPara + kEnd},
    {"Bookmarks",
     para() + special(0x81, 0, 0, nul("x y")) + special(0x81, 0, 0, nul("x y")) +
         special(0x81, 0, 0, nul("9a")) + special(0x81, 0, 0, nul("")) +
         special(0x81, 0, 1, nul("_x y")),
     kStart + "{\\*\\bkmkstart x_y}{\\*\\bkmkend x_y}{\\*\\bkmkstart x_y1}{\\*\\bkmkend x_y1}"
              "{\\*\\bkmkstart Ba}{\\*\\bkmkend Ba}{\\*\\bkmkstart BM}{\\*\\bkmkend BM}"
              "{\\*\\bkmkstart _x y}{\\*\\bkmkend _x y}" +
         kEnd},
    {"UnchangedBookmarkNameIsEscaped", para() + special(0x81, 0, 1, nul("a{b}\\c")),
     kStart + "{\\*\\bkmkstart a\\'7bb\\'7d\\'5cc}{\\*\\bkmkend a\\'7bb\\'7d\\'5cc}" + kEnd},
    {"PicturePlaceholder", para() + special(0x80, 0, 0, "img{1}"),
     kStart + placeholder("img\\'7b1\\'7d") + kEnd},
    {"StoredPicture", side(2, nul("img") + "{\\pict ABC}") + para() + special(0x80, 0, 0, "img"),
     kStart + "{\\pict ABC}" + kEnd},
    {"AnnotationWithoutTextOrSource", para() + special(0x82, 0xFFFF, 0, ""), kStart + kEnd},
    {"AnnotationFromRunText", para() + special(0x82, 0xFFFF, 0, nul(nul("a{n}") + "me")),
     kStart + "{\\v\\fs16{\\highlight7 \\chatn\\highlight0 }{\\*\\atnid me}"
              "{\\*\\annotation\\pard\\plain {\\fs16 \\chatn }a\\{n\\}}}" +
         kEnd},
    {"StoredAnnotation",
     side(5, "{\\*\\annotation X}") + para() + special(0x82, 0, 0, nul(nul("t") + "a}b")),
     kStart + "{\\v\\fs16{\\highlight7 \\chatn\\highlight0 }{\\*\\atnid a\\'7db}{\\*\\annotation X}}" + kEnd},
    {"TableThenTwoRuns",
     side(4, "\\trowd T\\row") + para() + special(0x83, 0, 0, nul("cells")) + plainRun("a") +
         plainRun("b") + para() + plainRun("c"),
     kStart + "\n\\plain {\\trowd T\\row}\\par " + kPlainChars + "a" + kPlainChars + "b\n\\par " +
         kPlainPara + kPlainChars + "c" + kEnd},
    {"TableWithoutSourceWritesItsText",
     para() + special(0x83, 0, 0, nul("a\tb\nc{\xe9")) + plainRun("d"),
     kStart + "a\\tab b\\par c\\{\\'e9\\par " + kPlainChars + "d" + kEnd},
    {"FootnoteWithoutSource", para() + special(0x84, 0, 0, nul("a\nb{")),
     kStart + "{\\super\\chftn }{\\footnote\\pard\\plain {\\super\\chftn }a\\par b\\{}" + kEnd},
    {"StoredFootnoteDropsFtnalt",
     side(3, "{\\fcs1 \\footnote \\ftnalt {\\cs17\\super \\chftn } x}") + para() +
         special(0x84, 0, 0, nul("x")),
     kStart + "{\\cs17\\super \\chftn {\\fcs1 \\footnote  {\\cs17\\super \\chftn } x}}" + kEnd},
    {"StoredEndnoteGainsFtnalt",
     side(3, "{\\footnote x}") + side(3, "{\\footnote\\pard y}") + para() +
         special(0x84, 0, 2, nul("x")) + special(0x84, 1, 2, nul("y")),
     kStart + "{\\super \\chftn {\\footnote\\ftnalt x}}{\\super \\chftn {\\footnote\\ftnalt\\pard y}}" +
         kEnd},
    {"FtnaltWithoutBackslashKeepsThePrecedingCharacter",
     side(3, "{\\footnote ftnalt}") + para() + special(0x84, 0, 0, nul("x")),
     kStart + "{\\super \\chftn {\\footnote }}" + kEnd},
    {"UnknownSpecialKindWritesNothing", para() + special(0x85, 0, 0, "zz"), kStart + kEnd},
    // Stored RTF that would not read back gives way to the run's text.
    {"StoredTableThatWouldNotReadBackWritesItsText",
     side(4, "\\trowd T}\\row") + para() + special(0x83, 0, 0, nul("a\tb")) + plainRun("d"),
     kStart + "a\\tab b\\par " + kPlainChars + "d" + kEnd},
    {"StoredAnnotationWithABadEscapeWritesItsText",
     side(5, "{\\*\\annotation \\'zz}") + para() + special(0x82, 0, 0, nul(nul("t") + "a")),
     kStart + "{\\v\\fs16{\\highlight7 \\chatn\\highlight0 }{\\*\\atnid a}" +
         "{\\*\\annotation\\pard\\plain {\\fs16 \\chatn }t}}" + kEnd},
    {"StoredFootnoteLeftOpenWritesItsText", side(3, "{\\footnote x") + para() + special(0x84, 0, 0, nul("x")),
     kStart + "{\\super\\chftn }{\\footnote\\pard\\plain {\\super\\chftn }x}" + kEnd},
};

class VelBinToRTF : public testing::TestWithParam<RtfCase> {};

// The error code is shown when the parse fails, and the text is compared even then, which tells
// how far the output got.
TEST_P(VelBinToRTF, WritesExactRtf) {
    Converted c = convert(GetParam().body);
    EXPECT_TRUE(c.ok) << c.error;
    EXPECT_EQ(c.rtf, GetParam().rtf);
}

// Cutting the stream into chunks anywhere changes nothing in the output.
TEST_P(VelBinToRTF, SameRtfWhereverChunksAreCut) {
    const std::string& body = GetParam().body;
    // A body of fewer than two bytes has no inner cut, so the loop does not run for it.
    for (size_t cut = 1; cut < body.size(); ++cut) {
        // The second cut makes a middle chunk of at most three bytes, so a four-byte length or
        // format can lie across three chunks.
        Converted c = convertChunks(ChunkInputStream::split(body, {cut, cut + 3}));
        ASSERT_TRUE(c.ok) << "cut at " << cut;
        ASSERT_EQ(c.rtf, GetParam().rtf) << "cut at " << cut;
    }
}

// Both test bodies above run for each entry of kCases, so a new document is checked under the cuts
// as well.
INSTANTIATE_TEST_SUITE_P(Documents, VelBinToRTF, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VelBinToRTFParser, FontTableEntriesEndAtThePayload) {
    // A name without its NUL ends at the payload's end; a lone charset byte ends the table.
    Converted unterminated = convert("\x80" + u16(7) + bytes({0, 0x20}) + "Arial");
    // The upper half of 0x20 selects \fswiss and the lower half is the pitch, 0. The 0x12 used in
    // kCases gives \froman and pitch 2.
    EXPECT_EQ(unterminated.rtf, kPrologue + "{\\fonttbl {\\f0\\fswiss\\fcharset0\\fprq0 Arial;}}" + kEnd);
    Converted cut = convert("\x80" + u16(5) + bytes({0, 0x20, 'A', 0, 2}));
    EXPECT_EQ(cut.rtf, kPrologue + "{\\fonttbl {\\f0\\fswiss\\fcharset0\\fprq0 A;}}" + kEnd);
    // Code 0x03 carries names without the two leading bytes, so the entry gets \fnil, charset 0
    // and pitch 0.
    Converted alt = convert("\x03" + u16(4) + nul("Sym") + para());
    EXPECT_EQ(alt.rtf.rfind(kPrologue + "{\\fonttbl {\\f0\\fnil\\fcharset0\\fprq0 Sym;}}\\ftnbj", 0), 0u);
}

TEST(VelBinToRTFParser, FontNameIsCutToWhatTheReaderTakes) {
    const std::string longName(300, 'n');
    // The payload length is 303: two leading bytes, 300 letters and the NUL.
    Converted c = convert("\x80" + u16(static_cast<unsigned>(longName.size() + 3)) + bytes({0, 0x20}) + nul(longName));
    // The expected length is the reader's own constant, so a writer that lets longer names through
    // is noticed. The constant must stay below 300 for the cut to be tested.
    EXPECT_EQ(c.rtf, kPrologue + "{\\fonttbl {\\f0\\fswiss\\fcharset0\\fprq0 " +
                         longName.substr(0, RTFParser::kMaxFontNameLength) + ";}}" + kEnd);
}

TEST(VelBinToRTFParser, PictureBlockWithoutNameTerminatorFails) {
    // A stored picture is a name, a NUL and then the RTF. Without the NUL the two cannot be told
    // apart, and the error is the one for side blocks, not the general handler failure.
    Converted c = convert(side(2, "no terminator") + para());
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.error, kBinBadSideBlock);
}

TEST(VelBinToRTFParser, BookmarkReaching256CharactersFails) {
    std::string name(300, 'a');
    // Cut to 255: the first is written; the repeat becomes 256 characters and fails.
    Converted once = convert(para() + special(0x81, 0, 0, nul(name)));
    EXPECT_TRUE(once.ok);
    EXPECT_NE(once.rtf.find("{\\*\\bkmkstart " + std::string(255, 'a') + "}"), std::string::npos);
    // A repeated name gets a number at its end, as x_y is followed by x_y1 in the Bookmarks case.
    // Here the added digit takes the name over the limit.
    Converted twice = convert(para() + special(0x81, 0, 0, nul(name)) + special(0x81, 0, 0, nul(name)));
    EXPECT_FALSE(twice.ok);
    // The refusal comes from the text handler, so the parser reports the handler's failure.
    EXPECT_EQ(twice.error, kBinHandlerFailed);
}

TEST(VelBinToRTFParser, FailedParseStillClosesTheDocument) {
    Converted c = convert(para() + bytes({0x3F}));
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.error, kBinInvalidCode);
    // What was written before the bad code stays, and the closing brace still comes, so the groups
    // balance despite the error.
    EXPECT_EQ(c.rtf, kPrologue + kPreamble + kPlainPara + kEnd);
}

TEST(VelBinToRTFParser, CompanionPicturesAreUsedAndItsOutputIsNot) {
    ChunkInputStream companionStream({side(2, nul("img") + "{\\pict C}") + para() + plainRun("x")});
    InputStreamBuffer companionBuffer(companionStream);
    StringOutputStream discarded;
    // The companion is not parsed here: the parse of the main document below runs it. Its stream,
    // buffer and output must therefore live until that parse is over.
    VelBinToRTFParser companion(companionBuffer, discarded, nullptr);

    ChunkInputStream stream({para() + special(0x80, 0, 0, "img")});
    InputStreamBuffer buffer(stream);
    StringOutputStream out;
    VelBinToRTFParser parser(buffer, out, &companion);
    ASSERT_TRUE(parser.parse());
    // The companion's paragraph and its "x" are absent; only the picture stored under the run's
    // name is taken over.
    EXPECT_EQ(out.text(), kStart + "{\\pict C}" + kEnd);
}

// A stored picture that would not read back (a NUL, braces that do not close
// where it ends) is written as a missing one; \binN data may hold braces.
TEST(VelBinToRTFParser, StoredPictureThatWouldNotReadBackBecomesAPlaceholder) {
    // The stored text is what follows the name in the picture block; kept tells whether it is
    // expected back byte for byte.
    struct Case {
        std::string stored;
        bool kept;
    };
    // \bin3 makes the next three bytes data, so in "}{}}" only the last brace closes the group,
    // while \bin99 asks for more than is left. An escaped brace does not count either. Anything
    // after the closing brace, even a lone backslash, makes the picture unusable.
    const Case cases[] = {
        {"{\\pict C}", true},
        {"{\\pict \\bin3 }{}}", true},
        {std::string("{\\pict C\0D}", 11), false},
        {"{\\pict C", false},
        {"{\\pict C}}", false},
        {"{\\pict C}x", false},
        {"\\pict C}", false},
        {"{\\pict \\bin99 }", false},
        // Past the first 16 bytes, which are looked at 16 at a time.
        {"{\\pict " + std::string(40, 'a') + "}", true},
        {"{\\pict " + std::string(40, 'a') + std::string(1, '\0') + "b}", false},
        {"{\\pict " + std::string(20, 'a') + "}" + std::string(20, 'b') + "}", false},
        {"{\\pict " + std::string(20, 'a') + "\\}" + std::string(20, 'b') + "}", true},
        {"{\\pict " + std::string(20, 'a') + "\\bin2 }}" + std::string(20, 'b') + "}", true},
        {"{\\pict " + std::string(30, 'a') + "}\\", false},
    };
    for (const Case& c : cases) {
        // The paragraph and run after the picture give the companion some output of its own, which
        // must not turn up in the document.
        ChunkInputStream companionStream({side(2, nul("img") + c.stored) + para() + plainRun("x")});
        InputStreamBuffer companionBuffer(companionStream);
        StringOutputStream discarded;
        VelBinToRTFParser companion(companionBuffer, discarded, nullptr);
        // Named twice: the second is written as the first.
        ChunkInputStream stream({para() + special(0x80, 0, 0, "img") + special(0x80, 0, 0, "img")});
        InputStreamBuffer buffer(stream);
        StringOutputStream out;
        VelBinToRTFParser parser(buffer, out, &companion);
        ASSERT_TRUE(parser.parse()) << c.stored;
        // A picture that cannot be used does not fail the parse; the run gets the placeholder
        // under its name.
        const std::string picture = c.kept ? c.stored : placeholder("img");
        EXPECT_EQ(out.text(), kStart + picture + picture + kEnd) << c.stored;
        // The counter goes by uses, not by names: one unusable picture named twice counts as 2.
        EXPECT_EQ(parser.placeholderPictures(), c.kept ? 0u : 2u) << c.stored;
    }
}

TEST(VelBinToRTFParser, FailingCompanionFailsBeforeAnyOutput) {
    // A run code with half of its length field, so the companion ends as cut short.
    ChunkInputStream companionStream({bytes({0x01, 0x00})});
    InputStreamBuffer companionBuffer(companionStream);
    StringOutputStream discarded;
    VelBinToRTFParser companion(companionBuffer, discarded, nullptr);

    ChunkInputStream stream({para() + plainRun("x")});
    InputStreamBuffer buffer(stream);
    StringOutputStream out;
    VelBinToRTFParser parser(buffer, out, &companion);
    EXPECT_FALSE(parser.parse());
    // The companion's error code is passed on as the main parser's own.
    EXPECT_EQ(parser.parseError(), kBinTruncated);
    // Not even the prologue is there, so the companion must be parsed before the first write. An
    // error in the document itself leaves a closed document instead.
    EXPECT_EQ(out.text(), "");
}

}  // namespace
}  // namespace vel
