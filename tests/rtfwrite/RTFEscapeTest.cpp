/*
 * Checks the two escaping helpers against exact texts: escapedName for names and appendNoteText
 * for note bodies.
 */
#include "rtfwrite/RTFEscape.h"

#include <gtest/gtest.h>

#include <string>

namespace vel {
namespace {

TEST(EscapedName, StructureAndSemicolonBecomeHexEscapesAndHexEscapesStay) {
    const struct {
        std::string name;
        std::string escaped;
    } kCases[] = {
        {"plain name", "plain name"},
        {"{x}", "\\'7bx\\'7d"},
        {"a\\b", "a\\'5cb"},
        {"a;b;", "a\\'3bb\\'3b"},
        {"caf\\'e9", "caf\\'e9"},
        {"\\'E9\\'0a", "\\'E9\\'0a"},
        {"\\'g1", "\\'5c'g1"},     // not a hex escape
        {"end\\'e", "end\\'5c'e"},  // cut short
        {"end\\", "end\\'5c"},
        {"\\\\'e9", "\\'5c\\'e9"},  // the first backslash is not part of an escape
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\xE9\xFF", "\xE9\xFF"},
    };
    for (const auto& c : kCases) EXPECT_EQ(escapedName(c.name), c.escaped) << c.name;
}

TEST(AppendNoteText, LineEndsBecomeParagraphsAndStructureIsEscaped) {
    std::string out = "<";
    // In note text "\'e9" is plain text, so its backslash is doubled, while escapedName would keep
    // it as an escape. Line feed and carriage return each give a "\par ", and the leading "<"
    // proves that the helper appends.
    appendNoteText(out, "a\nb\rc{\\'e9}\t\xE9");
    EXPECT_EQ(out, "<a\\par b\\par c\\{\\\\'e9\\}\t\xE9");
}

}  // namespace
}  // namespace vel
