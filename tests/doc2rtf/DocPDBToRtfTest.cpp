/*
 * Builds document databases in memory, converts them with toRtfStream and compares the RTF
 * written. Plain texts and their bookmarks go in through fill, and toRtf returns the result. Rich
 * documents are put in byte by byte and then given the type and creator that send them to the
 * translator. A RefusingStream in place of the string output provokes failures, and one test reads
 * its databases from file bytes and sends the RTF back through the RTF reader.
 */
#include "doc2rtf/DocPDBToRtf.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/DocInputStream.h"
#include "doc/DocOutputStream.h"
#include "DocBytes.h"
#include "doc/DocPDB.h"
#include "rtfread/RTFToTextParser.h"
#include "streams/InputStreamBuffer.h"
#include "streams/StringInputStream.h"
#include "streams/StringOutputStream.h"

namespace vel {
namespace {

// The position is a byte offset into the text. The name is borrowed, so its string must outlive
// the call of fill.
struct Mark {
    unsigned position;
    const char* name;
};

// A plain PalmDOC database holding text, with bookmarks added as the text
// reaches their positions (in the order given).
void fill(DocPDB& db, DocOutputStream& out, const std::string& text, const std::vector<Mark>& marks) {
    size_t next = 0;
    // The loop goes one past the last byte so that a mark at text.size() is added after the whole
    // text.
    for (unsigned i = 0; i <= text.size(); ++i) {
        // Marks must be sorted by position: one that lies behind the current offset is never
        // matched and blocks those after it. The inner loop lets several marks share a position.
        while (next < marks.size() && marks[next].position == i) {
            ASSERT_TRUE(db.addBookmark(marks[next++].name));
        }
        if (i < text.size()) {
            // Without the cast a byte such as 0xE9 would be passed as a negative number where char
            // is signed. A failed ASSERT leaves only this function, and the calling test goes on.
            ASSERT_NE(out.put(static_cast<unsigned char>(text[i])), -1);
        }
    }
}

// A wrong result is recorded without ending the test, and the text written so far is returned
// either way.
std::string toRtf(DocPDB& db, bool expectOk = true) {
    StringOutputStream out;
    EXPECT_EQ(toRtfStream(db, out, nullptr, 0, 1252), expectOk);
    return out.text();
}

const std::string kPlainPrologue =
    "{\\rtf1\\ansi \\ansicpg1252 \n{\\fonttbl {\\f0\\froman\\fcharset0\\fprq0 Times New Roman;}}\n";

// Start and end stand together, so the bookmark covers no text. The name is inserted as it is; a
// test that needs escapes passes them already spelled.
std::string bookmark(const std::string& name) {
    return "{\\*\\bkmkstart " + name + "}{\\*\\bkmkend " + name + "}";
}

// Refuses every write that holds `refused`; the writes after it succeed, so a
// refusal that is not passed up would leave a document without that part.
class RefusingStream : public StringOutputStream {
public:
    explicit RefusingStream(std::string refused) : refused(std::move(refused)) {}
    int writeBytes(const char* buffer, unsigned n) override {
        // Each write is searched by itself, so a part that the converter spreads over two writes
        // is not refused.
        if (std::string_view(buffer, n).find(refused) != std::string_view::npos) return -1;
        return StringOutputStream::writeBytes(buffer, n);
    }
    std::string refused;
};

TEST(PlainToRtf, ParagraphEndsAndBookmarksAtTheirPositions) {
    DocPDB db("plain");
    DocOutputStream out(db);
    // At 0, twice at the line feed (only the first is written), at the end (not written).
    fill(db, out, "ab\ncd\xe9{", {{0, "start"}, {2, "x"}, {2, "y"}, {7, "end"}});
    // The byte 0xE9 is spelled as a hex escape and the brace gets a backslash. The line feed
    // becomes \par, a blank and a line feed.
    EXPECT_EQ(toRtf(db), kPlainPrologue + bookmark("start") + "ab" + bookmark("x") +
                             "\\par \ncd\\'e9\\{ }\n");
}

// Long text, cut into records, with line feeds and escapes anywhere in
// lines of every length: each line feed ends a paragraph.
TEST(PlainToRtf, LongTextIsEscapedAcrossLinesAndRecords) {
    const std::string pieces[] = {"word ", "{", "}", "\t", "\xe9", "\n", "\\", "\x93", "longer words here "};
    // Both arrays share their index: spelled[k] is the RTF for pieces[k].
    const std::string spelled[] = {"word ", "\\{", "\\}", "\\tab ", "\\'e9", "\\par \n", "\\\\", "\\ldblquote ",
                                   "longer words here "};
    std::string text;
    std::string expected;
    for (std::size_t i = 0; text.size() < 10000; ++i) {
        const std::size_t k = (i * 7 + i / 5) % std::size(pieces);
        text += pieces[k];
        expected += spelled[k];
    }
    DocPDB db("plain");
    DocOutputStream out(db);
    fill(db, out, text, {});
    // Guards the premise: with more than two records the text does cross record ends.
    ASSERT_GT(db.textRecordCount(), 2u);
    EXPECT_EQ(toRtf(db), kPlainPrologue + expected + " }\n");
}

// In a double-byte font a paragraph end also ends a character begun by a
// lead byte: the line feed after it is no trail byte.
TEST(PlainToRtf, LineFeedAfterALeadByteEndsTheParagraph) {
    DocPDB db("plain");
    DocOutputStream out(db);
    // The literal is split before B because \x82B would be read as one hex escape. The 0x82 before
    // B takes it as trail byte, so B comes out as \'42, while the A after the line feed stays
    // plain.
    fill(db, out, "\x82\nA\x82" "B", {});
    StringOutputStream rtf;
    ASSERT_TRUE(toRtfStream(db, rtf, nullptr, 128, 932));
    EXPECT_NE(rtf.text().find("\\'82\\par \nA\\'82\\'42 }"), std::string::npos) << rtf.text();
}

TEST(PlainToRtf, BookmarkNamesCannotChangeTheStructure) {
    DocPDB db("plain");
    DocOutputStream out(db);
    fill(db, out, "a", {{0, "x}{y\\"}});
    // Braces and backslash in a name become hex escapes, not the backslash forms used in the text.
    EXPECT_EQ(toRtf(db), kPlainPrologue + bookmark("x\\'7d\\'7by\\'5c") + "a }\n");
}

TEST(PlainToRtf, RtfTextPassesThroughUnchanged) {
    const std::string text = "{\\rtf1\\ansi caf\xe9\n{\\b x}}";
    DocPDB db("rtf");
    DocOutputStream out(db);
    fill(db, out, text, {{5, "m"}});
    // The bookmark is the only addition. Offset 5 lies between \rtf and its 1, and it is put
    // exactly there, with no regard to the control word.
    EXPECT_EQ(toRtf(db), "{\\rtf" + bookmark("m") + text.substr(5));
}

// The text of rtf as the RTF reader sees it; fails the test when it is refused.
std::string readBack(const std::string& rtf) {
    StringInputStream source(rtf.c_str());
    InputStreamBuffer buffer(source);
    StringOutputStream text;
    RTFToTextParser parser(buffer, text);
    EXPECT_TRUE(parser.parse()) << rtf;
    return text.text();
}

TEST(PlainToRtf, DocumentWithoutTextGivesTheEmptyRtfDocument) {
    using namespace test::docbytes;
    // Three databases without text: no text record, one empty record and two empty records.
    const std::vector<std::vector<Bytes>> kTexts = {{}, {""}, {"", ""}};
    for (const auto& texts : kTexts) {
        SCOPED_TRACE(texts.size());
        std::vector<Record> records{{0, header(1, texts)}};
        for (const auto& t : texts) records.push_back({0, t});
        const Bytes bytes = pdb(records, "TEXt", "REAd");
        StringInputStream file(bytes);
        DocPDB db("");
        ASSERT_TRUE(db.read(file));
        // The empty records must survive the reading, or the conversion would never meet them.
        ASSERT_EQ(db.textRecordCount(), texts.size());
        const std::string rtf = toRtf(db);
        EXPECT_EQ(rtf, kPlainPrologue + " }\n");
        EXPECT_EQ(readBack(rtf), " ");  // the blank of the closing " }"
    }
}

TEST(PlainToRtf, ManyBookmarksAreFoundInOnePass) {
    DocPDB db("marks");
    DocOutputStream out(db);
    std::string text(30000, 'w');
    std::vector<std::string> names;
    std::vector<Mark> marks;
    // The names are complete before the next loop takes their c_str pointers. Growing the vector
    // moves the strings, and a short one may keep its characters inside itself, so earlier
    // pointers would dangle.
    for (unsigned i = 0; i < 30000; ++i) names.push_back("m" + std::to_string(i));
    for (unsigned i = 0; i < 30000; ++i) marks.push_back({i, names[i].c_str()});
    fill(db, out, text, marks);
    std::string rtf = toRtf(db);
    EXPECT_NE(rtf.find(bookmark("m29999") + "w }\n"), std::string::npos);
    // The sum is the prologue, 30000 letters, three bytes for the closing blank, brace and line
    // feed, and the bookmarks. A lost or doubled bookmark would change it.
    EXPECT_EQ(rtf.size(), kPlainPrologue.size() + 30000 + 3 + [&] {
        size_t n = 0;
        for (const auto& name : names) n += bookmark(name).size();
        return n;
    }());
}

// A rich document: type and creator of the format, body starting with 0x02.
TEST(ToRtfStream, RichDocumentGoesThroughTheTranslator) {
    DocPDB db("rich");
    DocOutputStream out(db);
    // The lengths are passed because the literals hold NUL bytes. The body is 0x02, a paragraph
    // with twelve format bytes, and a run of two characters.
    std::string body = std::string("\x02\x05", 2) + std::string(12, '\0') +
                       std::string("\x01\x00\x02\x00\x18\x00\x00Hi", 9);
    for (char c : body) ASSERT_NE(out.put(static_cast<unsigned char>(c)), -1);
    db.setType(kVelmoraType);
    db.setCreator(kVelmoraCreator);
    ASSERT_TRUE(db.isRich());
    std::string rtf = toRtf(db);
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi \\ansicpg1252 \\ftnbj\\fet2", 0), 0u) << rtf;
    // The translator ends with a blank and a brace; the plain conversion adds a line feed.
    EXPECT_EQ(rtf.substr(rtf.size() - 4), "Hi }");
}


TEST(PlainToRtf, RefusedPrologueFailsTheConversion) {
    for (const char* part : {"{\\rtf1", "\\ansicpg", "{\\fonttbl", "Times New Roman"}) {
        DocPDB db("plain");
        DocOutputStream out(db);
        fill(db, out, "text", {});
        RefusingStream rtf(part);
        EXPECT_FALSE(toRtfStream(db, rtf, nullptr, 0, 1252)) << part;
    }
}

TEST(ToRtfStream, RefusedPartFailsTheConversion) {
    // A style sheet side block, a font table, one paragraph, one run.
    const std::string sheet = "{\\stylesheet S}";
    // The sheet's size, 15, is the low byte of a four-byte length whose upper three bytes are
    // zero, so a sheet must stay below 256 bytes.
    std::string body = std::string("\x02\x06\x00\x00\x00\x00", 6) + static_cast<char>(sheet.size()) +
                       sheet + std::string("\x80\x00\x05\x00\x10" "Ab\0", 8) + "\x05" +
                       std::string(12, '\0') + std::string("\x01\x00\x02\x00\x18\x00\x00Hi", 9);
    auto document = [&](DocPDB& db) {
        DocOutputStream out(db);
        for (char c : body) ASSERT_NE(out.put(static_cast<unsigned char>(c)), -1);
        db.setType(kVelmoraType);
        db.setCreator(kVelmoraCreator);
    };
    {
        DocPDB db("rich");
        document(db);
        std::string rtf = toRtf(db);
        // Each part must first be seen in an accepted document; a part that is never written could
        // not be refused below.
        for (const char* part : {"{\\stylesheet S}", "{\\fonttbl", "{\\colortbl", "Hi"}) {
            ASSERT_NE(rtf.find(part), std::string::npos) << part << " in " << rtf;
        }
    }
    for (const char* part : {"{\\stylesheet S}", "{\\fonttbl", "{\\colortbl", "\\ftnbj"}) {
        DocPDB db("rich");
        document(db);
        RefusingStream out(part);
        EXPECT_FALSE(toRtfStream(db, out, nullptr, 0, 1252)) << part;
    }
}

TEST(ToRtfStream, CompanionPicturesReachTheDocument) {
    DocPDB companion("companion");
    {
        DocOutputStream out(companion);
        std::string block = std::string("\x06\x02\x00\x00\x00\x0C", 6) + std::string("pic\0{\\pict Z}", 13);
        // Overwrites the low length byte: "pic", its NUL and the nine bytes of the picture group
        // make 13.
        block[5] = 13;
        for (char c : block) ASSERT_NE(out.put(static_cast<unsigned char>(c)), -1);
    }
    DocPDB db("rich");
    DocOutputStream out(db);
    // The last format byte, 0x80, makes this run a picture, and its text is the name to look up in
    // the companion.
    std::string body = std::string("\x02\x05", 2) + std::string(12, '\0') +
                       std::string("\x01\x00\x03\x00\x00\x00\x80pic", 10);
    for (char c : body) ASSERT_NE(out.put(static_cast<unsigned char>(c)), -1);
    db.setType(kVelmoraType);
    db.setCreator(kVelmoraCreator);

    DocInputStream companionStream(companion);
    StringOutputStream rtf;
    ASSERT_TRUE(toRtfStream(db, rtf, &companionStream, 0, 1252));
    EXPECT_NE(rtf.text().find("{\\pict Z} }"), std::string::npos) << rtf.text();
}

}  // namespace
}  // namespace vel
