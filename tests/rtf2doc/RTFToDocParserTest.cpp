/*
 * Feeds short RTF texts, and a few corpus files, to the parser and compares the calls that reach
 * the writer. translate() joins a string stream, a buffer and the parser; TraceWriter logs the
 * calls as quoted strings in order, and body() leaves out the begin and end of the document.
 * ObjectWriter also keeps the raw RTF and plain text of tables, notes, annotations and pictures,
 * and gives document numbers for fonts and colours. Naming a call in the writer's failing set
 * makes it refuse, which is how the tests reach the errors that come from the writer.
 */
#include "rtf2doc/RTFToDocParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "rtfread/RTFResult.h"
#include "streams/InputStreamBuffer.h"
#include "streams/StringInputStream.h"
#include "writer/TraceWriter.h"

namespace vel {
namespace {

// A TraceWriter that also keeps the raw texts of objects, maps font and
// colour numbers through small tables, and can refuse beginDocument.
class ObjectWriter : public TraceWriter {
public:
    std::map<int, int> fonts;   // source -> document font index (absent: 0)
    std::map<int, int> colors;  // source -> document colour index (absent: 0)
    // Parallel lists: entry i of tables and tableTexts comes from one call, and the same holds for
    // the note, annotation and picture lists. The overrides fill them before they ask the base
    // class, so an object that is then refused is recorded as well.
    std::vector<std::string> tables, tableTexts, notes, noteTexts, annotations, annotationTexts,
        authors, pictureNames, pictureData;
    std::vector<bool> endnotes;

    int fontIndex(int n) override { return lookup(fonts, n); }
    int colorIndex(int n) override { return lookup(colors, n); }
    // Highlight numbers up to 8 pass unchanged and larger ones become 0, with no table involved.
    int highlightIndex(int n) override { return n > 8 ? 0 : n; }
    bool insertTable(const char* rtf, const char* text) override {
        tables.emplace_back(rtf);
        tableTexts.emplace_back(text);
        // The base class logs the call and gives the answer, so the failing set works for objects
        // too.
        return TraceWriter::insertTable(rtf, text);
    }
    bool insertFootnote(const char* rtf, const char* text, bool endnote) override {
        notes.emplace_back(rtf);
        noteTexts.emplace_back(text);
        endnotes.push_back(endnote);
        return TraceWriter::insertFootnote(rtf, text, endnote);
    }
    bool insertAnnotation(const char* author, const char* rtf, const char* text) override {
        authors.emplace_back(author);
        annotations.emplace_back(rtf);
        annotationTexts.emplace_back(text);
        return TraceWriter::insertAnnotation(author, rtf, text);
    }
    bool insertPicture(const char* name, const void* data, unsigned length) override {
        pictureNames.emplace_back(name);
        // Built with the given length, so a zero byte in the data would not cut the copy short.
        pictureData.emplace_back(static_cast<const char*>(data), length);
        return TraceWriter::insertPicture(name, data, length);
    }

private:
    // Uses find(), as operator[] does not work on a const map and would add the missing number.
    static int lookup(const std::map<int, int>& m, int n) {
        auto it = m.find(n);
        return it == m.end() ? 0 : it->second;
    }
};

struct Result {
    bool ok;
    int error;
};

Result translate(const std::string& rtf, AbstractWriter& writer) {
    StringInputStream in(rtf);
    InputStreamBuffer buffer(in);
    RTFToDocParser parser(buffer, writer);
    bool ok = parser.parse();
    // The error is read after parse() has returned and copied out, since the parser ends with this
    // function. The writer belongs to the caller and keeps its log.
    return {ok, parser.parseError()};
}

// The calls between beginDocument and endDocument, without the mapping queries.
std::vector<std::string> body(const TraceWriter& w) {
    std::vector<std::string> out;
    for (const auto& c : w.calls) {
        if (c == "beginDocument()" || c == "endDocument()") continue;
        out.push_back(c);
    }
    return out;
}

using Calls = std::vector<std::string>;

// The blank after a control word ends the word and is no text, so "\ansi ab" gives "ab". The bold
// of the inner group ends with its brace, which is why setBold(0) comes before "d" although the
// input has no "\b0".
TEST(RTFToDocParser, ForwardsTextAndFormattingBetweenBeginAndEnd) {
    TraceWriter w;
    Result r = translate("{\\rtf1\\ansi ab{\\b c}d\\par\\qc\\li720 e\\page f}", w);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(w.calls.front(), "beginDocument()");
    EXPECT_EQ(w.calls.back(), "endDocument()");
    EXPECT_EQ(body(w), (Calls{"writeBytes(\"ab\")", "setBold(1)", "writeBytes(\"c\")",
                              "setBold(0)", "writeBytes(\"d\")", "endParagraph()",
                              "setAlignment(1)", "setLeftIndent(720)", "writeBytes(\"e\")",
                              "pageBreak()", "writeBytes(\"f\")",
                              // the document group's end reports the way back
                              "setLeftIndent(0)", "setAlignment(0)"}))
        << w.joined();
}

// The refused call is still in the log, and nothing may follow it: no text, and no endDocument()
// for a document that was not begun.
TEST(RTFToDocParser, RefusedBeginDocumentReadsNothing) {
    TraceWriter w;
    w.failing.insert("beginDocument");
    Result r = translate("{\\rtf1 text}", w);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(w.calls, (Calls{"beginDocument()"}));
}

// "\'zz" is no hex escape and fails the parse after beginDocument() has been accepted. A writer
// thus can't count on endDocument() being called for a document it has begun.
TEST(RTFToDocParser, FailedParseDoesNotEndTheDocument) {
    TraceWriter w;
    EXPECT_FALSE(translate("{\\rtf1 text\\'zz", w).ok);
    EXPECT_EQ(std::count(w.calls.begin(), w.calls.end(), "endDocument()"), 0);
}

// "\deff1" stands before the table, yet setFont(1) comes after endFontTable(), when the font is
// known to the writer. The inner groups add nothing to the name "Arial". "\froman" arrives as 16,
// "\fswiss" as 32 and "\fnil" as 0; character sets 77 and 300 arrive as 0.
TEST(RTFToDocParser, FontTableGivesEntriesThenTheDefaultFont) {
    TraceWriter w;
    Result r = translate(
        "{\\rtf1\\deff1{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}\n"
        "{\\f1\\fswiss\\fprq2{\\*\\panose 020b}Arial{\\*\\falt Helvetica};}"
        "{\\f2\\fnil\\fcharset77 Mac;}{\\f3\\fcharset300 Wide;}}x}",
        w);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(body(w), (Calls{"beginFontTable()", "addFont(\"Times New Roman\", 0, 0, 16, 0)",
                              "addFont(\"Arial\", 1, 0, 32, 2)", "addFont(\"Mac\", 2, 0, 0, 0)",
                              "addFont(\"Wide\", 3, 0, 0, 0)", "endFontTable()", "setFont(1)",
                              "writeBytes(\"x\")", "setFont(0)"}))
        << w.joined();
}

// An entry may begin with other words than "\f": they are taken as they come and the number is
// filled in when it appears. "\fbidi" followed by "\froman" gives 112, not the 16 of "\froman"
// alone, while "\fnil" followed by "\fswiss" gives plain 32.
TEST(RTFToDocParser, FontWordsBeforeTheNumberAreTaken) {
    TraceWriter w;
    Result r = translate(
        "{\\rtf1{\\fonttbl{\\flomajor\\f31500\\fbidi \\froman\\fcharset0 Times;}"
        "{\\fnil\\fswiss\\f1\\fprq1 Arial;}}}",
        w);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(body(w)[1], "addFont(\"Times\", 31500, 0, 112, 0)");
    EXPECT_EQ(body(w)[2], "addFont(\"Arial\", 1, 0, 32, 1)");
}

TEST(RTFToDocParser, HexEscapedFontNamesAndTheFontsCodePage) {
    ObjectWriter w;
    Result r = translate(
        "{\\rtf1{\\fonttbl{\\f0\\fswiss\\fcharset128 \\'82\\'6c\\'82\\'72 \\'96\\'be;}"
        "{\\f1\\fcharset204 Arial;}}\\f1\\u1046?{\\footnote \\u1046?}\\f0\\u1046?}",
        w);
    ASSERT_TRUE(r.ok) << r.error;
    Calls calls = body(w);
    ASSERT_GE(calls.size(), 2u) << w.joined();
    // 0x6C and 0x72 are printable and show as "l" and "r" in the log, the other bytes as escapes.
    // The blank between the escapes belongs to the name.
    EXPECT_EQ(calls[1], R"(addFont("\x82l\x82r \x96\xBE", 0, 128, 32, 0))");
    // Cyrillic Zhe in the Cyrillic font's code page, and in Shift-JIS (0x84 0x47)
    // in the double-byte font, whose "?" stands for it.
    auto zhe = std::find(calls.begin(), calls.end(), R"(writeBytes("\xC6"))");
    ASSERT_NE(zhe, calls.end()) << w.joined();
    // The search starts at the first Zhe and so checks the order too: the Cyrillic byte under
    // "\f1" first, the double-byte pair after "\f0". 0x47 prints as "G".
    EXPECT_NE(std::find(zhe, calls.end(), R"(writeBytes("\x84G"))"), calls.end()) << w.joined();
    // The note's text takes the code page in force where the note stands.
    ASSERT_EQ(w.noteTexts.size(), 1u);
    EXPECT_EQ(w.noteTexts[0], "\xc6");
}

TEST(RTFToDocParser, NoteExtractionKeepsTheDocumentDefaultFont) {
    // The note's text is extracted by a parser of its own, which must not
    // reset the default font that "\plain" goes back to.
    TraceWriter w;
    Result r = translate("{\\rtf1\\deff1 {\\footnote note}\\f0 a\\plain b}", w);
    ASSERT_TRUE(r.ok) << r.error;
    Calls calls = body(w);
    auto plainText = std::find(calls.begin(), calls.end(), "writeBytes(\"b\")");
    // The call before this one is looked at next, so the text must not be the very first call.
    ASSERT_NE(plainText, calls.begin());
    EXPECT_EQ(*(plainText - 1), "setFont(1)") << w.joined();
}

// A font table cut by the end of the input is an error, while a note, a table or the colour table
// cut that way is closed and kept. A name of 300 characters is refused as too long and not
// shortened.
TEST(RTFToDocParser, FontTableErrors) {
    struct Case {
        const char* rtf;
        int code;
    };
    const Case cases[] = {
        {"{\\rtf1{\\fonttbl{\\g0 X;}}}", kRtfSyntax},        // not \f
        {"{\\rtf1{\\fonttbl{\\f X;}}}", kRtfSyntax},         // \f without a number
        {"{\\rtf1{\\fonttbl x{\\f0 X;}}}", kRtfSyntax},      // text outside an entry
        {"{\\rtf1{\\fonttbl{\\f0 Unended", kRtfEndOfInput},
    };
    for (const Case& c : cases) {
        TraceWriter w;
        Result r = translate(c.rtf, w);
        EXPECT_FALSE(r.ok) << c.rtf;
        EXPECT_EQ(r.error, c.code) << c.rtf;
    }
    TraceWriter w;
    std::string longName = "{\\rtf1{\\fonttbl{\\f0 " + std::string(300, 'n') + ";}}}";
    Result r = translate(longName, w);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kRtfTooLong);
}

// The first entry is not passed on, whether it is empty or holds a colour: without the leading
// semicolon, red is colour 0 and drops out. The first addColor() is therefore colour 1 of the
// source in both forms, and the numbering stays in step.
TEST(RTFToDocParser, ColorTableWithAndWithoutEmptyFirstEntry) {
    ObjectWriter with;
    ASSERT_TRUE(translate("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}}",
                          with)
                    .ok);
    EXPECT_EQ(body(with), (Calls{"beginColorTable()", "addColor(255, 0, 0)", "addColor(0, 0, 255)",
                                 "endColorTable()"}));

    ObjectWriter without;
    ASSERT_TRUE(
        translate("{\\rtf1{\\colortbl\\red255\\green0\\blue0;\\red0\\green0\\blue255;}}", without)
            .ok);
    EXPECT_EQ(body(without), (Calls{"beginColorTable()", "addColor(0, 0, 255)", "endColorTable()"}));

    // Blanks and line ends inside an entry are skipped.
    ObjectWriter spaced;
    ASSERT_TRUE(translate("{\\rtf1{\\colortbl ;\\red255 \\green0 \\blue0 ;\r\n}}", spaced).ok);
    EXPECT_EQ(body(spaced), (Calls{"beginColorTable()", "addColor(255, 0, 0)", "endColorTable()"}));
}

TEST(RTFToDocParser, ColorEntriesThatAreNotOneColourFail) {
    const char* cases[] = {
        "{\\rtf1{\\colortbl;\\red255\\blue0\\green0;}}",            // wrong order
        "{\\rtf1{\\colortbl;\\red\\green0\\blue0;}}",               // no number
        "{\\rtf1{\\colortbl;{\\red1\\green2\\blue3;}}}",            // a group
    };
    for (const char* rtf : cases) {
        TraceWriter w;
        Result r = translate(rtf, w);
        EXPECT_FALSE(r.ok) << rtf;
        EXPECT_EQ(r.error, kRtfSyntax) << rtf;
    }
    TraceWriter w;
    // The number is 1 and would be valid, but its 80 leading zeros make the entry too long. This
    // counts as a syntax error, unlike a font name that is too long.
    std::string longEntry = "{\\rtf1{\\colortbl;\\red" + std::string(80, '0') + "1\\green0\\blue0;}}";
    EXPECT_EQ(translate(longEntry, w).error, kRtfSyntax);
}

// Theme words of newer writers are dropped with their numbers: the entry is
// its red, green and blue, and only those count towards its length.
TEST(RTFToDocParser, ThemeWordsInAColourEntryAreSkipped) {
    // Besides the bare words the list has numbers, a negative number, a blank ending the word and
    // several words in a row.
    const char* words[] = {
        "\\caccentone",      "\\caccenttwo",     "\\caccentthree",  "\\caccentfour",
        "\\caccentfive",     "\\caccentsix",     "\\cmaindarkone",  "\\cmainlightone",
        "\\cmaindarktwo",    "\\cmainlighttwo",  "\\ctextone",      "\\ctexttwo",
        "\\cbackgroundone",  "\\cbackgroundtwo", "\\chyperlink",    "\\cfollowedhyperlink",
        "\\ctint255",        "\\cshade191",      "\\ctint-3 ",      "\\caccentone\\ctint255\\cshade191 ",
        "\\cfollowedhyperlink\\ctint255\\cshade255",
    };
    for (const char* word : words) {
        // Tries the words before the colour, and then between its parts and after it. The longest
        // entry has 98 characters, as many as the entry refused for its length in the test above.
        // It passes because only the 22 of "\red47\green84\blue150" count.
        for (const std::string& entry : {std::string(word) + "\\red47\\green84\\blue150",
                                         "\\red47" + std::string(word) + "\\green84\\blue150" + word}) {
            TraceWriter w;
            Result r = translate("{\\rtf1{\\colortbl;\\red1\\green2\\blue3;" + entry + ";}}", w);
            ASSERT_TRUE(r.ok) << entry << " " << r.error;
            EXPECT_EQ(body(w), (Calls{"beginColorTable()", "addColor(1, 2, 3)", "addColor(47, 84, 150)",
                                      "endColorTable()"}))
                << entry;
        }
    }
}

// Word 2007+ colour tables of real files: the theme colours close the table.
TEST(RTFToDocParser, CorpusFilesWithThemeColoursConvert) {
    struct Case {
        const char* file;
        const char* lastTwo[2];
        long colours;
    };
    const Case cases[] = {
        {"pandoc_heading.rtf", {"addColor(47, 84, 150)", "addColor(31, 55, 99)"}, 20},
        {"rpk_text_conversion.rtf", {"addColor(54, 95, 145)", "addColor(79, 129, 189)"}, 18},
        {"tika_various.rtf", {"addColor(0, 0, 255)", "addColor(79, 129, 189)"}, 18},
    };
    for (const Case& c : cases) {
        // Opened as binary so that line ends and bytes above 127 reach the parser as they are in
        // the file.
        std::ifstream file(std::string(VEL_CORPUS_DIR) + "/" + c.file, std::ios::binary);
        const std::string rtf{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // A corpus file that can't be opened gives an empty string, so it stops here and not in a
        // puzzling parse error.
        ASSERT_FALSE(rtf.empty()) << c.file;
        TraceWriter w;
        Result r = translate(rtf, w);
        ASSERT_TRUE(r.ok) << c.file << " " << r.error;
        auto end = std::find(w.calls.begin(), w.calls.end(), "endColorTable()");
        // Makes sure that two calls exist before endColorTable(); end - 2 and end - 1 are read
        // below.
        ASSERT_GE(end - w.calls.begin(), 2) << c.file;
        EXPECT_EQ(*(end - 2), c.lastTwo[0]) << c.file;
        EXPECT_EQ(*(end - 1), c.lastTwo[1]) << c.file;
        EXPECT_EQ(std::count_if(w.calls.begin(), end, [](const std::string& call) { return call.starts_with("addColor("); }),
                  c.colours)
            << c.file;
    }
}

TEST(RTFToDocParser, BookmarkStartNamesABookmarkAndEndIsSkipped) {
    TraceWriter w;
    Result r = translate("{\\rtf1 a{\\*\\bkmkstart Intro}{\\*\\bkmkend Intro}b}", w);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(body(w), (Calls{"writeBytes(\"a\")", "insertBookmark(\"Intro\")", "writeBytes(\"b\")"}))
        << w.joined();
}

// "\do" is starred as well, but its text belongs to the document. The last group has a star with
// no control word behind it and is skipped like the field instruction.
TEST(RTFToDocParser, StarredGroupsAreSkippedExceptDrawingObjects) {
    TraceWriter w;
    Result r = translate("{\\rtf1 a{\\*\\fldinst HYPERLINK x}{\\*\\do shape}{\\* raw}b}", w);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(body(w), (Calls{"writeBytes(\"a\")", "writeBytes(\"shape\")", "writeBytes(\"b\")"}))
        << w.joined();
}

// The plain text the writer was given, in order.
std::string writtenText(const TraceWriter& w) {
    std::string text;
    for (const auto& c : w.calls) {
        // Cuts off the 12 characters of the call's name, bracket and quote, and the 2 closing
        // ones: a call holding "ab" has 16 characters, of which 16 - 14 = 2 are kept. The result
        // is the quoted form, so bytes that were escaped in the log stay escaped.
        if (c.starts_with("writeBytes(\"")) text += c.substr(12, c.size() - 14);
    }
    return text;
}

// Starred forms of newer writers: footnotes and endnotes are notes, a field
// result is text, a character style word keeps the group's text; other
// starred groups are still skipped.
TEST(RTFToDocParser, StarredNotesFieldResultsAndStyleWordsAreRead) {
    ObjectWriter w;
    Result r = translate(
        "{\\rtf1 a{\\super\\chftn}{\\*\\footnote\\pard{\\super\\chftn} Note}b"
        "{\\*\\footnote\\ftnalt\\pard End}c{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\*\\fldrslt link}} d"
        "{\\b e\\*\\cs7 f}g{\\*\\shppict{\\pict P}}{\\nonshppict Q}{\\*\\generator R}}",
        w);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(w.notes.size(), 2u);
    // The star is gone in the stored note, which then looks like one that came without it.
    // "\chftn" stands for the note's number and adds nothing to the plain text, so that text
    // begins with the blank before "Note".
    EXPECT_EQ(w.notes[0], "{\\footnote \\pard {\\super \\chftn } Note}");
    EXPECT_EQ(w.noteTexts[0], " Note");
    EXPECT_EQ(w.notes[1], "{\\footnote \\ftnalt \\pard End}");
    EXPECT_EQ(w.endnotes, (std::vector<bool>{false, true}));
    // "P" is missing because the starred picture has a copy after it, and "Q" is the copy's text.
    // The "f" after the style word stays, though a starred word at the start of a group would
    // usually drop the group.
    EXPECT_EQ(writtenText(w), "abclink defgQ");
    EXPECT_NE(std::find(w.calls.begin(), w.calls.end(), "setBold(1)"), w.calls.end());
}

// A file cut inside a note, a table or the colour table keeps what it holds:
// the groups open there are closed, the objects stored whole.
TEST(RTFToDocParser, GroupsCutByTheEndOfTheInputAreClosed) {
    {
        ObjectWriter w;
        Result r = translate("{\\rtf1 a{\\footnote \\pard note{\\b bold", w);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(w.notes.size(), 1u);
        // Two braces are added, one for the bold group and one for the note. The document's own
        // group is open too but is no part of the object.
        EXPECT_EQ(w.notes[0], "{\\footnote \\pard note{\\b bold}}");
        EXPECT_EQ(w.noteTexts[0], "notebold");
        EXPECT_EQ(w.calls.back(), "endDocument()");
    }
    {
        ObjectWriter w;
        Result r = translate("{\\rtf1 \\trowd\\cellx1000\\pard\\intbl x\\cell{\\b y", w);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(w.tables.size(), 1u);
        // A table has no group of its own here, so only the bold group is closed. The last cell
        // has no "\cell", and its text therefore ends without a tab.
        EXPECT_EQ(w.tables[0], "\\trowd \\cellx1000 \\pard \\intbl x\\cell {\\b y}");
        EXPECT_EQ(w.tableTexts[0], "x\ty");
    }
    // The entry that was being read when the input ended is dropped, as its colour is not
    // complete; the finished one before it stays.
    for (const char* rtf : {"{\\rtf1{\\colortbl;\\red1\\green2\\blue3;\\red4", "{\\rtf1{\\colortbl;\\red1\\green2\\blue3;\\ctint"}) {
        TraceWriter w;
        Result r = translate(rtf, w);
        ASSERT_TRUE(r.ok) << rtf << " " << r.error;
        EXPECT_EQ(body(w), (Calls{"beginColorTable()", "addColor(1, 2, 3)", "endColorTable()"})) << rtf;
    }
}

TEST(RTFToDocParser, StyleSheetIsCapturedWithDocumentNumbers) {
    ObjectWriter w;
    // Source font 3 is the document's font 1, and source colour 2 its colour 1, written as 17 in
    // captured RTF. Colour 4 has no number, so "\cb4" disappears from the style, and the line
    // break between the two styles is dropped.
    w.fonts = {{3, 1}};
    w.colors = {{2, 1}};
    Result r = translate(
        "{\\rtf1{\\stylesheet{\\s1\\f3\\cf2\\cb4\\highlight3 Heading;}\r\n{\\cs2\\\\ x;}}t}", w);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_GE(body(w).size(), 1u);
    EXPECT_EQ(body(w)[0],
              "setStyleSheet(" +
                  TraceWriter::quote(
                      "{\\stylesheet {\\s1 \\f1 \\cf17 \\highlight3 Heading;}{\\cs2 \\\\ x;}}") +
                  ")");
    EXPECT_EQ(body(w).back(), "writeBytes(\"t\")");
}

// A sheet that can't be captured costs the styles but not the document: the parse goes on behind
// the sheet's closing brace. If it went on right after the bad escape, "Heading" and "Two" would
// turn up as body text.
TEST(RTFToDocParser, StyleSheetWithABadEscapeIsLeftOutWithoutLeakingText) {
    TraceWriter w;
    Result r = translate("{\\rtf1{\\stylesheet{\\s1 \\'zz Heading;}{\\s2 Two;}}t}", w);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(body(w), (Calls{"writeBytes(\"t\")"})) << w.joined();
}

TEST(RTFToDocParser, InformationGroupIsKeptRaw) {
    TraceWriter w;
    Result r = translate("{\\rtf1{\\info{\\title T\\f3}}x}", w);
    ASSERT_TRUE(r.ok) << r.error;
    // Unlike the style sheet, this group keeps "\f3" with its source number. A blank is put after
    // the opening word, while the inner words stay as they were.
    EXPECT_EQ(body(w), (Calls{"setDocumentInfo(" + TraceWriter::quote("{\\info {\\title T\\f3}}") + ")",
                              "writeBytes(\"x\")"}))
        << w.joined();
}

// --- tables ---

const char* const kRow =
    "\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row ";

// The end of a table shows only when the "\pard" after the last row leads to text outside a table.
// What was read ahead is given back, so the body sees "after" exactly once. In the plain text a
// cell ends with a tab and a row with a line end.
TEST(RTFToDocParser, TableEndsBeforeTheNextPard) {
    ObjectWriter w;
    Result r = translate(std::string("{\\rtf1 x\\par ") + kRow + "\\pard after\\par}", w);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(w.tables.size(), 1u);
    // Captured control words are written with a blank behind them, whether or not the source had
    // one.
    EXPECT_EQ(w.tables[0], "\\trowd \\cellx1000 \\cellx2000 \\pard \\intbl a\\cell b\\cell \\row ");
    EXPECT_EQ(w.tableTexts[0], "a\tb\t\n");
    Calls calls = body(w);
    auto table = std::find_if(calls.begin(), calls.end(),
                              [](const std::string& c) { return c.rfind("insertTable", 0) == 0; });
    ASSERT_NE(table, calls.end());
    EXPECT_EQ(Calls(table + 1, calls.end()), (Calls{"writeBytes(\"after\")", "endParagraph()"}))
        << w.joined();
}

// The "\trowd" directly after "\row" continues the table, so the writer gets a single call with
// both rows.
TEST(RTFToDocParser, RowsFollowingEachOtherAreOneTable) {
    ObjectWriter w;
    Result r = translate(std::string("{\\rtf1 ") + kRow + kRow + "\\pard after}", w);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(w.tables.size(), 1u);
    EXPECT_EQ(w.tableTexts[0], "a\tb\t\na\tb\t\n");
    EXPECT_EQ(body(w).back(), "writeBytes(\"after\")");
}

// What is given back has to keep its backslashes. Given back bare, "\}" would close the document
// group, and the escaped backslash would run into the brace after it. The log shows the backslash
// as "\x5C".
TEST(RTFToDocParser, EscapedBracesGivenBackAfterATableAreNoGroups) {
    ObjectWriter w;
    Result r = translate(
        "{\\rtf1\\trowd\\cellx2000\\pard\\intbl A\\cell\\row\r\n"
        "\\pard\\plain \\f0 \\}\\line x{\\\\}\\par}",
        w);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.error, kRtfOk);
    ASSERT_EQ(w.tables.size(), 1u);
    Calls calls = body(w);
    auto table = std::find_if(calls.begin(), calls.end(),
                              [](const std::string& c) { return c.rfind("insertTable", 0) == 0; });
    ASSERT_NE(table, calls.end());
    EXPECT_EQ(Calls(table + 1, calls.end()),
              (Calls{"setFont(0)", "writeBytes(\"}\")", "endParagraph()", "writeBytes(\"x\")",
                     "writeBytes(\"\\x5C\")", "endParagraph()"}))
        << w.joined();
}

// The brace ends the table but stays out of its RTF; it still has to close the group around it
// before "tail" is read.
TEST(RTFToDocParser, TableEndsAtTheClosingBraceOfItsGroup) {
    ObjectWriter w;
    Result r = translate(std::string("{\\rtf1 {") + kRow + "}tail}", w);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(w.tables.size(), 1u);
    EXPECT_EQ(w.tables[0], "\\trowd \\cellx1000 \\cellx2000 \\pard \\intbl a\\cell b\\cell \\row ");
    EXPECT_EQ(body(w).back(), "writeBytes(\"tail\")");
}

TEST(RTFToDocParser, ClosingBracesBeyondATablesGroupAreStrayBraces) {
    // The table ends at the brace of its own group; the braces after it close
    // the document group or are ignored as strays.
    ObjectWriter w;
    // The first brace ends the table and its group, the second closes the document group, the
    // third is a stray. Text after the document group is still written.
    Result r = translate(std::string("{\\rtf1 {") + kRow + "}}} tail}", w);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.error, kRtfOk);
    ASSERT_EQ(w.tables.size(), 1u);
    EXPECT_EQ(body(w).back(), "writeBytes(\" tail\")");
}

TEST(RTFToDocParser, TableCellsGetDocumentFontAndColourNumbers) {
    ObjectWriter w;
    w.fonts = {{2, 0}};
    w.colors = {{3, 1}};
    // "\clcbpat" stands both before "\cellx", in the row definition, and inside the cell, so the
    // two paths of the capture are covered. "\clcbpat5" disappears in both and "\cb2" in the cell,
    // while "\clcbpat3" becomes 17.
    Result r = translate(
        "{\\rtf1\\trowd\\clcbpat5\\cellx1000\\pard\\intbl\\f2\\cf3\\cb2\\clcbpat3\\clcbpat5 "
        "a\\cell\\row\\pard z}",
        w);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(w.tables.size(), 1u);
    // Colours are mapped in the row definition too; a shading the document
    // does not number is dropped.
    EXPECT_EQ(w.tables[0], "\\trowd \\cellx1000 \\pard \\intbl \\f0 \\cf17 \\clcbpat17 a\\cell \\row ");
}

TEST(RTFToDocParser, ColourWordsOfCapturedGroupsGetDocumentNumbers) {
    // Colour 3 is the document's colour 1 (17 in the RTF written back);
    // colour 5 is not numbered: foregrounds fall back to 0, backgrounds go.
    struct Case {
        const char* word;
        const char* mapped;    // of colour 3
        const char* unmapped;  // of colour 5
    };
    const Case cases[] = {
        {"cf", "\\cf17 ", "\\cf0 "},
        {"ulc", "\\ulc17 ", "\\ulc0 "},
        {"chcfpat", "\\chcfpat17 ", "\\chcfpat0 "},
        {"cfpat", "\\cfpat17 ", "\\cfpat0 "},
        {"clcfpat", "\\clcfpat17 ", "\\clcfpat0 "},
        {"clcfpatraw", "\\clcfpatraw17 ", "\\clcfpatraw0 "},
        {"trcfpat", "\\trcfpat17 ", "\\trcfpat0 "},
        {"tscellcfpat", "\\tscellcfpat17 ", "\\tscellcfpat0 "},
        {"brdrcf", "\\brdrcf17 ", "\\brdrcf0 "},
        {"pncf", "\\pncf17 ", "\\pncf0 "},
        {"cb", "\\cb17 ", ""},
        {"chcbpat", "\\chcbpat17 ", ""},
        {"cbpat", "\\cbpat17 ", ""},
        {"clcbpat", "\\clcbpat17 ", ""},
        {"clcbpatraw", "\\clcbpatraw17 ", ""},
        {"trcbpat", "\\trcbpat17 ", ""},
        {"tscellcbpat", "\\tscellcbpat17 ", ""},
    };
    for (const Case& c : cases) {
        const std::string w3 = std::string("\\") + c.word + "3";
        const std::string w5 = std::string("\\") + c.word + "5";
        // A fresh writer for each word. Colour 3 is its only numbered colour, so the "5" form
        // shows what happens without a number.
        ObjectWriter w;
        w.colors = {{3, 1}};
        // Before "\intbl" (row and border definitions), inside a cell, in a
        // footnote and in an annotation.
        Result r = translate("{\\rtf1 \\trowd" + w3 + "\\cellx100\\pard\\intbl" + w5 +
                                 " a\\cell\\row\\pard z{\\footnote" + w3 + w5 +
                                 " n}{\\*\\annotation" + w3 + " c}}",
                             w);
        ASSERT_TRUE(r.ok) << c.word << " " << r.error;
        ASSERT_EQ(w.tables.size(), 1u) << c.word;
        // The known colour is tested in the row definition and the unknown one in the cell. For
        // "cb" the cell thus begins directly with "a", for "cf" with "\cf0".
        EXPECT_EQ(w.tables[0], std::string("\\trowd ") + c.mapped + "\\cellx100 \\pard \\intbl " +
                                   c.unmapped + "a\\cell \\row ")
            << c.word;
        ASSERT_EQ(w.notes.size(), 1u) << c.word;
        EXPECT_EQ(w.notes[0], std::string("{\\footnote ") + c.mapped + c.unmapped + "n}") << c.word;
        ASSERT_EQ(w.annotations.size(), 1u) << c.word;
        EXPECT_EQ(w.annotations[0], std::string("{\\*\\annotation ") + c.mapped + "c}") << c.word;
    }
}

TEST(RTFToDocParser, ColourWordsGivenBackAfterATableAreReadOnceAsBodyText) {
    ObjectWriter w;
    w.colors = {{3, 1}};
    // The "\cf3" is read while the table looks for its end, then given back in its source form.
    // Had it been given back with its document number, the body would report colour 17 and not 3.
    Result r = translate(std::string("{\\rtf1 ") + kRow + "\\pard\\cf3 after\\par}", w);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(w.tables.size(), 1u);
    EXPECT_EQ(w.tables[0], "\\trowd \\cellx1000 \\cellx2000 \\pard \\intbl a\\cell b\\cell \\row ");
    EXPECT_NE(std::find(w.calls.begin(), w.calls.end(), "setTextColor(3)"), w.calls.end())
        << w.joined();
}

TEST(RTFToDocParser, NestedTableAndParagraphsInCellsGiveSeparatedPlainText) {
    ObjectWriter w;
    Result r = translate(
        "{\\rtf1 \\trowd\\cellx5000\\cellx9000\\pard\\intbl\\itap1 In each\\par Cell.\\cell"
        "\\pard\\intbl\\itap2 In1\\nestcell In2\\nestcell{\\*\\nesttableprops\\trowd"
        "\\cellx100\\cellx200\\nestrow}{\\nonesttables In1 In2\\par}"
        "\\pard\\intbl\\itap1 \\cell\\row\\pard after}",
        w);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(w.tables.size(), 1u);
    // A paragraph end inside a cell becomes a blank, "\nestcell" a tab and "\nestrow" a line end.
    // The inner row gives "In1", tab, "In2", tab, line end; the outer "\cell" and "\row" then add
    // the last tab and line end. The "\nonesttables" group repeats the text for readers without
    // nested tables, so it stays in the RTF but out of the plain text.
    EXPECT_EQ(w.tableTexts[0], "In each Cell.\tIn1\tIn2\t\n\t\n");
    EXPECT_NE(w.tables[0].find("{\\nonesttables In1 In2\\par }"), std::string::npos) << w.tables[0];
    EXPECT_EQ(body(w).back(), "writeBytes(\"after\")");
}

TEST(RTFToDocParser, MacTableIsConvertedOnceAndWhatFollowsIsReadAsWritten) {
    // Mac Roman 0xA8 is the registered sign, 0xAE in Windows-1252; \emdash
    // is 0x97 there.
    ObjectWriter w;
    // The character comes both as a hex escape and as a raw byte, inside the table and after it. A
    // second conversion would show: 0xAE read as Mac Roman is the letter AE, 0xC6 in Windows-1252.
    Result r = translate(
        "{\\rtf1\\mac \\trowd\\cellx1000\\pard\\intbl R\\'a8 R\xa8\\emdash\\cell\\row"
        "\\pard \\'a8 after\xa8}",
        w);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(w.tables.size(), 1u);
    EXPECT_EQ(w.tables[0], "\\trowd \\cellx1000 \\pard \\intbl R\\'ae R\xae\\emdash \\cell \\row ");
    EXPECT_EQ(w.tableTexts[0], "R\xae R\xae\x97\t\n");
    std::string text;
    for (const auto& c : w.calls) {
        if (c.rfind("writeBytes", 0) == 0) text += c;
    }
    // The body after the table is converted by the body's own reading, once.
    EXPECT_EQ(text, "writeBytes(\"\\xAE after\\xAE\")") << w.joined();
}

// While a table is captured its formatting is followed but not reported; afterwards the writer is
// told just what differs from the state before. Here that is the bold set after "\plain", and the
// closing brace takes it back before "x".
TEST(RTFToDocParser, FormattingInsideATableReachesTheWriterOnlyAsItStandsAfter) {
    ObjectWriter w;
    Result r = translate(
        "{\\rtf1 {\\trowd\\cellx1000\\pard\\intbl\\b\\i bold\\cell\\row\\pard\\plain\\b}x}", w);
    ASSERT_TRUE(r.ok) << r.error;
    // Italic was switched on and off inside the table: the writer never sees it.
    EXPECT_EQ(std::count(w.calls.begin(), w.calls.end(), "setItalic(1)"), 0) << w.joined();
    Calls calls = body(w);
    auto table = std::find_if(calls.begin(), calls.end(),
                              [](const std::string& c) { return c.rfind("insertTable", 0) == 0; });
    ASSERT_NE(table, calls.end());
    EXPECT_EQ(std::count(calls.begin(), table, "setBold(1)"), 0) << w.joined();
    EXPECT_EQ(std::count(table, calls.end(), "setBold(1)"), 1) << w.joined();
    EXPECT_EQ(calls.back(), "writeBytes(\"x\")");
}

// "hello" comes before a "\pard", so no table has begun. The parser goes back to just behind
// "\trowd" and reads the rest as body text, which loses nothing but the row words.
TEST(RTFToDocParser, TextBeforeTheFirstPardEndsTheTableAtItsOpeningWord) {
    ObjectWriter w;
    Result r = translate("{\\rtf1 \\trowd\\cellx1000 hello\\par world}", w);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(w.tables.empty());
    EXPECT_EQ(body(w), (Calls{"writeBytes(\"hello\")", "endParagraph()", "writeBytes(\"world\")"}))
        << w.joined();
}

TEST(RTFToDocParser, RowDefinitionsThatStartNoTableAreEachReadOnce) {
    // Each row definition below ends the one before it: the text after it is
    // read again once, never once per row definition still to come.
    for (std::string unit : {"\\trowd ", "\\trowd\\pard{"}) {
        const bool grouped = unit.back() == '{';
        std::string rtf = "{\\rtf1 ";
        for (int i = 0; i < 40000; ++i) rtf += unit;
        rtf += "x\\par";
        if (grouped) rtf += std::string(40000, '}');
        rtf += "}";
        ObjectWriter w;
        Result r = translate(rtf, w);
        EXPECT_TRUE(r.ok) << unit << " " << r.error;
        EXPECT_NE(std::find(w.calls.begin(), w.calls.end(), "writeBytes(\"x\")"), w.calls.end())
            << unit;
    }
}

// "\bin99" announces more bytes than are left, so the plain text fails and is given as an empty
// string. The RTF is complete without it, and the conversion goes on.
TEST(RTFToDocParser, TableWhoseTextCannotBeExtractedKeepsItsRtf) {
    ObjectWriter w;
    // The table reader keeps "\bin" as a word; the extractor skips its
    // announced data and runs out of input.
    Result r = translate("{\\rtf1 \\trowd\\cellx1000\\pard\\intbl a\\bin99 \\cell\\row\\pard z}", w);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(w.tables.size(), 1u);
    EXPECT_EQ(w.tableTexts[0], "");
}

TEST(RTFToDocParser, RefusedTableEndsTheConversion) {
    ObjectWriter w;
    w.failing.insert("insertTable");
    Result r = translate(std::string("{\\rtf1 ") + kRow + "\\pard z}", w);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kRtfWriterRefused);
}

// A table is content, so a bad escape in it ends the conversion. The style sheet with the same
// escape is just left out.
TEST(RTFToDocParser, TableWithABadControlWordFailsTheConversion) {
    ObjectWriter w;
    Result r = translate("{\\rtf1 \\trowd\\cellx1000\\pard\\intbl \\'zz\\cell\\row\\pard z}", w);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kRtfBadControlWord);
}

// Hands out its text in blocks of a fixed size, like a file in 64 KiB blocks.
class ChunkedInputStream : public InputStream {
public:
    ChunkedInputStream(std::string text, std::size_t blockSize)
        : text(std::move(text)), blockSize(blockSize) {}
    // The reading is meant to go through nextBlock() alone. Single characters are answered with
    // -1, which would look like an empty input if they were asked for.
    int get() override { return -1; }
    int unget(int) override { return -1; }
    // Answers the length of the block, or 0 with *length set to 0 at the end; *data is left alone
    // in that case. The pointer leads into text, so a block stays valid as long as this stream
    // lives and its text is unchanged. The last block may be shorter than the others.
    int nextBlock(const char** data, int* length) override {
        if (position >= text.size()) return *length = 0;
        std::size_t n = std::min(blockSize, text.size() - position);
        *data = text.data() + position;
        *length = static_cast<int>(n);
        position += n;
        return *length;
    }
    void rewind() override { position = 0; }

private:
    std::string text;
    std::size_t blockSize;
    std::size_t position = 0;
};

TEST(RTFToDocParser, TextGivenBackAcrossABlockIsNeverLost) {
    // The text after the cut (a "\pard" and many control words) is far longer
    // than one step back, and a block ends inside it (or the blocks are tiny).
    std::string tail = "\\pard";
    // The forty words and the "\pard" make 5 + 10 * 4 + 30 * 5 = 195 characters to be given back.
    for (int i = 0; i < 40; ++i) tail += "\\sb" + std::to_string(i);
    std::string rtf = std::string("{\\rtf1 ") + kRow + tail + " after\\par}";
    const std::size_t blockEnd = rtf.find("\\sb30");

    std::vector<std::string> whole;  // the calls with the text in one block
    // The whole text must come first, because its calls are the measure for the other sizes. The
    // second size ends a block just before "\sb30", in the middle of the text given back.
    for (std::size_t blockSize : {rtf.size(), blockEnd, std::size_t{1}, std::size_t{7}}) {
        ChunkedInputStream chunks(rtf, blockSize);
        InputStreamBuffer buffer(chunks);
        ObjectWriter w;
        RTFToDocParser parser(buffer, w);
        ASSERT_TRUE(parser.parse()) << parser.parseError();
        ASSERT_EQ(w.tables.size(), 1u);
        EXPECT_NE(std::find(w.calls.begin(), w.calls.end(), "writeBytes(\"after\")"),
                  w.calls.end())
            << w.joined();
        // The last of the forty words must arrive, and must not arrive twice.
        EXPECT_EQ(std::count(w.calls.begin(), w.calls.end(), "setSpaceBefore(39)"), 1);
        if (whole.empty()) whole = w.calls;
        EXPECT_EQ(w.calls, whole) << "block size " << blockSize;
    }
}

// --- footnotes, annotations, pictures ---

TEST(RTFToDocParser, FootnoteWithOwnMarkAndEndnoteFlag) {
    ObjectWriter w;
    Result r = translate(
        "{\\rtf1 a{\\super\\chftn}{\\footnote\\ftnalt\\pard{\\super\\chftn} Note\\par two}b}", w);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(w.notes.size(), 1u);
    // The note has its own "\chftn", so its first group is kept as it is. "\ftnalt" stays in the
    // RTF and is also what sets the endnote flag. In a note "\par" becomes a line end in the plain
    // text.
    EXPECT_EQ(w.notes[0], "{\\footnote \\ftnalt \\pard {\\super \\chftn } Note\\par two}");
    EXPECT_EQ(w.noteTexts[0], " Note\ntwo");
    EXPECT_TRUE(w.endnotes[0]);
}

// Three opening braces, those of the note, its mark and its text, mean that the first inner group
// holds a typed mark, which is replaced by "\chftn". With a fourth group it is no longer clear
// which one is the mark, so the note stays as it is. A mark with a character style keeps the style
// word and loses "\super". "\fcs1" contains "cs1" but is another word, so it must not be taken for
// a style.
TEST(RTFToDocParser, FootnoteMarkReplacement) {
    struct Case {
        const char* name;
        const char* rtf;
        const char* stored;
    };
    const Case cases[] = {
        {"ThreeGroupsGetAnAutomaticMark", "{\\footnote{\\super 1}{ Text}}",
         "{\\footnote {\\super \\chftn }{ Text}}"},
        {"CharacterStyleGroupKeepsItsStyleWord", "{\\footnote{\\cs17\\super 1}{ Text}}",
         "{\\footnote {\\cs17 \\chftn }{ Text}}"},
        {"BareCsInsideAnotherWordIsNoStyle", "{\\footnote\\fcs1{\\super 1}{ Text}}",
         "{\\footnote \\fcs1 {\\super \\chftn }{ Text}}"},
        {"FourGroupsStayUnchanged", "{\\footnote{\\super 1}{ Text}{ more}}",
         "{\\footnote {\\super 1}{ Text}{ more}}"},
    };
    for (const Case& c : cases) {
        ObjectWriter w;
        Result r = translate(std::string("{\\rtf1 ") + c.rtf + "}", w);
        ASSERT_TRUE(r.ok) << c.name << " " << r.error;
        ASSERT_EQ(w.notes.size(), 1u) << c.name;
        EXPECT_EQ(w.notes[0], c.stored) << c.name;
        EXPECT_FALSE(w.endnotes[0]) << c.name;
    }
}

TEST(RTFToDocParser, MacNoteTextIsConvertedOnce) {
    // Mac Roman 0x8E is e-acute, 0xE9 in Windows-1252: the raw byte and the
    // hex escape both reach the note's plain text as 0xE9.
    ObjectWriter w;
    // \emdash is 0x97 in Windows-1252.
    Result r = translate("{\\rtf1\\mac {\\footnote caf\\'8e caf\x8e\\emdash}}", w);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(w.notes.size(), 1u);
    EXPECT_EQ(w.noteTexts[0], "caf\xE9 caf\xE9\x97");
    // The hex escape stays an escape with the new value, and the raw byte stays a raw byte.
    // "\emdash" is kept as a word in the RTF and becomes a byte only in the plain text.
    EXPECT_EQ(w.notes[0], "{\\footnote caf\\'e9 caf\xE9\\emdash }");

    ObjectWriter annotated;
    r = translate("{\\rtf1\\mac {\\*\\annotation caf\\'8e caf\x8e}}", annotated);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(annotated.annotations.size(), 1u);
    EXPECT_EQ(annotated.annotationTexts[0], "caf\xE9 caf\xE9");
    EXPECT_EQ(annotated.annotations[0], "{\\*\\annotation caf\\'e9 caf\xE9}");
}

// Notes report their own code for a bad escape, where tables and annotations pass on
// kRtfBadControlWord.
TEST(RTFToDocParser, FootnoteWhoseCaptureFailsEndsTheConversion) {
    ObjectWriter w;
    Result r = translate("{\\rtf1 {\\footnote bad \\'zz}}", w);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kRtfCaptureFailed);
}

// The author handed over is the text of "\atnid", not the name in "\atnauthor". It stays in force,
// so the second annotation gets "JD" without an id of its own. The "\atnref" group is cut from the
// stored RTF, and without an id the author is an empty string.
TEST(RTFToDocParser, AnnotationLosesItsReferenceAndTakesTheLastAuthorId) {
    ObjectWriter w;
    Result r = translate(
        "{\\rtf1 a{\\*\\atnid JD}{\\*\\atnauthor Jane}\\chatn{\\*\\annotation{\\*\\atnref 1}"
        "\\pard Comment}b{\\*\\annotation{\\*\\atnref 2}Again}}",
        w);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(w.annotations.size(), 2u);
    EXPECT_EQ(w.authors[0], "JD");
    EXPECT_EQ(w.annotations[0], "{\\*\\annotation \\pard Comment}");
    EXPECT_EQ(w.annotationTexts[0], "Comment");
    EXPECT_EQ(w.authors[1], "JD");
    EXPECT_EQ(w.annotations[1], "{\\*\\annotation Again}");

    ObjectWriter anonymous;
    ASSERT_TRUE(translate("{\\rtf1 {\\*\\annotation Plain}}", anonymous).ok);
    ASSERT_EQ(anonymous.authors.size(), 1u);
    EXPECT_EQ(anonymous.authors[0], "");
    EXPECT_EQ(anonymous.annotations[0], "{\\*\\annotation Plain}");
}

TEST(RTFToDocParser, AnnotationFailures) {
    ObjectWriter bad;
    Result r = translate("{\\rtf1 {\\*\\annotation secret \\'zz more}visible}", bad);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kRtfBadControlWord);
    // The parse stops at the bad escape, so the text behind it must not appear in the log.
    for (const auto& c : bad.calls) EXPECT_EQ(c.find("more"), std::string::npos) << c;

    ObjectWriter refusing;
    refusing.failing.insert("insertAnnotation");
    r = translate("{\\rtf1 {\\*\\annotation text}}", refusing);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kRtfWriterRefused);
}

TEST(RTFToDocParser, PicturesAreNamedByBlipId) {
    const std::string pict = "{\\pict{\\*\\blipuid 0123abcd}\\pngblip 89504e47}";
    ObjectWriter w;
    Result r = translate("{\\rtf1 a" + pict + pict + "{\\pict\\wmetafile8 0100}b}", w);
    ASSERT_TRUE(r.ok) << r.error;
    // The picture without an id is named by the digest of its two bytes.
    EXPECT_EQ(w.pictureNames, (std::vector<std::string>{"0123abcd", "0123abcd",
                                                        "25daad3d9e60b45043a70c4ab7d3b1c6"}));
    // substr(6) drops the leading "{\pict"; the stored form differs from the source just by the
    // blank after that word.
    EXPECT_EQ(w.pictureData[0], "{\\pict " + pict.substr(6));
    EXPECT_EQ(body(w).back(), "writeBytes(\"b\")");

    ObjectWriter longName;
    // An id has no such length limit as a font name, where 300 characters are refused.
    std::string id(300, 'e');
    ASSERT_TRUE(translate("{\\rtf1 {\\pict{\\*\\blipuid " + id + "}00}}", longName).ok);
    ASSERT_EQ(longName.pictureNames.size(), 1u);
    EXPECT_EQ(longName.pictureNames[0], id);
}

TEST(RTFToDocParser, PicturesWithoutAnIdAreNamedByTheDigestOfTheirBytes) {
    // The digest of 89 50 4e 47 0d 0a: only the decoded bytes count, not the
    // words, inner groups, case or line breaks of the hex text around them.
    const std::string png = "8eece9cc616084e69299f7f1a53a6404";
    struct Case {
        const char* name;
        const char* pict;
        std::string expected;
    };
    // The binary case holds 0x89, "PNG", CR and LF, the same six bytes as the hex text. A last
    // digit without a partner is dropped. The digits in the properties group don't count. The
    // shape holds 89 50 in one picture and 4e 47 0d 0a in another, and they are digested together
    // in that order. An id between its braces must not be empty to be used.
    const Case cases[] = {
        {"NoId", "{\\pict\\pngblip\\picw10 89504e470d0a}", png},
        {"EmptyId", "{\\pict{\\*\\blipuid }\\pngblip 89504e470d0a}", png},
        {"IdWithoutDelimiter", "{\\pict{\\*\\blipuid}\\pngblip 89504e470d0a}", png},
        {"LineBreaksAndUpperCase", "{\\pict\\pngblip\r\n8950\r\n4E47\n0D0A\r\n}", png},
        {"PropertiesGroupLeftOut",
         "{\\pict{\\*\\picprop{\\sp{\\sn a}{\\sv 12}}}\\pngblip 8950 4e47 0d0a}", png},
        {"BinaryData", "{\\pict\\pngblip\\bin6 \x89PNG\r\n}", png},
        {"OddDigitLeftOver", "{\\pict 89504e470d0a7}", png},
        {"NoData", "{\\pict\\pngblip}", "d41d8cd98f00b204e9800998ecf8427e"},
        {"ShapeGivesThePicturesItHolds",
         "{\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv {\\pict\\pngblip 8950}}}"
         "{\\sp{\\sn fillBlip}{\\sv {\\pict 4e470d0a}}}}}",
         png},
        {"IdKept", "{\\pict{\\*\\blipuid 00ff}89504e470d0a}", "00ff"},
    };
    for (const Case& c : cases) {
        ObjectWriter w;
        // The picture is given twice, so the name has to depend on its data and not on its place.
        // The "b" checks that reading goes on right behind the closing brace.
        Result r = translate(std::string("{\\rtf1 a") + c.pict + c.pict + "b}", w);
        ASSERT_TRUE(r.ok) << c.name << " " << r.error;
        EXPECT_EQ(w.pictureNames, (std::vector<std::string>{c.expected, c.expected})) << c.name;
        EXPECT_EQ(body(w).back(), "writeBytes(\"b\")") << c.name;
    }
}

// Word writes a picture twice, "{\*\shppict{\pict png}}{\nonshppict{\pict
// wmf}}", and only the copy is kept; other writers give only the starred
// group, whose picture is then stored as any other.
TEST(RTFToDocParser, StarredPictureGroupsWithoutACopyAreStored) {
    const std::string png = "8eece9cc616084e69299f7f1a53a6404";
    const std::string wmf = "25daad3d9e60b45043a70c4ab7d3b1c6";
    struct Case {
        const char* name;
        std::string pictures;
        std::vector<std::string> names;
    };
    // Whether a starred picture is stored depends on what follows it: a "\nonshppict" group, even
    // after a line break, replaces it, while another starred group does not. The six binary bytes
    // include a closing and an opening brace, which must be passed over by count. Taken as groups
    // they would end the picture early and hide the copy behind it.
    const Case cases[] = {
        {"CopyKeptInstead",
         "{\\*\\shppict{\\pict{\\*\\blipuid 00ff}\\pngblip 89504e470d0a}}\r\n"
         "{\\nonshppict{\\pict\\wmetafile8 0100}}",
         {wmf}},
        {"ById", "{\\*\\shppict{\\pict{\\*\\blipuid 00ff}\\pngblip 89504e470d0a}}", {"00ff"}},
        {"ByDigest", "{\\*\\shppict {\\pict\\pngblip\\picw10\r\n89504e470d0a}}", {png}},
        {"FollowedByAnother",
         "{\\*\\shppict{\\pict\\pngblip 89504e470d0a}}{\\*\\shppict{\\pict{\\*\\blipuid 01}00}}",
         {png, "01"}},
        {"BinaryDataWithBraces", "{\\*\\shppict{\\pict\\pngblip\\bin6 \x89P}{\r\n}}",
         {"636e934a4d2963688350f18df3eceff3"}},
        {"BinaryDataBeforeTheCopy",
         "{\\*\\shppict{\\pict\\pngblip\\bin6 \x89P}{\r\n}}{\\nonshppict{\\pict\\wmetafile8 0100}}",
         {wmf}},
    };
    for (const Case& c : cases) {
        ObjectWriter w;
        Result r = translate("{\\rtf1 a" + c.pictures + "b}", w);
        ASSERT_TRUE(r.ok) << c.name << " " << r.error;
        EXPECT_EQ(w.pictureNames, c.names) << c.name;
        // Neither hex digits nor binary bytes may end up as text, whether the picture is stored or
        // passed over.
        EXPECT_EQ(writtenText(w), "ab") << c.name;
    }
    {
        ObjectWriter w;
        ASSERT_TRUE(translate("{\\rtf1 a{\\*\\shppict{\\pict{\\*\\blipuid 01}\\pngblip 00}}", w).ok);
        EXPECT_EQ(w.pictureNames, (std::vector<std::string>{"01"}));
        // The picture is stored without the "\shppict" group around it, in the same form as one
        // that stands alone.
        EXPECT_EQ(w.pictureData, (std::vector<std::string>{"{\\pict {\\*\\blipuid 01}\\pngblip 00}"}));
    }
    // In a table the group stays in the table's RTF.
    ObjectWriter table;
    ASSERT_TRUE(
        translate("{\\rtf1 \\trowd\\pard\\intbl {\\*\\shppict{\\pict 00}}x\\cell\\row\\pard b}", table).ok);
    // The table takes the picture along in its own RTF, so no insertPicture() call is made for it,
    // and the plain text has just the cell's "x".
    EXPECT_TRUE(table.pictureNames.empty());
    ASSERT_EQ(table.tables.size(), 1u);
    EXPECT_NE(table.tables[0].find("{\\*\\shppict {\\pict 00}}"), std::string::npos) << table.tables[0];
    EXPECT_EQ(table.tableTexts, (std::vector<std::string>{"x\t\n"}));
}

TEST(RTFToDocParser, PictureWithAZeroByteEndsTheConversion) {
    ObjectWriter w;
    std::string rtf = "{\\rtf1 {\\pict{\\*\\blipuid 01}";
    // Added on its own because a zero inside the literal would end the string there. The byte
    // stands in the middle of the picture, and the capture fails on it with the same code as a bad
    // note.
    rtf.push_back('\0');
    rtf += "00}}";
    StringInputStream in(rtf);
    InputStreamBuffer buffer(in);
    RTFToDocParser parser(buffer, w);
    EXPECT_FALSE(parser.parse());
    EXPECT_EQ(parser.parseError(), kRtfCaptureFailed);
}

}  // namespace
}  // namespace vel
