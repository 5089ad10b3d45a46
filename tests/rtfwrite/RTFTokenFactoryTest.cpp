/*
 * Pins the exact RTF text that an RTFTokenFactory gives for each call. Most calls are rows of one
 * table, each a small function run on a fresh factory, with its text compared at once. The font
 * entry tests stand apart because a factory counts its entries, so their order matters. They also
 * cover the family words, the escaping of names and long names.
 */
#include "rtfwrite/RTFTokenFactory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vel {
namespace {

struct SpellingCase {
    const char* name;
    // Returns a bare pointer whose text may belong to the factory, so it has to be read while the
    // factory lives and before another call is made on it.
    std::function<const char*(RTFTokenFactory&)> spell;
    std::string expected;
    friend void PrintTo(const SpellingCase& c, std::ostream* os) { *os << c.name; }
};

// Brings calls that return a Token to the same const char* as those that return text directly, so
// both kinds fit one table.
const char* text(Token* token) { return token->toString(); }

// Some rows break the usual pattern of keyword plus number. A character flag that is off spells 0,
// but a page flag that is off spells nothing, and super- and subscript share "\nosupersub ".
// Highlight numbers from 8 up move by one, so 7 stays 7, 8 becomes 9 and 15 becomes 16. Unknown
// alignments fall back to left and other charsets to ansi. The page break and keep-with-next rows
// pass false and still get the keyword, so a caller must leave out the call instead.
const SpellingCase kSpellings[] = {
    {"DocumentStart", [](auto& f) { return f.documentStart(); }, "{\\rtf1"},
    {"DocumentEnd", [](auto& f) { return f.documentEnd(); }, " }"},
    {"DefaultLanguage", [](auto& f) { return text(f.defaultLanguageToken(1033)); }, "\\deflang1033 "},
    {"ViewKind", [](auto& f) { return text(f.viewKindToken(4)); }, "\\viewkind4 "},
    {"PaperWidth", [](auto& f) { return text(f.paperWidthToken(12240)); }, "\\paperw12240 "},
    {"PaperHeight", [](auto& f) { return text(f.paperHeightToken(15840)); }, "\\paperh15840 "},
    {"Margins",
     [](auto& f) {
         // Static because the lambda returns a pointer into it; a local string would be gone
         // before the test reads the text.
         static std::string all;
         // Each text is copied before the next token is asked for, so the case does not depend on
         // earlier texts surviving later calls. The plain assignment also drops what a former run
         // left in the static string.
         all = text(f.leftMarginToken(1));
         all += text(f.rightMarginToken(2));
         all += text(f.topMarginToken(3));
         all += text(f.bottomMarginToken(4));
         return all.c_str();
     },
     "\\margl1 \\margr2 \\margt3 \\margb4 "},
    {"Gutter", [](auto& f) { return text(f.gutterToken(0)); }, "\\gutter0 "},
    {"PageNumberStart", [](auto& f) { return text(f.pageNumberStartToken(7)); }, "\\pgnstart7 "},
    {"FacingPagesOn", [](auto& f) { return text(f.facingPagesToken(true)); }, "\\facingp "},
    {"MirrorMarginsOn", [](auto& f) { return text(f.mirrorMarginsToken(true)); }, "\\margmirror "},
    {"LandscapeOn", [](auto& f) { return text(f.landscapeToken(true)); }, "\\landscape "},
    {"WidowControlOn", [](auto& f) { return text(f.widowControlToken(true)); }, "\\widowctrl "},
    {"PageFlagOffIsEmpty", [](auto& f) { return text(f.landscapeToken(false)); }, ""},
    {"FacingPagesOffIsEmpty", [](auto& f) { return text(f.facingPagesToken(false)); }, ""},
    {"FontTableStart", [](auto& f) { return f.fontTableStart(); }, "{\\fonttbl "},
    {"FontTableEnd", [](auto& f) { return f.fontTableEnd(); }, "}"},
    {"ColorTableStart", [](auto& f) { return f.colorTableStart(); }, "{\\colortbl;"},
    {"ColorTableEnd", [](auto& f) { return f.colorTableEnd(); }, "}"},
    {"ColorEntryWhite", [](auto& f) { return f.colorEntry(255, 255, 255); },
     "\\red255\\green255\\blue255;"},
    {"ColorEntry", [](auto& f) { return f.colorEntry(0, 4, 127); }, "\\red0\\green4\\blue127;"},
    {"Plain", [](auto& f) { return text(f.plainToken()); }, "\\plain "},
    {"BoldOn", [](auto& f) { return text(f.boldToken(true)); }, "\\b "},
    {"BoldOff", [](auto& f) { return text(f.boldToken(false)); }, "\\b0 "},
    {"ItalicOff", [](auto& f) { return text(f.italicToken(false)); }, "\\i0 "},
    {"UnderlineOn", [](auto& f) { return text(f.underlineToken(true)); }, "\\ul "},
    {"StrikeoutOff", [](auto& f) { return text(f.strikeoutToken(false)); }, "\\strike0 "},
    {"SuperscriptOn", [](auto& f) { return text(f.superscriptToken(true)); }, "\\super "},
    {"SuperscriptOff", [](auto& f) { return text(f.superscriptToken(false)); }, "\\nosupersub "},
    {"SubscriptOn", [](auto& f) { return text(f.subscriptToken(true)); }, "\\sub "},
    {"SubscriptOff", [](auto& f) { return text(f.subscriptToken(false)); }, "\\nosupersub "},
    {"NoSuperSub", [](auto& f) { return text(f.noSuperSubToken()); }, "\\nosupersub "},
    {"FontSize", [](auto& f) { return text(f.fontSizeToken(24)); }, "\\fs24 "},
    {"Font", [](auto& f) { return text(f.fontToken(5)); }, "\\f5 "},
    {"TextColor", [](auto& f) { return text(f.textColorToken(19)); }, "\\cf19 "},
    {"HighlightSevenKept", [](auto& f) { return text(f.highlightToken(7)); }, "\\highlight7 "},
    {"HighlightEightSkipsWhite", [](auto& f) { return text(f.highlightToken(8)); },
     "\\highlight9 "},
    {"HighlightFifteen", [](auto& f) { return text(f.highlightToken(15)); }, "\\highlight16 "},
    {"HighlightNone", [](auto& f) { return text(f.highlightToken(0)); }, "\\highlight0 "},
    {"ParagraphEnd", [](auto& f) { return text(f.paragraphEndToken()); }, "\\par "},
    {"ParagraphReset", [](auto& f) { return text(f.paragraphResetToken()); }, "\\pard "},
    {"Style", [](auto& f) { return text(f.styleToken(3)); }, "\\s3 "},
    {"AlignLeft", [](auto& f) { return text(f.alignmentToken(0)); }, "\\ql "},
    {"AlignCentre", [](auto& f) { return text(f.alignmentToken(1)); }, "\\qc "},
    {"AlignRight", [](auto& f) { return text(f.alignmentToken(2)); }, "\\qr "},
    {"AlignJustify", [](auto& f) { return text(f.alignmentToken(3)); }, "\\qj "},
    {"AlignUnknownIsLeft", [](auto& f) { return text(f.alignmentToken(7)); }, "\\ql "},
    {"SpaceBefore", [](auto& f) { return text(f.spaceBeforeToken(240)); }, "\\sb240 "},
    {"SpaceAfter", [](auto& f) { return text(f.spaceAfterToken(0)); }, "\\sa0 "},
    {"LeftIndentNegative", [](auto& f) { return text(f.leftIndentToken(-72)); }, "\\li-72 "},
    {"RightIndent", [](auto& f) { return text(f.rightIndentToken(36)); }, "\\ri36 "},
    {"FirstLineIndent", [](auto& f) { return text(f.firstLineIndentToken(-360)); }, "\\fi-360 "},
    {"PageBreakBeforeIgnoresFlag", [](auto& f) { return text(f.pageBreakBeforeToken(false)); },
     "\\pagebb "},
    {"KeepTogether", [](auto& f) { return text(f.keepTogetherToken(true)); }, "\\keep "},
    {"KeepWithNext", [](auto& f) { return text(f.keepWithNextToken(false)); }, "\\keepn "},
    {"LineSpacingExactly", [](auto& f) { return text(f.lineSpacingToken(-60)); }, "\\sl-60 "},
    {"LineSpacingMultiple", [](auto& f) { return text(f.lineSpacingMultipleToken(1)); },
     "\\slmult1 "},
    {"OutlineLevel", [](auto& f) { return text(f.outlineLevelToken(0)); }, "\\outlinelevel0 "},
    {"PageBreak", [](auto& f) { return text(f.pageBreakToken()); }, "\\page "},
    {"CharsetAnsi", [](auto& f) { return text(f.charsetToken(0)); }, "\\ansi "},
    {"CharsetMac", [](auto& f) { return text(f.charsetToken(77)); }, "\\mac "},
    {"CharsetOtherIsAnsi", [](auto& f) { return text(f.charsetToken(2)); }, "\\ansi "},
    {"CodePage", [](auto& f) { return text(f.codePageToken(1252)); }, "\\ansicpg1252 "},
    {"ParameterClearedByNextCall",
     [](auto& f) {
         // The result is dropped on purpose. What counts is that its 24 does not turn up in the
         // next token as "\plain24 ".
         f.fontSizeToken(24);
         return text(f.plainToken());
     },
     "\\plain "},
    {"FlagOffClearedByNextCall",
     [](auto& f) {
         // The same keyword twice: the 0 of the off form must be gone, or switching bold on would
         // spell "\b0 " and switch it off.
         f.boldToken(false);
         return text(f.boldToken(true));
     },
     "\\b "},
};

class RTFTokenFactorySpelling : public testing::TestWithParam<SpellingCase> {};

TEST_P(RTFTokenFactorySpelling, GivesExactText) {
    // A new factory for each row, so no row depends on what an earlier one left behind.
    RTFTokenFactory factory;
    // Wrapped in a string so that the characters are compared and not two pointers.
    EXPECT_EQ(std::string(GetParam().spell(factory)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Golden, RTFTokenFactorySpelling, testing::ValuesIn(kSpellings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RTFTokenFactory, FontEntriesAreNumberedInCallOrderWithTheirFamilyWords) {
    // One factory for all four entries: the number after "\f" is the count of entries made before,
    // so 0 to 3 appear in call order. Charset and pitch are copied as numbers, while the family
    // byte becomes a word.
    RTFTokenFactory factory;
    EXPECT_STREQ(factory.fontEntry("Times New Roman", 0, 0x10, 2),
                 "{\\f0\\froman\\fcharset0\\fprq2 Times New Roman;}");
    EXPECT_STREQ(factory.fontEntry("Arial", 238, 0x20, 0), "{\\f1\\fswiss\\fcharset238\\fprq0 Arial;}");
    EXPECT_STREQ(factory.fontEntry("Tech", 0, 0x60, 1), "{\\f2\\fnil\\fcharset0\\fprq1 Tech;}");
    // An empty name still gives a whole entry and uses up a number; skipping it would shift the
    // numbers of later fonts.
    EXPECT_STREQ(factory.fontEntry("", 2, 0x00, 0), "{\\f3\\fnil\\fcharset2\\fprq0 ;}");
}

TEST(RTFTokenFactory, FontFamilyWordsByValue) {
    // The whole byte must match. 0x12 shares its upper half with 0x10 and is still "fnil", as are
    // the values above 0x50.
    const struct {
        uint8_t family;
        const char* word;
    } kFamilies[] = {{0x00, "fnil"},    {0x10, "froman"},  {0x20, "fswiss"}, {0x30, "fmodern"},
                     {0x40, "fscript"}, {0x50, "fdecor"},  {0x60, "fnil"},   {0x70, "fnil"},
                     {0x80, "fnil"},    {0x12, "fnil"},    {0xF0, "fnil"}};
    for (const auto& c : kFamilies) {
        // Made anew inside the loop so that each entry is number 0 and only the family word
        // differs.
        RTFTokenFactory factory;
        EXPECT_EQ(std::string(factory.fontEntry("N", 0, c.family, 0)),
                  std::string("{\\f0\\") + c.word + "\\fcharset0\\fprq0 N;}")
            << int(c.family);
    }
}

TEST(RTFTokenFactory, FontNameCannotChangeTheStructure) {
    // In the last part of the name, "\'zz" has no hex digits after the quote, so its backslash is
    // escaped like any other and gives "\'5c'zz".
    RTFTokenFactory factory;
    // Braces, backslashes and semicolons become hex escapes; a hex escape
    // from RTF stays whole.
    EXPECT_STREQ(factory.fontEntry("A{b}\\c;\\'e9\\'zz", 0, 0, 0),
                 "{\\f0\\fnil\\fcharset0\\fprq0 A\\'7bb\\'7d\\'5cc\\'3b\\'e9\\'5c'zz;}");
}

TEST(RTFTokenFactory, LongFontNameIsKeptWhole) {
    RTFTokenFactory factory;
    // Long enough to show up a fixed buffer of a few hundred or thousand bytes, which would cut
    // the name or lose the closing ";}".
    const std::string name(3000, 'n');
    EXPECT_EQ(std::string(factory.fontEntry(name.c_str(), 0, 0, 0)),
              "{\\f0\\fnil\\fcharset0\\fprq0 " + name + ";}");
}

}  // namespace
}  // namespace vel
