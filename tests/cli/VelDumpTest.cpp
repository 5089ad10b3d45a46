#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "DocBytes.h"
#include "TempDir.h"
#include "cli/DocDump.h"

namespace vel {
namespace {

using namespace test::docbytes;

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

// Listings checked in under tests/data/veldump/; tests/data/veldump/regenerate.sh remakes them.
TEST(VelDump, ListsRealPalmDocFileAsCheckedIn) {
    DumpResult r = dump(std::string(VEL_CORPUS_DIR) + "/palmdoc/phppdb_bookmark_test.pdb", false);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, test::readFile(VEL_SOURCE_DIR "/tests/data/veldump/phppdb_bookmark_test.txt"));
}

TEST(VelDump, ListsSampleDocumentAsCheckedIn) {
    test::TempDir dir;
    std::string doc = dir.file("sample.pdb");
    std::string command = std::string(VELCONV_PATH) + " " + VEL_SOURCE_DIR "/examples/sample.rtf " + doc +
                          " Sample > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    DumpResult r = dump(doc, false);
    EXPECT_EQ(r.status, 0);
    std::string expected = test::readFile(VEL_SOURCE_DIR "/tests/data/veldump/sample.txt");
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

}  // namespace
}  // namespace vel
