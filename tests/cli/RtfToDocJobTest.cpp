/*
 * Runs the RTF-to-document job on files in temporary folders and checks the exit code, the files
 * left on disk and the records read back. convert() calls the job in process, while runVelconv()
 * starts the built program for what depends on its command line or batch mode. readDocument() then
 * opens a result, decompresses it and joins its text records into one string, which the tests
 * search or wellFormedRichStream() walks code by code. The constant RTF inputs are shared between
 * tests; folders and results are not.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "cli/DocConverter.h"
#include "cli/ExitCode.h"
#include "cli/ExitCodePrinting.h"
#include "doc/DocPDB.h"
#include "doc/DocTextRecord.h"
#include "rtf2doc/RTFToDocParser.h"
#include "rtfread/RTFResult.h"
#include "streams/FileInputStream.h"
#include "streams/InputStreamBuffer.h"
#include "streams/StringInputStream.h"
#include "streams/StringOutputStream.h"
#include "writer/VelBinWriter.h"

namespace vel {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Has no picture and no stylesheet, so tests can expect a document alone, with no ".dat" file
// beside it.
const char* const kSmallRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}Hello \\b world\\b0\\par}";
// The same picture twice: stored once, placed twice.
const char* const kPictureRtf =
    "{\\rtf1\\ansi Picture: {\\pict{\\*\\blipuid 00ff}\\pngblip 89504e470d0a}\\par"
    "again {\\pict{\\*\\blipuid 00ff}\\pngblip 89504e470d0a}\\par}";

// The search resumes one character after each hit, not after the whole match, so overlapping
// matches count too: "aa" is found twice in "aaa".
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}
// The stylesheet is what ends up in a side record, so its presence in the document shows whether
// side records were kept.
const char* const kStyledRtf =
    "{\\rtf1\\ansi{\\stylesheet{\\s1 Heading;}}\\s1 Title\\par}";

// The shell first changes to the test's folder, so relative names in args and the files the
// program makes stay there. Arguments are put in single quotes and must not contain one
// themselves. Only standard output is dropped; error messages still reach the test log.
int runVelconv(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    std::string command = "cd '" + dir.string() + "' && '" VELCONV_PATH "'";
    for (const auto& a : args) command += " '" + a + "'";
    command += " > /dev/null";
    int status = std::system(command.c_str());
    // system() returns a wait status, whose exit code means something only after a normal exit. A
    // program ended by a signal gives -1, which equals no real exit code and so fails any
    // comparison.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The options hold plain pointers into the two strings, which live until the call returns. The
// defaults give a compressed document with side records; picture handling is left as
// RtfToDocOptions sets it, so tests of -pp go through runVelconv().
ExitCode convert(const std::string& in, const std::string& out, bool compress = true,
                 bool keepSideRecords = true) {
    RtfToDocOptions options;
    options.input = in.c_str();
    options.output = out.c_str();
    options.title = "Title";
    options.compress = compress;
    options.keepSideRecords = keepSideRecords;
    return convertRtfToDoc(options);
}

// A document read back and decompressed; empty optional-like flag when unreadable.
struct ReadBack {
    // Set last, after every record has been read. Type, creator and version are filled in earlier,
    // so they may hold values while this is still false: check it before trusting the text.
    bool ok = false;
    uint32_t type = 0;
    uint32_t creator = 0;
    uint16_t version = 0;
    std::vector<int> categories;  // of the text records, in order
    std::string text;             // all text records, decompressed, in order
};

// The steps depend on each other: read() fills the database and decompress() must succeed before
// the record bytes are plain text. The version is taken in between, so it is the one stored in the
// file whatever decompressing does to the header.
ReadBack readDocument(const std::string& path) {
    ReadBack r;
    FileInputStream in;
    if (!in.open(path.c_str())) return r;
    DocPDB db("");
    if (!db.read(in)) return r;
    r.type = db.type();
    r.creator = db.creator();
    r.version = db.header()->version();
    if (!db.decompress()) return r;
    // Joining the records in order lets a search find text that crosses a record boundary. Each
    // category is pushed in the same pass, so categories[i] belongs to record i.
    for (unsigned i = 0; i < db.textRecordCount(); ++i) {
        DocTextRecord* rec = db.textRecord(i);
        r.categories.push_back(rec->category());
        r.text.append(rec->bytes().begin(), rec->bytes().end());
    }
    r.ok = true;
    return r;
}

TEST(RtfToDocJob, ConvertsToACompressedRichDocumentWithoutCompanion) {
    TempDir dir;
    std::string in = dir.file("a.rtf"), out = dir.file("a.pdb");
    writeFile(in, kSmallRtf);
    ASSERT_EQ(convert(in, out), ExitCode::Ok);
    ReadBack doc = readDocument(out);
    ASSERT_TRUE(doc.ok);
    EXPECT_EQ(doc.type, kVelmoraType);
    EXPECT_EQ(doc.creator, kVelmoraCreator);
    // Compression decides the version: 6 here, 5 for the same input written uncompressed in the
    // next test.
    EXPECT_EQ(doc.version, 6);
    EXPECT_NE(doc.text.find("Hello "), std::string::npos);
    EXPECT_NE(doc.text.find("world"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.dat")));
    EXPECT_EQ(readFile(in), kSmallRtf);
}

TEST(RtfToDocJob, UncompressedDocumentKeepsVersionFive) {
    TempDir dir;
    writeFile(dir.file("a.rtf"), kSmallRtf);
    ASSERT_EQ(convert(dir.file("a.rtf"), dir.file("a.pdb"), false), ExitCode::Ok);
    ReadBack doc = readDocument(dir.file("a.pdb"));
    ASSERT_TRUE(doc.ok);
    EXPECT_EQ(doc.version, 5);
}

// The job has to recognise the file itself, not its spelling. A hard link shares no resolved path
// with the input, so comparing cleaned-up paths would miss it. Reading the input after each
// attempt shows that the refusal came before the output was opened for writing, which would have
// emptied it.
TEST(RtfToDocJob, SameFileUnderAnyNameIsRefusedUntouched) {
    TempDir dir;
    std::string in = dir.file("a.rtf");
    writeFile(in, kSmallRtf);
    std::filesystem::create_hard_link(in, dir.file("hard.rtf"));
    std::filesystem::create_symlink(in, dir.file("soft.rtf"));
    // The folder must exist, or "d/../a.rtf" would not resolve to the input.
    std::filesystem::create_directory(dir.file("d"));
    const std::string others[] = {in, dir.file("./a.rtf"), dir.file("d/../a.rtf"),
                                  dir.file("hard.rtf"), dir.file("soft.rtf")};
    for (const std::string& out : others) {
        EXPECT_EQ(convert(in, out), ExitCode::SamePath) << out;
        EXPECT_EQ(readFile(in), kSmallRtf) << out;
    }
}

TEST(RtfToDocJob, InputThatIsNotRtfCreatesNoOutput) {
    TempDir dir;
    writeFile(dir.file("a.txt"), "plain text");
    // The input is checked before the output is created, so a refused input leaves no empty
    // document behind. An input that does not exist gets the same code.
    EXPECT_EQ(convert(dir.file("a.txt"), dir.file("a.pdb")), ExitCode::NotRtf);
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.pdb")));

    EXPECT_EQ(convert(dir.file("missing.rtf"), dir.file("b.pdb")), ExitCode::NotRtf);
}

TEST(RtfToDocJob, UnwritableOutputAndBrokenRtf) {
    TempDir dir;
    writeFile(dir.file("a.rtf"), kSmallRtf);
    EXPECT_EQ(convert(dir.file("a.rtf"), dir.file("no/such/dir/a.pdb")), ExitCode::CannotOpen);

    // An \' escape takes two hexadecimal digits; "zz" are none, so the input opens as RTF and
    // fails only during the parse.
    writeFile(dir.file("bad.rtf"), "{\\rtf1 a bad escape \\'zz}");
    EXPECT_EQ(convert(dir.file("bad.rtf"), dir.file("bad.pdb")), ExitCode::ParseFailed);
}

TEST(RtfToDocJob, WriteFailingOnlyAtFlushIsNotSuccess) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    writeFile(dir.file("a.rtf"), kSmallRtf);
    // /dev/full opens normally and fails every write for lack of space. With so small a document
    // the error can stay hidden in a buffer until the flush, so the job must check that step too.
    EXPECT_EQ(convert(dir.file("a.rtf"), "/dev/full"), ExitCode::WriteFailed);
}

// The job tells a document that could not be written (status 4) from a failed
// parse (status 5) by the parser's own error, which only a parse failure sets.
TEST(RtfToDocJob, RefusedSideBlockIsNoParseError) {
    // Takes category 0, the body, and refuses every other one without telling the base class. A
    // stylesheet then cannot be written although the RTF is correct.
    class BodyOnly : public StringOutputStream {
    public:
        bool setCategory(int b) override { return b == 0 && OutputStream::setCategory(b); }
    };
    struct Case {
        const char* name;
        std::string rtf;
        int parseError;
    };
    // Both parses return false, and only the error tells them apart. The first input is valid RTF
    // whose side block is refused, so the error stays kRtfOk. In the second the refusal comes
    // first and the bad escape later, and the syntax error must still be reported.
    const Case cases[] = {
        {"StyleSheetRefused", "{\\rtf1{\\stylesheet{\\s0 Normal;}}text}", kRtfOk},
        {"BadEscape", "{\\rtf1{\\stylesheet{\\s0 Normal;}} a bad escape \\'zz}", kRtfSyntax},
    };
    for (const Case& c : cases) {
        std::string text = c.rtf;
        StringInputStream source(text.data());
        InputStreamBuffer buffer(source);
        BodyOnly document, companion;
        VelBinWriter writer(document, companion, false, false);
        RTFToDocParser parser(buffer, writer);
        EXPECT_FALSE(parser.parse()) << c.name;
        EXPECT_EQ(parser.parseError(), c.parseError) << c.name;
        EXPECT_TRUE(writer.objectsFit()) << c.name;
    }
}

TEST(RtfToDocJob, PicturesGoToTheCompanionUnlessPreserved) {
    TempDir dir;
    writeFile(dir.file("p.rtf"), kPictureRtf);
    ASSERT_EQ(convert(dir.file("p.rtf"), dir.file("p.pdb")), ExitCode::Ok);
    ReadBack companion = readDocument(dir.file("p.dat"));
    ASSERT_TRUE(companion.ok);
    EXPECT_EQ(companion.type, kVelmoraType);
    EXPECT_EQ(count(companion.text, "\\pngblip 89504e470d0a"), 1u);
    ReadBack doc = readDocument(dir.file("p.pdb"));
    ASSERT_TRUE(doc.ok);
    EXPECT_EQ(doc.text.find("\\pngblip"), std::string::npos);
    // Two picture runs named by the blip id, both pointing at picture 0.
    const std::string run = std::string("\x01\x00\x04\x00\x00\x00\x80", 7) + "00ff";
    // The run is code 01, the length 00 04, four more bytes and the four characters "00ff". The
    // prefix is built with an explicit size of 7 because a plain C string would end at its first
    // zero byte.
    EXPECT_EQ(count(doc.text, run), 2u);

    // -pp keeps the picture in the document: no companion.
    TempDir kept;
    // A fresh folder, so the p.dat of the first conversion cannot be mistaken for one made by this
    // run.
    writeFile(kept.file("p.rtf"), kPictureRtf);
    ASSERT_EQ(runVelconv({"-pp", "p.rtf", "p.pdb", "T"}, kept.path()), 0);
    EXPECT_FALSE(std::filesystem::exists(kept.file("p.dat")));
    ReadBack preserved = readDocument(kept.file("p.pdb"));
    ASSERT_TRUE(preserved.ok);
    EXPECT_NE(preserved.text.find("\\pngblip 89504e470d0a"), std::string::npos);
}

TEST(RtfToDocJob, PictureWithoutIdIsStoredOnceAndComesBackTwice) {
    // Named by the digest of its bytes 89 50 4e 47 0d 0a.
    const std::string pict = "{\\pict\\pngblip\\picw1\\pich1\r\n89504e470d0a}";
    TempDir dir;
    writeFile(dir.file("p.rtf"), "{\\rtf1\\ansi Picture: " + pict + "\\par again " + pict + "\\par}");
    ASSERT_EQ(convert(dir.file("p.rtf"), dir.file("p.pdb")), ExitCode::Ok);
    ReadBack companion = readDocument(dir.file("p.dat"));
    ASSERT_TRUE(companion.ok);
    EXPECT_EQ(count(companion.text, "89504e470d0a"), 1u);
    ReadBack doc = readDocument(dir.file("p.pdb"));
    ASSERT_TRUE(doc.ok);
    const std::string run =
        std::string("\x01\x00\x20\x00\x00\x00\x80", 7) + "8eece9cc616084e69299f7f1a53a6404";
    // The length bytes are 00 20 here, which is 32: the number of hexadecimal digits in the digest
    // that serves as the name.
    EXPECT_EQ(count(doc.text, run), 2u);
    ASSERT_EQ(convertDocToRtf(dir.file("p.pdb").c_str(), dir.file("back.rtf").c_str(), nullptr),
              ExitCode::Ok);
    // Both runs refer to the one stored picture, and converting back writes it out at each of
    // them, so one copy becomes two again.
    EXPECT_EQ(count(readFile(dir.file("back.rtf")), "89504e470d0a"), 2u);
}

TEST(RtfToDocJob, CompanionNeverOverwritesTheOutputOrTheInput) {
    // The output ends in ".dat": the companion path is the output itself.
    TempDir dir;
    // The input needs pictures, since they are what makes the job want a companion and run into
    // the clash.
    writeFile(dir.file("p.rtf"), kPictureRtf);
    EXPECT_EQ(convert(dir.file("p.rtf"), dir.file("out.dat")), ExitCode::WriteFailed);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.dat")));  // nothing half done is left

    // The input is named like the companion: it stays as it was.
    TempDir other;
    std::string in = other.file("pic.dat");
    writeFile(in, kPictureRtf);
    EXPECT_EQ(convert(in, other.file("pic.pdb")), ExitCode::WriteFailed);
    EXPECT_EQ(readFile(in), kPictureRtf);
    EXPECT_FALSE(std::filesystem::exists(other.file("pic.pdb")));
}

TEST(RtfToDocJob, TableAcrossAFileBlockConverts) {
    // The input is read in blocks of 64 KiB: place the end of a table, and the
    // text given back after it, at every few bytes around the first block end.
    const std::string table =
        "\\trowd\\cellx2000\\pard\\intbl A\\cell\\row\r\n"
        "\\pard\\plain\\f0\\sb120\\sa120\\li360\\ri360\\fi-360\\keepn\\widctlpar \\}tail-text\\par}";
    const std::string head = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\pard ";
    TempDir dir;
    // The file is 65536 + before + 5 bytes long, the 5 being "\par ". With before = 0 the block
    // ends 5 bytes before the end of the table text; each step moves that point 3 bytes towards
    // the front, until it lies ahead of the table in the filler.
    for (std::size_t before = 0; before < table.size() + 10; before += 3) {
        std::string rtf = head;
        rtf.append(65536 - head.size() - table.size() + before, 'x');
        rtf += "\\par " + table;
        writeFile(dir.file("t.rtf"), rtf);
        ASSERT_EQ(convert(dir.file("t.rtf"), dir.file("t.pdb")), ExitCode::Ok) << before;
        ReadBack doc = readDocument(dir.file("t.pdb"));
        ASSERT_TRUE(doc.ok) << before;
        // The escaped brace must come back as a plain one with the text after it intact, and the
        // cell and row ends as a tab and a line feed. A byte lost or read twice at the block end
        // would break one of these.
        EXPECT_NE(doc.text.find("}tail-text"), std::string::npos) << before;
        EXPECT_NE(doc.text.find("A\t\n"), std::string::npos) << before;
    }
}

TEST(RtfToDocJob, SideRecordsOptions) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool sideRecords;
    };
    // -ps wins when both options are given. -n changes the version only and leaves side records
    // alone.
    const Case cases[] = {
        {"Default", {}, true},
        {"WithoutSideRecords", {"-o"}, false},
        {"PreserveStylesheetOverridesO", {"-o", "-ps"}, true},
        {"NoCompression", {"-n"}, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir.file("s.rtf"), kStyledRtf);
        std::vector<std::string> args = c.options;
        for (const char* a : {"s.rtf", "s.pdb", "T"}) args.emplace_back(a);
        ASSERT_EQ(runVelconv(args, dir.path()), 0) << c.name;
        ReadBack doc = readDocument(dir.file("s.pdb"));
        ASSERT_TRUE(doc.ok) << c.name;
        bool hasSide = false;
        // Category 0 is body text; one record of another category is enough to count as a side
        // record.
        for (int cat : doc.categories) hasSide = hasSide || cat != 0;
        EXPECT_EQ(hasSide, c.sideRecords) << c.name;
        EXPECT_EQ(doc.text.find("{\\stylesheet") != std::string::npos, c.sideRecords) << c.name;
        // The name is compared as a std::string because comparing two char pointers would compare
        // addresses.
        EXPECT_EQ(doc.version, c.name == std::string("NoCompression") ? 5 : 6) << c.name;
    }
}

TEST(RtfToDocJob, BatchModeConvertsEachFileBesideIt) {
    TempDir dir;
    writeFile(dir.file("a.rtf"), kSmallRtf);
    writeFile(dir.file("b.rtf"), kPictureRtf);
    // Two RTF names are two inputs, not an input and an output: b.rtf is converted as well, not
    // overwritten.
    ASSERT_EQ(runVelconv({"a.rtf", "b.rtf"}, dir.path()), 0);
    EXPECT_TRUE(readDocument(dir.file("a.pdb")).ok);
    EXPECT_TRUE(readDocument(dir.file("b.pdb")).ok);
    EXPECT_TRUE(readDocument(dir.file("b.dat")).ok);
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.dat")));

    // Batch over a file named like its own companion: the input survives.
    writeFile(dir.file("notes.dat"), kPictureRtf);
    EXPECT_EQ(runVelconv({"notes.dat"}, dir.path()), 1);
    EXPECT_EQ(readFile(dir.file("notes.dat")), kPictureRtf);
}

// Walks the codes of a rich text stream (all text records in order): every
// code known, every length inside the stream, one document mark.
::testing::AssertionResult wellFormedRichStream(const std::string& s, bool body) {
    // Plain char may be signed, and a byte such as 0x80 would then be negative and match no case.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    std::size_t p = 0;
    int marks = 0;
    // p never passes the end, because it moves on only after this check, so the subtraction cannot
    // wrap around.
    auto need = [&](std::size_t n) { return n <= s.size() - p; };
    while (p < s.size()) {
        const std::size_t at = p;
        const unsigned code = byte(p++);
        std::size_t skip = 0;
        switch (code) {
            case 0x01:
                if (!need(2)) return ::testing::AssertionFailure() << "cut run at " << at;
                // Two length bytes, high byte first, then four bytes, then the content. For a
                // length of 00 04 this skips 2 + 4 + 4 = 10 bytes.
                skip = 2 + 4 + (byte(p) << 8 | byte(p + 1));
                break;
            case 0x02: ++marks; break;
            case 0x04: skip = 16; break;
            case 0x05: skip = 12; break;
            case 0x06: {
                if (!need(5)) return ::testing::AssertionFailure() << "cut side block at " << at;
                // The length follows one leading byte and is stored high byte first. The top byte
                // is widened before its shift, since shifting a value of 128 or more by 24 would
                // overflow an int.
                std::size_t n = std::size_t{byte(p + 1)} << 24 | byte(p + 2) << 16 |
                                byte(p + 3) << 8 | byte(p + 4);
                if (n == 0) return ::testing::AssertionFailure() << "empty side block at " << at;
                skip = 5 + n;
                break;
            }
            case 0x40:
                if (!need(1) || byte(p) != 128)
                    return ::testing::AssertionFailure() << "bad colour table at " << at;
                skip = 1 + 128;
                break;
            case 0x80:
                if (!need(2)) return ::testing::AssertionFailure() << "cut font table at " << at;
                skip = 2 + (byte(p) << 8 | byte(p + 1));
                break;
            // Every byte must belong to some code, so a wrong length usually shows up here: the
            // walk lands inside content and takes it for a code.
            default: return ::testing::AssertionFailure() << "unknown code " << code << " at " << at;
        }
        // Content may end exactly at the end of the stream. For codes of fixed size this is the
        // only length check.
        if (!need(skip)) return ::testing::AssertionFailure() << "code " << code << " cut at " << at;
        p += skip;
    }
    // The body has exactly one mark and a companion has none, so an empty stream passes as a
    // companion but not as a body.
    if (marks != (body ? 1 : 0)) return ::testing::AssertionFailure() << marks << " document marks";
    return ::testing::AssertionSuccess();
}

// Some corpus files are refused by design (colour entries with tints, groups
// left open): those may fail, but only as a parse failure.
TEST(RtfToDocJob, EveryCorpusFileConvertsToAWellFormedDocument) {
    TempDir dir;
    int converted = 0;
    int refused = 0;
    // Only the top folder is read; subfolders of the corpus are not entered.
    for (const auto& entry : std::filesystem::directory_iterator(VEL_CORPUS_DIR)) {
        if (entry.path().extension() != ".rtf") continue;
        const std::string name = entry.path().stem().string();
        const std::string out = dir.file(name + ".pdb");
        if (ExitCode code = convert(entry.path().string(), out); code != ExitCode::Ok) {
            EXPECT_EQ(code, ExitCode::ParseFailed) << name;
            ++refused;
            continue;
        }
        ++converted;
        ReadBack doc = readDocument(out);
        ASSERT_TRUE(doc.ok) << name;
        EXPECT_TRUE(doc.type == kVelmoraType && doc.creator == kVelmoraCreator) << name;
        EXPECT_TRUE(wellFormedRichStream(doc.text, true)) << name;
        const std::string companion = dir.file(name + ".dat");
        // A companion exists only for some inputs, so its absence is no failure.
        if (std::filesystem::exists(companion)) {
            ReadBack side = readDocument(companion);
            ASSERT_TRUE(side.ok) << name;
            EXPECT_TRUE(wellFormedRichStream(side.text, false)) << name;
        }
    }
    // Keeps refusals rare: 5 of them need at least 51 conversions. It also fails when no RTF file
    // was found, as 0 is not greater than 0.
    EXPECT_GT(converted, 10 * refused);
}

TEST(CompanionPath, ExtensionOfTheFileNameOnly) {
    struct Case {
        const char* reference;
        const char* directory;
        const char* expected;
    };
    // A dot in a folder name is no extension, so "v1.2/a" gains ".dat" at its end. A given
    // directory replaces the folder of the reference, with one slash whether or not it ends in
    // one. The name ".pdb" counts as all extension, unlike in std::filesystem.
    const Case cases[] = {
        {"out.pdb", nullptr, "out.dat"},       {"docs/out.pdb", nullptr, "docs/out.dat"},
        {"docs/out.pdb", "/cards", "/cards/out.dat"}, {"docs/out.pdb", "/cards/", "/cards/out.dat"},
        {"v1.2/a", nullptr, "v1.2/a.dat"},     {"ab", nullptr, "ab.dat"},
        {"out.dat", nullptr, "out.dat"},       {".pdb", nullptr, ".dat"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(companionPath(c.reference, c.directory), c.expected) << c.reference;
    }
}

}  // namespace
}  // namespace vel
