/*
 * Runs three RTF readers over short fragments and checks the plain text each one writes. A
 * template builds the stream, buffer, output and reader, parses, and returns the outcome, so a
 * single table can pair each input with the class to run. The inputs include fragments cut off at
 * the end, nested tables, starred groups and a syntax error.
 */
#include <gtest/gtest.h>

#include <string>

#include "RecordingParser.h"
#include "rtfread/RTFFnCommentExtractor.h"
#include "rtfread/RTFTableTextExtractor.h"
#include "rtfread/RTFToTextParser.h"
#include "streams/StringOutputStream.h"

namespace vel {
namespace {

using test::BlockInputStream;

struct Extracted {
    bool ok;
    int error;
    std::string text;
};

template <typename Extractor>
Extracted extract(const std::string& rtf) {
    BlockInputStream in(rtf);
    InputStreamBuffer buffer(in);
    StringOutputStream out;
    Extractor extractor(buffer, out);
    bool ok = extractor.parse();
    // The text is returned after a failed parse too: NoteBadWordAfterStar expects error 11
    // together with the "a" written before it.
    return {ok, extractor.parseError(), out.text()};
}

struct ExtractCase {
    const char* name;
    // An instance of extract for one reader class; the plain function pointer lets different
    // classes share one array.
    Extracted (*run)(const std::string&);
    std::string rtf;
    int error;
    std::string text;
    friend void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.name; }
};

// In tables a cell end writes a tab and a row end a line feed. A paragraph end inside a cell
// becomes one space, and only if more text follows in that cell: x\par\par y gives "x y", while
// a\par\cell gives "a" and the tab. In notes a paragraph end is a line feed; RTFToTextParser
// writes nothing for it. A starred picture group is dropped only when its \nonshppict copy comes
// next, so of b, d and e just d is lost.
const ExtractCase kCases[] = {
    {"TextEmptyFragment", extract<RTFToTextParser>, "", 0, ""},
    {"TextDropsFormattingAndDestinations",
     extract<RTFToTextParser>, "{\\fonttbl{\\f0 T;}}{\\b bold} \\i it\\tab x\\'e9\\par y", 0, "bold it\tx\xe9y"},
    {"TextUnclosedGroupClosedAtTheEnd", extract<RTFToTextParser>, "{a{b", 0, "ab"},
    {"TableCutAtTheEnd", extract<RTFTableTextExtractor>,
     "{\\trowd\\cellx100\\pard\\intbl a\\cell b", 0, "a\tb"},
    {"NoteCutAtTheEnd", extract<RTFFnCommentExtractor>, "{\\footnote \\pard a\\par{\\b b", 0, "a\nb"},
    {"NoteStarredFormsKeepTheirText", extract<RTFFnCommentExtractor>,
     "{\\*\\footnote a{\\*\\cs7 b}{\\field{\\*\\fldinst x}{\\*\\fldrslt c}}{\\*\\generator d}e}", 0, "abce"},
    // A starred picture group is read as in the body: skipped before its copy.
    {"NoteStarredPictureGroupReadAsInTheBody", extract<RTFFnCommentExtractor>,
     "{\\footnote a{\\*\\shppict b}c{\\*\\shppict d}{\\nonshppict e}}", 0, "abce"},
    {"TableStarredPictureGroupReadAsInTheBody", extract<RTFTableTextExtractor>,
     "\\trowd\\pard\\intbl a{\\*\\shppict b}c{\\*\\shppict d}{\\nonshppict e}\\cell\\row", 0, "abce\t\n"},
    {"TableRowOfTwoCells", extract<RTFTableTextExtractor>,
     "\\trowd\\cellx100\\cellx200\\pard\\intbl a\\cell b\\cell\\row", 0, "a\tb\t\n"},
    {"TableParagraphBetweenTextOfACellGivesOneSpace", extract<RTFTableTextExtractor>,
     "\\trowd\\pard\\intbl In each\\par Cell.\\cell x\\par\\par y\\line z\\cell\\row", 0,
     "In each Cell.\tx y z\t\n"},
    {"TableParagraphAtACellsEdgesGivesNothing", extract<RTFTableTextExtractor>,
     "\\trowd\\pard\\intbl\\par a\\par\\cell\\par\\row\\par\\trowd\\intbl c\\cell\\row\\par", 0,
     "a\t\nc\t\n"},
    // A nested table as word processors write it: its row end sits in the
    // starred properties group, its fallback text in "\nonesttables".
    {"TableNestedCellsAndRows", extract<RTFTableTextExtractor>,
     "\\trowd\\cellx5000\\pard\\intbl\\itap1 Out\\cell\\pard\\intbl\\itap2 In1\\nestcell "
     "In2\\nestcell{\\*\\nesttableprops\\trowd\\cellx100\\cellx200\\nestrow}"
     "{\\nonesttables In1 In2\\par}\\pard\\intbl\\itap1 \\cell\\row",
     0, "Out\tIn1\tIn2\t\n\t\n"},
    {"TableOtherStarredGroupsStillSkipped", extract<RTFTableTextExtractor>,
     "\\pard\\intbl a{\\*\\bkmkstart x}{\\*\\'41 y}{\\* z}b\\cell", 0, "ab\t"},
    {"NoteParagraphsBecomeLineFeeds", extract<RTFFnCommentExtractor>,
     "{\\footnote \\pard a\\par b\\line c}", 0, "a\nb\nc"},
    {"NoteKeepsAnnotationDropsBookmark", extract<RTFFnCommentExtractor>,
     "{\\footnote a{\\*\\annotation b}{\\*\\bkmkstart c}{\\*\\atnid d}e}", 0, "abe"},
    {"NoteStarWithoutWordSkips", extract<RTFFnCommentExtractor>, "{\\footnote a{\\* x}b}", 0, "ab"},
    {"NoteBadWordAfterStar", extract<RTFFnCommentExtractor>, "{\\footnote a{\\*\\", 11, "a"},
    {"AnnotationFragment", extract<RTFFnCommentExtractor>,
     "{\\*\\annotation{\\*\\atnref 1}\\pard x\\par y}", 0, "x\ny"},
};

class Extractor : public testing::TestWithParam<ExtractCase> {};

TEST_P(Extractor, CollectsPlainText) {
    const ExtractCase& c = GetParam();
    Extracted r = c.run(c.rtf);
    // Ties the two results together: parse() must return true exactly when parseError() is 0.
    EXPECT_EQ(r.ok, c.error == 0);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, Extractor, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vel
