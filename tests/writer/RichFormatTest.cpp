/*
 * Pins the byte encodings that turn twips, sizes, levels and colour numbers into single record
 * bytes, and the way some of them decode again. Each row of the conversion table becomes a test of
 * its own, with inputs chosen at the edges: zero, negative, just past the largest value and far
 * past it. The remaining tests cover the style and language limits, the default bytes of the
 * records and the byte order of an object index.
 */
#include "writer/RichFormat.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

// The encoded byte compares as a number from 0 to 255, so a negative result is expected as its
// two's complement byte: -1 as 0xFF, -128 as 0x80.
struct Conversion {
    const char* name;
    uint8_t (*encode)(int);
    int input;
    int expected;
};

// Chains two steps because the second takes an encoded byte, not twips: 360 twips become 0x92 (18
// points), then three half lines of 6 points, 0x43.
uint8_t lineSpacingMultipleOf(int twips) { return lineSpacingToMultiple(lineSpacingFromTwips(twips)); }

// Points are 20 twips, indents 36 and page units 144. In a line spacing byte the low six bits hold
// the value and the top two the kind: 0x40 multiple, 0x80 at least, 0xC0 exactly. So -1440 twips
// are 72 points, cut to 63, and give 0xFF.
const Conversion kEncodings[] = {
    {"SpaceBefore240IsTwelvePoints", pointsFromTwips, 240, 12},
    {"NegativeSpaceIsZero", pointsFromTwips, -40, 0},
    {"SpaceSaturatesBeforeDividing", pointsFromTwips, 70000, 255},
    {"SpaceAbove255PointsIs255", pointsFromTwips, 5120, 255},
    {"LeftIndent720IsTwenty", indentFromTwips, 720, 20},
    {"IndentTruncatesTowardZero", indentFromTwips, -50, 0xFF},
    {"IndentAbove127UnitsIs127", indentFromTwips, 128 * 36, 127},
    {"IndentBelowMinus128UnitsIsMinus128", indentFromTwips, -129 * 36, 0x80},
    {"HugeIndentSaturatesNotWraps", indentFromTwips, 40000, 127},
    {"LineSpacingZeroIsAuto", lineSpacingFromTwips, 0, 0x00},
    {"LineSpacing360IsAtLeast18", lineSpacingFromTwips, 360, 0x92},
    {"NegativeLineSpacingIsExactly", lineSpacingFromTwips, -480, 0xD8},
    {"LineSpacingValueStaysInItsBits", lineSpacingFromTwips, -1440, 0xFF},
    {"LargeAtLeastSpacingIs63", lineSpacingFromTwips, 100000, 0xBF},
    {"MultipleOf360IsThreeHalfLines", lineSpacingMultipleOf, 360, 0x43},
    {"MultipleOfExactlyUsesMagnitude", lineSpacingMultipleOf, -480, 0x44},
    {"MultipleOfAutoIsZeroHalfLines", lineSpacingMultipleOf, 0, 0x40},
    {"MultipleOfMultipleKeepsValue", [](int b) { return lineSpacingToMultiple(uint8_t(b)); }, 0x7F,
     0x7F},
    {"MultipleOfLargestAtLeast", [](int b) { return lineSpacingToMultiple(uint8_t(b)); }, 0xBF,
     0x4A},
    {"PaperWidth12240Is85", pageUnitsFromTwips, 12240, 85},
    {"Margin1750EncodesToDefault12", pageUnitsFromTwips, 1750, 12},
    {"NegativePageValueIsZero", pageUnitsFromTwips, -144, 0},
    {"PageValueSaturatesAt255", pageUnitsFromTwips, 40000, 255},
    {"FontSizeSaturates", fontSizeByte, 600, 255},
    {"NegativeFontSizeIsZero", fontSizeByte, -2, 0},
    {"OutlineLevelSaturatesAt15", outlineLevelBits, 20, 15},
    {"FirstPageNumberSaturates", pageNumberByte, 1000, 255},
    {"HighlightAbove8IsNone", highlightNumber, 9, 0},
    {"NegativeHighlightIsNone", highlightNumber, -1, 0},
};

class FieldEncoding : public testing::TestWithParam<Conversion> {};

TEST_P(FieldEncoding, GivesFieldByte) {
    const Conversion& c = GetParam();
    EXPECT_EQ(c.encode(c.input), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Golden, FieldEncoding, testing::ValuesIn(kEncodings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FieldDecoding, GivesTwipsBack) {
    EXPECT_EQ(twipsFromPoints(12), 240);
    // 0xF6 must be read as signed: -10 units of 36 twips.
    EXPECT_EQ(twipsFromIndent(0xF6), -360);
    EXPECT_EQ(twipsFromIndent(20), 720);
    // Decoding gives the start of the unit, not the original value: 1750 twips encode to 12, which
    // comes back as 1728.
    EXPECT_EQ(twipsFromPageUnits(12), 1728);
    EXPECT_EQ(twipsFromPageUnits(255), 36720);
    // A multiple counts half lines of 120 twips, so two give 240; an exact spacing comes back
    // negative, as it went in.
    EXPECT_EQ(twipsFromLineSpacing(0x42), 240);
    EXPECT_EQ(twipsFromLineSpacing(0x92), 360);
    EXPECT_EQ(twipsFromLineSpacing(0xC3), -60);
    EXPECT_EQ(twipsFromLineSpacing(0x00), 0);
}

TEST(FieldEncoding, StyleKeptOnlyWithStyleSheetAndInRange) {
    EXPECT_EQ(styleByte(3, true), 3);
    EXPECT_EQ(styleByte(3, false), 0);
    // A style out of range falls back to 0 instead of being clipped to 255, whereas a language
    // above 16 bits is clipped.
    EXPECT_EQ(styleByte(256, true), 0);
    EXPECT_EQ(styleByte(-1, true), 0);
    EXPECT_EQ(languageWord(1033), 0x0409);
    EXPECT_EQ(languageWord(70000), 0xFFFF);
    EXPECT_EQ(languageWord(-5), 0);
}

TEST(RichFormatRecords, DefaultsMatchTheFormat) {
    EXPECT_EQ(CharFormat{}.bytes, (std::array<uint8_t, 4>{0x00, 0x18, 0x00, 0x00}));
    EXPECT_EQ(ParagraphFormat{}.bytes, (std::array<uint8_t, 12>{}));
    EXPECT_EQ(DocumentSettings{}.language(), 1033);
    EXPECT_EQ(DocumentSettings{}.viewKind(), 4);
    EXPECT_EQ(PageSetup{}.bytes, (std::array<uint8_t, 10>{85, 110, 12, 12, 10, 10, 0, 1, 0, 0}));
    // Spot checks of the colour table: first and last entry of each half.
    auto entry = [](size_t i) {
        return std::array<uint8_t, 4>{kDefaultColorTable[i * 4], kDefaultColorTable[i * 4 + 1],
                                      kDefaultColorTable[i * 4 + 2], kDefaultColorTable[i * 4 + 3]};
    };
    EXPECT_EQ(entry(0), (std::array<uint8_t, 4>{0xD8, 0, 0, 0}));
    EXPECT_EQ(entry(11), (std::array<uint8_t, 4>{0xE3, 192, 0, 0}));
    EXPECT_EQ(entry(15), (std::array<uint8_t, 4>{0xE7, 64, 64, 64}));
    EXPECT_EQ(entry(16), (std::array<uint8_t, 4>{0xE8, 255, 255, 255}));
    EXPECT_EQ(entry(23), (std::array<uint8_t, 4>{0xEF, 255, 255, 0}));
    EXPECT_EQ(entry(31), (std::array<uint8_t, 4>{0xF7, 193, 195, 193}));
    // The first byte of an entry climbs by one from 0xD8 to 0xF7 over the 32 entries.
    for (size_t i = 0; i < kColorTableEntries; ++i) EXPECT_EQ(entry(i)[0], 0xD8 + i);
}

TEST(RichFormatRecords, SpecialRunIndexIsLittleEndian) {
    CharFormat f;
    f.setObjectIndex(0x0102);
    EXPECT_EQ(f[0], 0x02);
    EXPECT_EQ(f[1], 0x01);
    EXPECT_EQ(f.objectIndex(), 0x0102);
    // Storing an index does not make a run special; the kind in the last byte does.
    EXPECT_FALSE(f.isSpecial());
    f[3] = kRunFootnote;
    EXPECT_TRUE(f.isSpecial());
}

}  // namespace
}  // namespace vel
