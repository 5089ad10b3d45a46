#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "DocBytes.h"
#include "TempDir.h"
#include "cli/DocDump.h"

namespace vel {
namespace {

using namespace test::docbytes;
using namespace std::string_literals;

struct DumpResult {
    int status;
    std::string text;
};

DumpResult dump(const std::string& path, bool check) {
    std::FILE* out = std::tmpfile();
    int status = dumpDocument(path.c_str(), check, out);
    std::string text;
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(out);
    return {status, text};
}

// Dates of documents made now differ from run to run; the listing shows them masked.
std::string maskDates(const std::string& listing) {
    std::istringstream in(listing);
    std::string line, masked;
    while (std::getline(in, line)) {
        if (line.rfind("  created ", 0) == 0) line = "  created (date)";
        if (line.rfind("  modified ", 0) == 0) line = "  modified (date)";
        masked += line + "\n";
    }
    return masked;
}

// Each expected line must appear in the listing, in this order (other lines
// may come between).
testing::AssertionResult hasLinesInOrder(const std::string& listing, const std::vector<std::string>& expected) {
    std::istringstream in(listing);
    std::string line;
    std::size_t next = 0;
    while (next < expected.size() && std::getline(in, line)) {
        if (line == expected[next]) ++next;
    }
    if (next == expected.size()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "missing, or out of order: \"" << expected[next] << "\" in\n" << listing;
}

// A PalmDOC file of another program. The bytes say: name "Bookmark Test", type
// TEXt, creator REAd, both dates 0x80000000 (2^31 s after 1904-01-01), four
// records at 0x70, 0x80, 0x548 and 0x55C in a file of 1392 bytes; the header
// record holds version 1, text length 0x4C8, one record of at most 0x1000
// bytes; the two bookmark records hold a 16-byte name and positions 0x101 and
// 0x202.
TEST(VelDump, ListsRealPalmDocFileAsItsBytesSay) {
    DumpResult r = dump(std::string(VEL_CORPUS_DIR) + "/palmdoc/phppdb_bookmark_test.pdb", false);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(hasLinesInOrder(r.text, {
        "database \"Bookmark Test\": type TEXt, creator REAd",
        "  created 2147483648 (1972-01-19 03:14:08 UTC)",
        "  modified 2147483648 (1972-01-19 03:14:08 UTC)",
        "  backed up 0 (never)",
        "records: 4 (1 header, 1 text, 2 bookmarks)",
        "      0      112      16         0      0x00             -  header",
        "      1      128    1224         0      0x00          1224  text (body)",
        "      2     1352      20         0      0x00             -  bookmark",
        "      3     1372      20         0      0x00             -  bookmark",
        "header record: version 1 (uncompressed), text length 1224, 1 text records, record size 4096, position 0",
        "bookmarks: 2",
        "  \"Just Stored\" at 257",
        "  \"Both - Stored\" at 514",
        "plain text: \"Top of Document\\nTop of Document\\nTop of Document\\n\"...",
    }));
}

// The bundled example converted by the real program, titled "Sample".
bool convertSample(const std::string& doc) {
    std::string command = std::string(VELCONV_PATH) + " " + VEL_SOURCE_DIR "/examples/sample.rtf " + doc +
                          " Sample > /dev/null";
    return std::system(command.c_str()) == 0;
}

// The document made from examples/sample.rtf. Its bytes say: type Vrch, creator
// Velm, nine records; the header record (at 0x98) holds version 6, text length
// 0x4D4 in eight records and the sizes 0x0A 0x39 0x4E 0x9F 0x41 0xB1 0x10 0x2A2.
// The companion holds three records, the header record with text length 0x12E.
// The rich-text lines follow from the RTF: its fonts and colours (the empty
// first colour dropped), page size and margins in units of 144 twips, the
// centred title, the bold word, the bookmark, the footnote, the annotation of
// author VC, the table, the picture with its blipuid, and \sb240 as 12 pt.
TEST(VelDump, ListsSampleDocumentAsItsSourceSays) {
    test::TempDir dir;
    std::string doc = dir.file("sample.pdb");
    ASSERT_TRUE(convertSample(doc));
    DumpResult r = dump(doc, false);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(hasLinesInOrder(r.text, {
        "database \"Sample\": type Vrch, creator Velm",
        "records: 9 (1 header, 8 text, 0 bookmarks)",
        "      0      152      32         0      0x00             -  header",
        "      8      685     474         0      0x00           674  text (body)",
        "header record: version 6 (compressed, rich), text length 1236, 8 text records, record size 4096, position 0",
        "  sizes: 10 57 78 159 65 177 16 674",
        "rich stream:",
        "    font 0: \"Times New Roman\", charset 0, family roman, pitch 0",
        "    font 1: \"Arial\", charset 0, family swiss, pitch 0",
        "    colour 0: palette 0xd8, rgb 0 0 0",
        "    colour 1: palette 0xd9, rgb 200 30 30",
        "    colour 2: palette 0xda, rgb 20 90 200",
        "  [settings] side block 7, page setup (10 bytes): paper 85x110, margins left 10 right 10 top 10 bottom 10, "
        "gutter 0 (x144 twips), first page 1, flags 0x00",
        "  [body] paragraph: centred, space before 0 pt, after 0 pt, indent left 0, first 0, right 0 (x36 twips), "
        "style 0, line spacing auto, outline 0",
        "  [body] run (17 bytes): font 1, size 36 half-points, colour 0, highlight 0, bold: \"A sample document\"",
        "  [body] run (4 bytes): font 0, size 24 half-points, colour 0, highlight 0, bold: \"bold\"",
        "  [body] run (3 bytes): font 0, size 24 half-points, colour 1, highlight 0: \"red\"",
        "  [body] bookmark run: \"intro\"",
        "  [body] footnote run: source 0: \" The footnote's text.\"",
        "  [body] annotation run: source 0, author \"VC\": \"A reviewer's remark.\"",
        "  [body] table run: source 0: \"Cell one\\tCell two\\t\\nCell three\\tCell four\\t\\n\"",
        "  [body] picture run: index 0, name \"5eb63bbbe01eeed093cb22bb8f5acdc3\"",
        "  [body] paragraph: left, space before 12 pt, after 0 pt, indent left 0, first 0, right 0 (x36 twips), "
        "style 0, line spacing auto, outline 0",
        "companion database \"Sample\": type Vrch, creator Velm",
        "records: 3 (1 header, 2 text, 0 bookmarks)",
        "header record: version 6 (compressed, rich), text length 302, 2 text records, record size 4096, position 0",
        "  [side] side block 2, picture (296 bytes): name \"5eb63bbbe01eeed093cb22bb8f5acdc3\"",
    }));
    EXPECT_EQ(dump(doc, true).status, 0);
}

// Snapshots of the whole listings, taken from veldump itself
// (tests/data/veldump/regenerate.sh): they catch any change of the listing.
TEST(VelDump, ListsRealPalmDocFileAsCheckedIn) {
    DumpResult r = dump(std::string(VEL_CORPUS_DIR) + "/palmdoc/phppdb_bookmark_test.pdb", false);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, test::readFile(VEL_SOURCE_DIR "/tests/data/veldump/phppdb_bookmark_test.snapshot.txt"));
}

TEST(VelDump, ListsSampleDocumentAsCheckedIn) {
    test::TempDir dir;
    std::string doc = dir.file("sample.pdb");
    ASSERT_TRUE(convertSample(doc));
    DumpResult r = dump(doc, false);
    EXPECT_EQ(r.status, 0);
    std::string expected = test::readFile(VEL_SOURCE_DIR "/tests/data/veldump/sample.snapshot.txt");
    // The companion's path is the temporary folder's.
    std::string got = maskDates(r.text);
    std::size_t at = got.find(dir.path().string());
    if (at != std::string::npos) got.replace(at, dir.path().string().size(), "DIR");
    EXPECT_EQ(got, expected);
    EXPECT_EQ(dump(doc, true).status, 0);
}

TEST(VelDump, CheckReportsProblemsOnePerLine) {
    Bytes body = prologue(1, 2) + paragraph() + runOf("Some text.") + specialRun(0x84, 0, Bytes("note\0", 5)) +
                 sideBlock(3, "{\\footnote note}");
    struct Case {
        const char* name;
        Bytes document;
        const char* expected;  // a line the check must print
    };
    Bytes goodDoc = richDocument({body});

    Bytes badSizes = goodDoc;
    // The sizes table entry of text record 1 sits at header offset 16, after the record list.
    std::size_t headerStart = 80 + 8 * 2;
    badSizes[headerStart + 16] = '\x0F';

    Bytes badIndex = richDocument({prologue() + paragraph() + specialRun(0x84, 2, Bytes("n\0", 2)) +
                                   sideBlock(3, "{\\footnote n}")});
    Bytes truncated = goodDoc.substr(0, goodDoc.size() - 7);

    const Case cases[] = {
        {"sizes table", badSizes, "sizes table says 3922 bytes for text record 1, it holds 82"},
        {"special run index", badIndex, "special run points at footnote source 2, there are 1"},
        {"truncated record", truncated, "rich stream: parse failed"},
    };
    test::TempDir dir;
    EXPECT_EQ(dump(test::TempDir().file("missing.pdb"), true).status, 2);
    test::writeFile(dir.file("good.pdb"), goodDoc);
    DumpResult good = dump(dir.file("good.pdb"), true);
    EXPECT_EQ(good.status, 0) << good.text;
    EXPECT_EQ(good.text, "");
    for (const Case& c : cases) {
        test::writeFile(dir.file("doc.pdb"), c.document);
        DumpResult r = dump(dir.file("doc.pdb"), true);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.text.find(c.expected), std::string::npos) << c.name << ":\n" << r.text;
    }
}

// veldump itself, run by the shell: its status, standard output and error.
struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// Standard output goes to a file of the folder, or to outPath when given.
ProgramRun runVeldump(const test::TempDir& dir, const std::string& arguments, const char* outPath = nullptr) {
    std::string out = outPath != nullptr ? outPath : dir.file("veldump.out");
    std::string err = dir.file("veldump.err");
    std::string line = "'" VELDUMP_PATH "' " + arguments + " > '" + out + "' 2> '" + err + "'";
    int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, outPath != nullptr ? "" : test::readFile(out),
            test::readFile(err)};
}

bool convert(const std::string& rtf, const std::string& doc) {
    std::string command = std::string(VELCONV_PATH) + " '" + rtf + "' '" + doc + "' Text > /dev/null";
    return std::system(command.c_str()) == 0;
}

// The fixture holds a centred bold title, bold text, two footnotes, an
// annotation of author RV, a table, a picture and a Windows-1252 "e acute";
// the last "\par" leaves an empty paragraph, shown as an empty line.
TEST(VelDump, TextShowsDocumentAsTheHandheldDoes) {
    test::TempDir dir;
    ASSERT_TRUE(convert(VEL_SOURCE_DIR "/tests/data/veldump/text.rtf", dir.file("text.pdb")));
    ProgramRun r = runVeldump(dir, "--text '" + dir.file("text.pdb") + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "Title\n"
              "Plain and bold words[1].\n"
              "An annotated word[a1] here and a second note[2].\n"
              "A1\tB1\t\nA2\tB2\t\n"
              "Picture: [picture 0123456789abcdef0123456789abcdef] after.\n"
              "Caf\xe9 last.\n"
              "\n"
              "\n"
              "[1] First note.\n"
              "[2] Second note.\n"
              "[a1] RV: A remark.\n");
}

TEST(VelDump, TextOfSampleHoldsItsWords) {
    test::TempDir dir;
    std::string doc = dir.file("sample.pdb");
    ASSERT_TRUE(convertSample(doc));
    ProgramRun r = runVeldump(dir, "--text '" + doc + "'");
    EXPECT_EQ(r.status, 0);
    for (const char* words : {"A sample document\n", "This paragraph has bold, italic and underlined words",
                              "A footnote follows this sentence.[1]\n", "Here is an annotation[a1] on this word.\n",
                              "\nCell one\tCell two\t\nCell three\tCell four\t\n",
                              "A tiny picture: [picture 5eb63bbbe01eeed093cb22bb8f5acdc3]\n",
                              "The last paragraph, with bold italic text.\n", "\n[1] The footnote's text.\n",
                              "\n[a1] VC: A reviewer's remark.\n"}) {
        EXPECT_NE(r.out.find(words), std::string::npos) << words << " in\n" << r.out;
    }
}

// Forms the translator does not make: an annotation without author ("*") or
// without text, a note of two lines, a bookmark and a kind unknown here
// (neither shown), a zero byte in ordinary text (written as stored), and
// a run whose text goes on in the next record.
TEST(VelDump, TextShowsEveryRunFormAsStored) {
    Bytes body = prologue(2, 7) + paragraph() + runOf(Bytes("a\0b", 3)) + specialRun(0x81, 0, Bytes("mark\0", 5)) +
                 specialRun(0x82, 0xFFFF, Bytes("no author\0*\0", 12)) + specialRun(0x82, 0xFFFF, "") +
                 specialRun(0x9F, 0, "ignored") + paragraph() + runOf("split here");
    // The record ends inside the run's text.
    Bytes second = body.substr(body.size() - 4) + specialRun(0x84, 0, Bytes("line one\nline two\n\0", 19));
    body.resize(body.size() - 4);
    test::TempDir dir;
    test::writeFile(dir.file("doc.pdb"), richDocument({body, second}));
    ProgramRun r = runVeldump(dir, "--text '" + dir.file("doc.pdb") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "a\0b[a1][a2]\nsplit here[1]\n\n[1] line one\nline two\n[a1] no author\n[a2] \n"s);
}

// Bad files answer the statuses and messages of the listing, on standard
// error; what the stream held before a fault is printed.
TEST(VelDump, TextOfBadFilesGivesTheUsualStatus) {
    test::TempDir dir;
    Bytes good = richDocument({prologue() + paragraph() + runOf("Some text.") + paragraph() + runOf("More.")});
    test::writeFile(dir.file("truncated.pdb"), good.substr(0, good.size() - 3));
    test::writeFile(dir.file("garbage.pdb"), "not a database at all");
    Bytes longRun = prologue() + paragraph() + runOf("Fine.") + paragraph() + Bytes("\x01\xFF\xFF\x00\x18\x00\x00", 7);
    test::writeFile(dir.file("long.pdb"), richDocument({longRun}));
    test::writeFile(dir.file("good.pdb"), good);
    struct Case {
        const char* file;
        const char* outPath;  // where standard output goes, when not to a file of the folder
        int status;
        const char* out;
        const char* err;  // after the file's path
    };
    const Case cases[] = {
        {"missing.pdb", nullptr, 2, "", ": cannot open the file\n"},
        {"garbage.pdb", nullptr, 3, "", ": not a readable document database\n"},
        {"truncated.pdb", nullptr, 1, "Some text.\nMo", ": rich stream: parse failed (code 22)\n"},
        {"long.pdb", nullptr, 1, "Fine.\n", ": rich stream: parse failed (code 22)\n"},
        {"good.pdb", "/dev/full", 2, "", ": cannot write the text\n"},
    };
    for (const Case& c : cases) {
        std::string path = dir.file(c.file);
        ProgramRun r = runVeldump(dir, "--text '" + path + "'", c.outPath);
        EXPECT_EQ(r.status, c.status) << c.file;
        EXPECT_EQ(r.out, c.out) << c.file;
        EXPECT_EQ(r.err, path + c.err) << c.file;
    }
    EXPECT_EQ(runVeldump(dir, "--text").status, 2);
    EXPECT_EQ(runVeldump(dir, "--text a.pdb b.pdb").status, 2);
}

TEST(VelDump, TextOfPlainPalmDocFileIsItsText) {
    test::TempDir dir;
    ProgramRun r = runVeldump(dir, "--text '" VEL_CORPUS_DIR "/palmdoc/phppdb_bookmark_test.pdb'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.size(), 1224u);
    EXPECT_EQ(r.out.rfind("Top of Document\nTop of Document\n", 0), 0u);
}

TEST(VelDump, HelpListsText) {
    test::TempDir dir;
    ProgramRun r = runVeldump(dir, "--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--text <document.pdb>"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vel
