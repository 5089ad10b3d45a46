/*
 * Builds small document databases byte by byte in a temporary directory, converts them to RTF and
 * checks the exit code together with the RTF that lands on disk. The string helpers produce the
 * runs and blocks of a document body, and writeDocument compresses such a body into a database
 * file. Most tests then call convertDocToRtf directly, while the last one starts the built program
 * to check that its process status follows the same codes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "TempDir.h"
#include "cli/DocConverter.h"
#include "cli/ExitCode.h"
#include "cli/ExitCodePrinting.h"
#include "doc/DocOutputStream.h"
#include "doc/DocPDB.h"
#include "streams/FileOutputStream.h"

namespace vel {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// --- crafted documents ---
std::string u32(unsigned v) {
    // Most significant byte first: 258 gives 00 00 01 02.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
const std::string kParagraph = std::string("\x05", 1) + std::string(12, '\0');
std::string pictureRun(const std::string& name) {
    // The explicit lengths keep the zero bytes, which would otherwise end the literals. The name's
    // length goes into a single byte, so a name can have at most 255 characters; "p1" gives 01 00
    // 02 00 00 00 80 and then the name.
    return std::string("\x01\x00", 2) + static_cast<char>(name.size()) + std::string("\x00\x00\x00\x80", 4) +
           name;
}
std::string pictureBlock(const std::string& name, const std::string& data) {
    // A zero byte separates name and data, and the size written ahead counts all three parts: "p"
    // with "x" gives size 3.
    std::string payload = name + std::string(1, '\0') + data;
    return "\x06\x02" + u32(static_cast<unsigned>(payload.size())) + payload;
}

// Writes a rich document (or, with rich false, a PalmDOC) holding body as its text.
void writeDocument(const std::string& path, const std::string& body, bool rich = true) {
    DocPDB db("test");
    {
        // The inner scope destroys the stream before db is compressed and written, so whatever it
        // does on destruction is already in db.
        DocOutputStream out(db);
        // A failed assertion here returns from this helper only; the calling test runs on.
        for (char c : body) ASSERT_NE(out.put(static_cast<unsigned char>(c)), -1);
    }
    if (rich) {
        db.setType(kVelmoraType);
        db.setCreator(kVelmoraCreator);
    }
    ASSERT_TRUE(db.compress());
    FileOutputStream file;
    ASSERT_TRUE(file.open(path.c_str()));
    ASSERT_TRUE(db.write(file));
    ASSERT_TRUE(file.finish());
}

// Compared byte for byte, so a change to the font table or its spacing fails each test that uses
// it.
const std::string kPlainPrologue =
    "{\\rtf1\\ansi \\ansicpg1252 \n{\\fonttbl {\\f0\\froman\\fcharset0\\fprq0 Times New Roman;}}\n";

TEST(DocToRtfJob, PalmDocConvertsWithoutCompanion) {
    TempDir dir;
    std::string in = dir.file("plain.pdb"), out = dir.file("plain.rtf");
    writeDocument(in, "one\ntwo", false);
    EXPECT_EQ(convertDocToRtf(in.c_str(), out.c_str(), nullptr), ExitCode::Ok);
    EXPECT_EQ(readFile(out), kPlainPrologue + "one\\par \ntwo }\n");
}

TEST(DocToRtfJob, CompanionPicturesAreUsedWhenPresent) {
    TempDir dir;
    std::string in = dir.file("doc.pdb"), out = dir.file("doc.rtf");
    writeDocument(in, std::string("\x02", 1) + kParagraph + pictureRun("p1"));
    // The companion shares the document's base name with the extension .dat. Its body starts
    // directly with the picture block, without the 0x02 byte that opens the document's.
    writeDocument(dir.file("doc.dat"), pictureBlock("p1", "{\\pict STORED}"));
    ASSERT_EQ(convertDocToRtf(in.c_str(), out.c_str(), nullptr), ExitCode::Ok);
    EXPECT_NE(readFile(out).find("{\\pict STORED} }"), std::string::npos);

    // Through the companion directory instead of the document's own.
    std::filesystem::create_directory(dir.file("cards"));
    // Moved, not copied, so the picture can no longer be found beside the document.
    std::filesystem::rename(dir.file("doc.dat"), dir.file("cards/doc.dat"));
    ASSERT_EQ(convertDocToRtf(in.c_str(), out.c_str(), dir.file("cards").c_str()), ExitCode::Ok);
    EXPECT_NE(readFile(out).find("{\\pict STORED} }"), std::string::npos);
}

TEST(DocToRtfJob, MissingOrBadCompanionIsNoError) {
    TempDir dir;
    std::string in = dir.file("doc.pdb"), out = dir.file("doc.rtf");
    writeDocument(in, std::string("\x02", 1) + kParagraph + pictureRun("p1"));
    ASSERT_EQ(convertDocToRtf(in.c_str(), out.c_str(), nullptr), ExitCode::Ok);
    // The picture keeps its name, but its data is now hex that starts with the PNG signature.
    EXPECT_NE(readFile(out).find("{\\*\\blipuid p1}89504e47"), std::string::npos);

    writeFile(dir.file("doc.dat"), "not a database");
    ASSERT_EQ(convertDocToRtf(in.c_str(), out.c_str(), nullptr), ExitCode::Ok);
    EXPECT_NE(readFile(out).find("{\\*\\blipuid p1}89504e47"), std::string::npos);
}

TEST(DocToRtfJob, OutputNeverOverwritesTheCompanionOrTheInput) {
    TempDir dir;
    std::string in = dir.file("doc.pdb");
    writeDocument(in, std::string("\x02", 1) + kParagraph);
    writeDocument(dir.file("doc.dat"), pictureBlock("p", "x"));
    std::string companion = readFile(dir.file("doc.dat"));
    std::filesystem::create_symlink(dir.file("doc.dat"), dir.file("link.rtf"));

    // Comparing path strings would miss the "/./" spelling and the symbolic link, which both lead
    // to the companion.
    for (const std::string& out : {dir.file("doc.dat"), dir.path().string() + "/./doc.dat",
                                   dir.file("link.rtf"), in}) {
        EXPECT_EQ(convertDocToRtf(in.c_str(), out.c_str(), nullptr), ExitCode::SamePath) << out;
    }
    // Opening the output for writing would already truncate these files, so the paths have to be
    // compared first.
    EXPECT_EQ(readFile(dir.file("doc.dat")), companion);
    EXPECT_FALSE(readFile(in).empty());
}

TEST(DocToRtfJob, ErrorCodes) {
    TempDir dir;
    std::string out = dir.file("out.rtf");
    // Input missing.
    EXPECT_EQ(convertDocToRtf(dir.file("none.pdb").c_str(), out.c_str(), nullptr), ExitCode::CannotOpen);
    // Output cannot be created.
    writeDocument(dir.file("doc.pdb"), "text", false);
    EXPECT_EQ(convertDocToRtf(dir.file("doc.pdb").c_str(), dir.file("no/such/dir.rtf").c_str(), nullptr), ExitCode::CannotOpen);
    // Not a database.
    writeFile(dir.file("junk.pdb"), std::string(200, 'j'));
    EXPECT_EQ(convertDocToRtf(dir.file("junk.pdb").c_str(), out.c_str(), nullptr), ExitCode::NotADocument);
    // A rich body cut inside a run fails the conversion.
    writeDocument(dir.file("cut.pdb"), std::string("\x02", 1) + kParagraph + std::string("\x01\x00\x09\x00", 4));
    // The run announces nine bytes of text, but the body ends after the first of its format bytes.
    EXPECT_EQ(convertDocToRtf(dir.file("cut.pdb").c_str(), out.c_str(), nullptr), ExitCode::WriteFailed);
    // A 4 GiB side block announced by a small file fails instead of allocating.
    writeDocument(dir.file("huge.pdb"), std::string("\x02\x06\x01\xFF\xFF\xFF\xFF" "abc", 10));
    // The length field reads 4294967295 while three bytes follow. The literal is split before
    // "abc" because those letters would be taken as more hex digits of the last escape.
    EXPECT_EQ(convertDocToRtf(dir.file("huge.pdb").c_str(), out.c_str(), nullptr), ExitCode::WriteFailed);
}

TEST(DocToRtfJob, CommandLineRunsTheJob) {
    TempDir dir;
    std::string in = dir.file("plain.pdb"), out = dir.file("plain.rtf");
    writeDocument(in, "hello", false);
    std::string command = std::string(VELCONV_PATH) + " -d '" + in + "' '" + out + "' > /dev/null";
    int status = std::system(command.c_str());
    // The exit status means something only if the process ended normally, not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(out), kPlainPrologue + "hello }\n");

    std::string junk = dir.file("junk.pdb");
    writeFile(junk, "junk");
    status = std::system((std::string(VELCONV_PATH) + " -d '" + junk + "' '" + out + "' > /dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), exitStatus(ExitCode::NotADocument));
}

}  // namespace
}  // namespace vel
