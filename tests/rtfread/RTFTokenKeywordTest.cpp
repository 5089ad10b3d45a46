/*
 * Checks how an RTFTokenKeyword spells itself as RTF and how it keeps its name and parameter. A
 * table drives the spelling cases: each row builds a token, sets a parameter if asked and compares
 * toString with the exact text. The single tests then cover the buffer that tokens share, the
 * reading of parameter text, length limits, and what setName, copying and clear do to the stored
 * values.
 */
#include "rtfread/RTFTokenKeyword.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace vel {
namespace {

struct TextCase {
    const char* name;
    const char* keyword;
    // Kept apart from the value because a parameter of 0 is not the same as none: "b" alone spells
    // "\b ", with 0 it spells "\b0 ".
    bool withParameter;
    int parameter;
    const char* text;
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

// A word of letters ends in a blank, a symbol does not. A lone backslash is a symbol and gets its
// own backslash, while a longer name that already begins with one comes back as it is.
const TextCase kTextCases[] = {
    {"ControlWordGetsBlank", "par", false, 0, "\\par "},
    {"ParameterBeforeBlank", "b", true, 0, "\\b0 "},
    {"NegativeParameter", "li", true, -720, "\\li-720 "},
    {"MostNegativeParameter", "li", true, INT_MIN, "\\li-2147483648 "},
    {"HexEscapeTwoLowerDigitsNoBlank", "'", true, 233, "\\'e9"},
    {"HexEscapeLeadingZero", "'", true, 10, "\\'0a"},
    {"StarNoBlank", "*", false, 0, "\\*"},
    {"EscapedBraceNoBlank", "{", false, 0, "\\{"},
    {"TildeNoBlank", "~", false, 0, "\\~"},
    {"BackslashSymbol", "\\", false, 0, "\\\\"},
    {"ComposedNameUnchanged", "\\*\\bkmkstart", false, 0, "\\*\\bkmkstart"},
    {"ComposedNameWithLetterAfterBackslash", "\\fonttbl", false, 0, "\\fonttbl"},
    {"EmptyName", "", false, 0, ""},
};

class TokenText : public testing::TestWithParam<TextCase> {};

TEST_P(TokenText, SpellsTheKeyword) {
    const TextCase& c = GetParam();
    RTFTokenKeyword k(c.keyword);
    if (c.withParameter) k.setParameter(c.parameter);
    EXPECT_STREQ(k.toString(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, TokenText, testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RTFTokenKeyword, ToStringSharesOneBuffer) {
    RTFTokenKeyword a("b");
    RTFTokenKeyword b("i");
    const char* first = a.toString();
    // The text has to be copied before the second toString, which overwrites the same buffer;
    // through first alone, "\b " could no longer be seen.
    std::string copy = first;
    const char* second = b.toString();
    EXPECT_EQ(first, second);
    EXPECT_EQ(copy, "\\b ");
    EXPECT_STREQ(second, "\\i ");
}

TEST(RTFTokenKeyword, ParameterTextConvertsWithSaturation) {
    // Leading blanks and a sign are accepted and reading stops at the first other character, so "
    // -12x" gives -12. Text without digits gives 0 and still counts as a parameter.
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"24", 24},       {"  -12x", -12},         {"+7", 7},
        {"abc", 0},       {"2147483647", INT_MAX}, {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN}, {"-99999999999999", INT_MIN}, {"9999999999999999999", INT_MAX},
    };
    for (const Case& c : cases) {
        RTFTokenKeyword k("fs");
        k.setParameterText(c.text);
        EXPECT_TRUE(k.hasParameter());
        EXPECT_EQ(k.parameter(), c.value) << c.text;
    }
    RTFTokenKeyword k("fs");
    k.setParameterText("24");
    EXPECT_STREQ(k.toString(), "\\fs24 ");
}

TEST(RTFTokenKeyword, LongNamesAndParametersAreCut) {
    std::string longName(40, 'x');
    RTFTokenKeyword k(longName.c_str());
    EXPECT_EQ(std::string(k.name()), std::string(RTFTokenKeyword::kMaxNameLength, 'x'));
    // Thirty ones lie far above INT_MAX, so the value saturates while the stored text is cut to
    // its own limit.
    std::string longDigits(30, '1');
    k.setParameterText(longDigits.c_str());
    EXPECT_EQ(std::string(k.parameterText()), std::string(RTFTokenKeyword::kMaxParameterLength, '1'));
    EXPECT_EQ(k.parameter(), INT_MAX);
}

TEST(RTFTokenKeyword, SetNameClearsTheParameterAndClearEmpties) {
    RTFTokenKeyword k("fs");
    k.setParameter(30);
    // Without the reset, the 30 of "fs" would carry over and spell "\b30 ".
    k.setName("b");
    EXPECT_FALSE(k.hasParameter());
    EXPECT_STREQ(k.toString(), "\\b ");
    k.setParameter(1);
    RTFTokenKeyword copy = k;
    EXPECT_STREQ(copy.toString(), "\\b1 ");
    EXPECT_TRUE(copy.hasParameter());
    k.clear();
    EXPECT_STREQ(k.name(), "");
    EXPECT_FALSE(k.hasParameter());
    EXPECT_TRUE(RTFTokenKeyword("'").isHexEscape());
    // The whole name must be a single quote; starting with one is not enough.
    EXPECT_FALSE(RTFTokenKeyword("''").isHexEscape());
}

}  // namespace
}  // namespace vel
