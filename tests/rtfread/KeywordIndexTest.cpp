#include "rtfread/KeywordIndex.h"

#include <gtest/gtest.h>

#include <string>

namespace vel {
namespace {

// Every row's name is found, by text and as a token, and answers the first
// row of that name.
TEST(KeywordIndex, FindsEveryKeywordRowAsTextAndAsToken) {
    for (int i = 0; i < kKeywordCount; ++i) {
        const std::string name = kKeywordTable[i].name;
        const KeywordEntry* byText = findKeyword(name);
        ASSERT_NE(byText, nullptr) << name;
        EXPECT_STREQ(kKeywordTable[byText->keyword].name, name.c_str());
        EXPECT_LE(byText->keyword, i);
        EXPECT_EQ(findKeyword(RTFTokenKeyword(name.c_str())), byText) << name;
    }
}

// A token's name is compared a word at a time: the bytes a longer name left
// behind it must not count, and a name that only starts like a known one, or
// that a known one only starts like, is not found.
TEST(KeywordIndex, TokenNamesMatchExactlyWhateverFollowsThem) {
    struct Case {
        const char* before;  // spelled into the token first
        const char* name;
        const char* found;   // nullptr: not in any list
    };
    const Case cases[] = {
        {"highlight", "b", "b"},
        {"outlinelevel", "par", "par"},
        {"footnote", "footnotex", nullptr},
        {"", "pa", nullptr},
        {"pardxxxxxxxxxxxxxxxxxxxxxxxxx", "pard", "pard"},
        {"", "abcdefghijklmnopqrstuvwxyzabc", nullptr},
        {"", "'", nullptr},
    };
    for (const Case& c : cases) {
        RTFTokenKeyword token(c.before);
        token.setName(c.name);
        const KeywordEntry* entry = findKeyword(token);
        EXPECT_EQ(entry, c.found ? findKeyword(std::string_view(c.found)) : nullptr) << c.name;
        if (c.found != nullptr) {
            EXPECT_NE(entry, nullptr) << c.name;
        }
    }
    EXPECT_EQ(findKeyword(std::string_view()), nullptr);
}

}  // namespace
}  // namespace vel
