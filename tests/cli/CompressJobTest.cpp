/*
 * Exercises compressDocFile, which compresses a document file in place, through direct calls and
 * once through the command-line program. The helpers build an uncompressed document in memory and
 * turn a result back into plain text, so the tests compare decompressed content instead of
 * compressed bytes. Each test works in its own temporary folder. Success must keep the text and
 * the file permissions; the failure cases must return the right exit code and leave the file's
 * bytes unchanged.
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
#include "streams/StringOutputStream.h"
#include "streams/VectorInputStream.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The text of a document: a body of several records and one side record.
std::string bodyText() {
    std::string text;
    for (int i = 0; text.size() < 9000; ++i) text += "Line " + std::to_string(i) + " of the body text.\n";
    return text;
}

// An uncompressed document file as the RTF-to-document job writes it with -n.
// A foreign side record first (one not starting with the side block code)
// makes reading drop all side records.
std::string uncompressedDocument(int extraCategory = -1, bool sideFirst = false) {
    DocPDB pdb("Compress me");
    pdb.header()->setVersion(5);
    {
        // The inner scope destroys the stream before the type and creator are set and the database
        // is written out.
        DocOutputStream out(pdb);
        if (sideFirst) {
            // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value
            // and does not compile in a function that returns a string.
            EXPECT_TRUE(out.setCategory(2));
            EXPECT_EQ(out.writeString("not ours"), 8);
            EXPECT_TRUE(out.setCategory(0));
        }
        std::string body = bodyText();
        EXPECT_EQ(out.writeBytes(body.data(), static_cast<unsigned>(body.size())), static_cast<int>(body.size()));
        EXPECT_TRUE(out.setCategory(1));
        // The hex escape ends at the 's', which is no hex digit, so this is one code byte plus ten
        // characters, 11 in all.
        EXPECT_EQ(out.writeString("\x06side block"), 11);
        if (extraCategory >= 0) {
            EXPECT_TRUE(out.setCategory(extraCategory));
            EXPECT_EQ(out.writeString("foreign"), 7);
        }
    }
    pdb.setType(kVelmoraType);
    pdb.setCreator(kVelmoraCreator);
    StringOutputStream file;
    EXPECT_TRUE(pdb.write(file));
    return file.text();
}

// Decompresses a document file and joins its text records in order. The side record is among them,
// so the result for the standard document is the body followed by the side block.
std::string textOf(const std::string& file) {
    DocPDB pdb("");
    std::vector<uint8_t> bytes(file.begin(), file.end());
    VectorInputStream in(bytes);
    EXPECT_TRUE(pdb.read(in));
    EXPECT_TRUE(pdb.decompress());
    std::string text;
    for (unsigned i = 0; i < pdb.textRecordCount(); ++i) {
        const auto& b = pdb.textRecord(i)->bytes();
        text.append(b.begin(), b.end());
    }
    return text;
}

// Everything in the folder except the given file: a failed job leaves nothing behind.
int strayFiles(const TempDir& dir, const std::string& keep) {
    int n = 0;
    // Looks at this folder only, not inside subfolders, and compares bare file names. A missing
    // kept file is not noticed here; callers check its content separately.
    for (const auto& e : fs::directory_iterator(dir.path())) {
        if (e.path().filename() != keep) ++n;
    }
    return n;
}

TEST(CompressDocFile, CompressesAnUncompressedDocument) {
    TempDir dir;
    const std::string path = dir.file("doc.pdb");
    const std::string original = uncompressedDocument();
    writeFile(path, original);
    // Set after the file is written, and without read access for others, so a replacement created
    // with common default permissions would show up below.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    ASSERT_EQ(compressDocFile(path.c_str()), ExitCode::Ok);
    const std::string after = readFile(path);
    EXPECT_LT(after.size(), original.size());
    // EXPECT_TRUE on the comparison keeps gtest from printing two texts of over 9000 bytes when
    // they differ.
    EXPECT_TRUE(textOf(after) == bodyText() + "\x06side block");
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(strayFiles(dir, "doc.pdb"), 0);

    // Compressed now: a second run succeeds and leaves the file alone.
    ASSERT_EQ(compressDocFile(path.c_str()), ExitCode::Ok);
    EXPECT_TRUE(readFile(path) == after);
}

TEST(CompressDocFile, ReplacesTheTargetOfASymbolicLink) {
    TempDir dir;
    fs::create_directory(dir.path() / "real");
    const std::string target = dir.file("real/doc.pdb");
    const std::string link = dir.file("link.pdb");
    writeFile(target, uncompressedDocument());
    fs::create_symlink(target, link);
    ASSERT_EQ(compressDocFile(link.c_str()), ExitCode::Ok);
    // is_symlink examines the link itself, so this fails if the job put a regular file in the
    // link's place.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(textOf(readFile(target)) == bodyText() + "\x06side block");
}

TEST(CompressDocFile, FailuresLeaveTheFileAsItWas) {
    std::string nulName = uncompressedDocument();
    // Overwrites the first byte of the database name, the 'C' of "Compress me". The string keeps
    // its length, so later comparisons still cover the bytes after the NUL.
    nulName[0] = '\0';  // reads fine, cannot be written
    std::string big = uncompressedDocument();
    struct Case {
        const char* name;
        std::string file;
        ExitCode code;
    };
    const Case cases[] = {
        {"NameStartsWithNul", nulName, ExitCode::WriteFailed},
        {"ForeignCategoryDropped", uncompressedDocument(5), ExitCode::NotADocument},
        {"ForeignSideRecordsRemoved", uncompressedDocument(-1, true), ExitCode::NotADocument},
        {"NotADatabase", "just some text, not a database", ExitCode::NotADocument},
        {"Empty", "", ExitCode::NotADocument},
    };
    for (const Case& c : cases) {
        // A fresh folder per case, so a leftover from one case cannot be counted in the next.
        TempDir dir;
        const std::string path = dir.file("doc.pdb");
        writeFile(path, c.file);
        EXPECT_EQ(compressDocFile(path.c_str()), c.code) << c.name;
        EXPECT_TRUE(readFile(path) == c.file) << c.name;
        EXPECT_EQ(strayFiles(dir, "doc.pdb"), 0) << c.name;
    }
}

TEST(CompressDocFile, TextRecordAboveARecordSizeIsRefused) {
    // A record of 5000 uncompressed bytes, as files from elsewhere may have.
    DocPDB pdb("Big record");
    pdb.newRecord(0, 0);
    // The record just added is reached as number 1. The bytes cycle through 'a' to 'z', and put
    // returns -1 on failure.
    for (int i = 0; i < 5000; ++i) EXPECT_NE(pdb.record(1)->put('a' + i % 26), -1);
    ASSERT_TRUE(pdb.rebuildHeader());
    StringOutputStream out;
    ASSERT_TRUE(pdb.write(out));
    TempDir dir;
    const std::string path = dir.file("big.pdb");
    writeFile(path, out.text());
    EXPECT_EQ(compressDocFile(path.c_str()), ExitCode::CompressionFailed);
    EXPECT_TRUE(readFile(path) == out.text());
}

TEST(CompressDocFile, MissingFileCannotBeOpened) {
    TempDir dir;
    EXPECT_EQ(compressDocFile(dir.file("missing.pdb").c_str()), ExitCode::CannotOpen);
    // A null path must give the same code as a missing file.
    EXPECT_EQ(compressDocFile(nullptr), ExitCode::CannotOpen);
}

TEST(CompressDocFile, CommandLineCompressesInPlace) {
    TempDir dir;
    const std::string path = dir.file("doc.pdb");
    writeFile(path, uncompressedDocument());
    std::string command = std::string(VELCONV_PATH) + " -c '" + path + "' > /dev/null";
    int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code; WEXITSTATUS is meaningful only once
    // WIFEXITED holds.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(textOf(readFile(path)) == bodyText() + "\x06side block");

    std::string nulName = uncompressedDocument();
    nulName[0] = '\0';
    // The path is unchanged, so the same command runs again, now on a document that can be read
    // but not written.
    writeFile(path, nulName);
    status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), exitStatus(ExitCode::WriteFailed));
    EXPECT_TRUE(readFile(path) == nulName);
}

}  // namespace
}  // namespace vel
