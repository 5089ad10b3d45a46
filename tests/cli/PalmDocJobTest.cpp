// velconv --palmdoc: the plain PalmDOC of an RTF file holds the text of the
// document velconv makes of it, as veldump --text prints it, and its
// bookmarks; our reader, -d and an independent reader read it back.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "cli/DocConverter.h"
#include "cli/DocText.h"
#include "cli/ExitCode.h"
#include "cli/ExitCodePrinting.h"
#include "cli/PalmDocJob.h"
#include "doc/DocPDB.h"
#include "doc/PalmDocCodec.h"
#include "doc/WorkerPool.h"
#include "streams/FileInputStream.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Paragraphs, a footnote, an annotation, a table, a picture, a long
// paragraph that carries the text into a second record, and bookmarks: at
// the start, one whose name holds a byte 0xFF (which readers refuse in a
// bookmark record), inside a line, one with a name too long for a record, a
// hidden one, and one past the first record.
std::string fixtureRtf() {
    std::string longLine;
    for (int i = 0; i < 500; ++i) longLine += "filler " + std::to_string(i) + " ";
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}\n"
           "{\\*\\bkmkstart top}{\\*\\bkmkend top}\\pard\\qc\\b Title\\b0\\par\n"
           "\\pard {\\*\\bkmkstart a\xff" "b}{\\*\\bkmkend a\xff" "b}Plain and {\\b bold} words{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} First note.}.\\par\n"
           "\\pard An annotated{\\*\\bkmkstart inside_a_line_and_long}{\\*\\bkmkend inside_a_line_and_long} word"
           "{\\*\\atnid RV}\\chatn{\\*\\annotation\\pard\\plain A remark.} here"
           "{\\*\\bkmkstart _GoBack}{\\*\\bkmkend _GoBack}.\\par\n"
           "\\trowd\\cellx2880\\cellx5760\n\\pard\\intbl A1\\cell B1\\cell\\row\n"
           "\\pard Picture: {\\pict{\\*\\blipuid 0123456789abcdef0123456789abcdef}\\pngblip\\picw4\\pich4\n"
           "89504e470d0a1a0a0000000d4948445200000004000000040802000000269309"
           "29000000184944415478da63f8ffffff09393908c900670149069c3200468120"
           "098d3fd5ff0000000049454e44ae426082} after.\\par\n"
           "\\pard " + longLine + "\\par\n"
           "\\pard {\\*\\bkmkstart last}{\\*\\bkmkend last}Caf\\'e9 last.\\par\n}";
}

// What a PalmDOC file holds, as our reader reads it.
struct PalmDoc {
    bool ok = false;
    std::string bytes;  // the file
    uint32_t type = 0;
    uint32_t creator = 0;
    unsigned headerSize = 0;
    uint16_t version = 0;
    uint32_t textLength = 0;
    std::vector<std::string> stored;  // the text records as stored
    std::vector<std::string> plain;   // the text records decompressed
    std::vector<std::pair<std::string, uint32_t>> bookmarks;
    std::string text() const {
        std::string all;
        for (const std::string& r : plain) all += r;
        return all;
    }
};

std::string recordBytes(PalmRecord& r) { return std::string(reinterpret_cast<const char*>(r.data()), r.size()); }

PalmDoc readPalmDoc(const std::string& path) {
    PalmDoc doc;
    doc.bytes = readFile(path);
    DocPDB database("");
    FileInputStream in;
    if (!in.open(path.c_str()) || !database.read(in) || database.droppedRecords() != 0) return doc;
    doc.type = database.type();
    doc.creator = database.creator();
    doc.headerSize = database.record(0)->size();
    doc.version = database.header()->version();
    doc.textLength = database.header()->textLength();
    for (unsigned i = 0; i < database.textRecordCount(); ++i) doc.stored.push_back(recordBytes(*database.textRecord(i)));
    if (!database.decompress()) return doc;
    for (unsigned i = 0; i < database.textRecordCount(); ++i) doc.plain.push_back(recordBytes(*database.textRecord(i)));
    for (unsigned i = database.textRecordCount() + 1u; i < database.recordCount(); ++i) {
        auto* mark = dynamic_cast<DocBookmarkRecord*>(database.record(i));
        if (mark == nullptr) return doc;
        doc.bookmarks.emplace_back(mark->name(), mark->position());
    }
    doc.ok = true;
    return doc;
}

ExitCode toPalmDoc(const std::string& in, const std::string& out, bool compress = true, WorkerPool* pool = nullptr) {
    RtfToDocOptions options;
    options.input = in.c_str();
    options.output = out.c_str();
    options.title = "PalmDOC test";
    options.compress = compress;
    options.pool = pool;
    return convertRtfToPalmDoc(options);
}

// veldump --text of a file.
std::string textOf(const std::string& path) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(printDocumentText(path.c_str(), out, err), 0) << path;
    std::string text;
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(out);
    std::fclose(err);
    return text;
}

// The text veldump --text prints for the Velmora document of an RTF file.
std::string documentText(const std::string& rtf, const TempDir& dir) {
    RtfToDocOptions options;
    const std::string doc = dir.file("velmora.pdb");
    options.input = rtf.c_str();
    options.output = doc.c_str();
    options.title = "Velmora";
    EXPECT_EQ(convertRtfToDoc(options), ExitCode::Ok) << rtf;
    return textOf(doc);
}

// A file with the database's creation and modification times zeroed.
std::string masked(std::string bytes) {
    if (bytes.size() >= 44) std::fill(bytes.begin() + 36, bytes.begin() + 44, '\0');
    return bytes;
}

// The PalmDOC text leaves out a last paragraph of one blank, which the RTF
// writer's closing " }" leaves after the text it writes; veldump --text of
// the document shows it. True when shown is text or text with that line.
testing::AssertionResult sameButClosingBlank(const std::string& shown, const std::string& text) {
    if (shown == text) return testing::AssertionSuccess();
    for (std::size_t p = 0; p <= text.size(); p = text.find('\n', p) + 1) {
        if (shown.size() == text.size() + 2 && shown.compare(0, p, text, 0, p) == 0 && shown.compare(p, 2, " \n") == 0 &&
            shown.compare(p + 2, std::string::npos, text, p) == 0) {
            return testing::AssertionSuccess();
        }
        if (text.find('\n', p) == std::string::npos) break;
    }
    return testing::AssertionFailure() << "veldump --text:\n" << shown << "\nPalmDOC text:\n" << text;
}

int runShell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PalmDocJob, HoldsTheDocumentsTextAndBookmarks) {
    TempDir dir;
    const std::string rtf = dir.file("fixture.rtf");
    writeFile(rtf, fixtureRtf());
    const std::string expected = documentText(rtf, dir);
    ASSERT_EQ(expected.rfind("Title\nPlain and bold words[1].\nAn annotated word[a1] here.\nA1\tB1\t\n"
                             "Picture: [picture 0123456789abcdef0123456789abcdef] after.\nfiller 0 ", 0), 0u)
        << expected;
    ASSERT_NE(expected.find("filler 499 \nCaf\xe9 last.\n\n\n[1] First note.\n[a1] RV: A remark.\n"), std::string::npos);
    ASSERT_GT(expected.size(), kMaxRecordSize);

    for (bool compress : {true, false}) {
        SCOPED_TRACE(compress ? "compressed" : "-n");
        const std::string out = dir.file(compress ? "c.pdb" : "n.pdb");
        ASSERT_EQ(toPalmDoc(rtf, out, compress), ExitCode::Ok);
        PalmDoc doc = readPalmDoc(out);
        ASSERT_TRUE(doc.ok);
        EXPECT_EQ(doc.bytes.substr(60, 8), "TEXtREAd");
        EXPECT_EQ(doc.bytes.substr(0, 13), std::string("PalmDOC test\0", 13));
        EXPECT_EQ(doc.headerSize, 16u);  // the plain header, without the size table
        EXPECT_EQ(doc.version, compress ? 2 : 1);
        EXPECT_EQ(doc.textLength, expected.size());
        EXPECT_EQ(doc.text(), expected);
        ASSERT_EQ(doc.plain.size(), (expected.size() + kMaxRecordSize - 1) / kMaxRecordSize);
        for (std::size_t i = 0; i + 1 < doc.plain.size(); ++i) EXPECT_EQ(doc.plain[i].size(), kMaxRecordSize);
        // Each record is what the project's encoder makes of its text.
        for (std::size_t i = 0; i < doc.plain.size(); ++i) {
            std::string want = doc.plain[i];
            if (compress) {
                std::vector<uint8_t> work(palmDocCompressBound(want.size()));
                const std::size_t n = palmDocCompress(
                    std::span(reinterpret_cast<const uint8_t*>(want.data()), want.size()), work);
                want.assign(reinterpret_cast<const char*>(work.data()), n);
            }
            EXPECT_EQ(doc.stored[i], want) << "record " << i;
        }
        // In text order, names cut to 15 bytes, 0xFF stored as '?', the hidden one left out.
        const std::vector<std::pair<std::string, uint32_t>> marks = {
            {"top", 0},
            {"a?b", static_cast<uint32_t>(expected.find("Plain and"))},
            {"inside_a_line_a", static_cast<uint32_t>(expected.find(" word[a1]"))},
            {"last", static_cast<uint32_t>(expected.find("Caf\xe9"))},
        };
        EXPECT_EQ(doc.bookmarks, marks);
        EXPECT_GT(marks.back().second, kMaxRecordSize);
        // The file ends with the three records: 16 name bytes, NUL padded, and the offset big-endian.
        std::string tail;
        for (const auto& [name, position] : marks) {
            tail += name + std::string(16 - name.size(), '\0');
            for (int shift = 24; shift >= 0; shift -= 8) tail += static_cast<char>((position >> shift) & 0xFF);
        }
        EXPECT_EQ(doc.bytes.substr(doc.bytes.size() - tail.size()), tail);
    }
    EXPECT_FALSE(fs::exists(dir.file("c.dat")));
    EXPECT_FALSE(fs::exists(dir.file("n.dat")));
}

// -d gives the RTF whose text is the PalmDOC's text: converted again, it
// gives the same records and bookmarks, and the same text to veldump.
TEST(PalmDocJob, DocToRtfGivesTheTextBackExactly) {
    TempDir dir;
    const std::string rtf = dir.file("fixture.rtf");
    writeFile(rtf, fixtureRtf());
    const std::string first = dir.file("first.pdb");
    const std::string back = dir.file("back.rtf");
    const std::string second = dir.file("second.pdb");
    ASSERT_EQ(toPalmDoc(rtf, first), ExitCode::Ok);
    ASSERT_EQ(convertDocToRtf(first.c_str(), back.c_str(), nullptr), ExitCode::Ok);
    ASSERT_EQ(toPalmDoc(back, second), ExitCode::Ok);
    PalmDoc a = readPalmDoc(first);
    PalmDoc b = readPalmDoc(second);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(b.stored, a.stored);
    EXPECT_EQ(b.bookmarks, a.bookmarks);
    EXPECT_EQ(textOf(second), textOf(first));
    EXPECT_TRUE(sameButClosingBlank(documentText(back, dir), a.text()));
}

// An independent PalmDOC reader decodes every record after the header as
// text, the bookmark records too: the text comes first, whole.
TEST(PalmDocJob, IndependentReaderReadsTheText) {
    if (runShell("command -v txt2pdbdoc > /dev/null") != 0) GTEST_SKIP() << "txt2pdbdoc is not installed";
    TempDir dir;
    const std::string rtf = dir.file("fixture.rtf");
    writeFile(rtf, fixtureRtf());
    for (bool compress : {true, false}) {
        const std::string out = dir.file("out.pdb");
        ASSERT_EQ(toPalmDoc(rtf, out, compress), ExitCode::Ok);
        const std::string text = readPalmDoc(out).text();
        ASSERT_EQ(runShell("txt2pdbdoc -d '" + out + "' '" + dir.file("out.txt") + "' > /dev/null"), 0);
        const std::string decoded = readFile(dir.file("out.txt"));
        EXPECT_EQ(decoded.substr(0, text.size()), text) << (compress ? "compressed" : "-n");
    }
    // Without bookmarks the decoded text is the text itself.
    const std::string plain = dir.file("plain.rtf");
    writeFile(plain, "{\\rtf1\\ansi One\\par {\\b Two}\\tab three\\par}");
    ASSERT_EQ(toPalmDoc(plain, dir.file("plain.pdb")), ExitCode::Ok);
    ASSERT_EQ(runShell("txt2pdbdoc -d '" + dir.file("plain.pdb") + "' '" + dir.file("plain.txt") + "' > /dev/null"), 0);
    EXPECT_EQ(readFile(dir.file("plain.txt")), "One\nTwo\tthree\n\n");
}

// Every corpus RTF that makes a document makes a PalmDOC of its text, which
// our reader and -d read back to the same text and bookmarks; the others
// fail with the document job's code.
TEST(PalmDocJob, CorpusConvertsAndReadsBack) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(VEL_CORPUS_DIR)) {
        if (entry.is_regular_file() && entry.path().extension() == ".rtf") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 50u);
    WorkerPool pool(4);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        TempDir dir;
        const std::string out = dir.file("out.pdb");
        RtfToDocOptions options;
        const std::string doc = dir.file("doc.pdb");
        options.input = file.c_str();
        options.output = doc.c_str();
        options.title = "Corpus";
        const ExitCode code = convertRtfToDoc(options);
        ASSERT_EQ(toPalmDoc(file.string(), out, true, &pool), code);
        if (code != ExitCode::Ok) {
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        PalmDoc first = readPalmDoc(out);
        ASSERT_TRUE(first.ok);
        EXPECT_TRUE(sameButClosingBlank(textOf(doc), first.text()));
        const std::string back = dir.file("back.rtf");
        ASSERT_EQ(convertDocToRtf(out.c_str(), back.c_str(), nullptr), ExitCode::Ok);
        const std::string again = dir.file("again.pdb");
        ASSERT_EQ(toPalmDoc(back, again), ExitCode::Ok);
        PalmDoc second = readPalmDoc(again);
        EXPECT_EQ(second.text(), first.text());
        EXPECT_EQ(second.bookmarks, first.bookmarks);
    }
}

// The command line: a batch on several threads writes the bytes of one file
// at a time; standard input and output give the bytes of files.
TEST(PalmDocJob, BatchAndStandardStreamsGiveTheSameBytes) {
    TempDir dir;
    std::vector<std::string> names;
    for (const char* name : {"gen_lo_notes.rtf", "gen_lo_tables.rtf", "gen_lo_links.rtf", "pandoc_footnote.rtf",
                             "gen_pandoc_image.rtf", "rtfpipe_hyperlink_wordmac.rtf"}) {
        fs::copy_file(fs::path(VEL_CORPUS_DIR) / name, dir.file(name));
        names.push_back(dir.file(name));
    }
    writeFile(dir.file("fixture.rtf"), fixtureRtf());
    names.push_back(dir.file("fixture.rtf"));
    std::vector<std::string> single;
    for (const std::string& name : names) {
        const std::string out = name.substr(0, name.size() - 4) + ".pdb";
        const std::string title = fs::path(name).stem().string();
        ASSERT_EQ(runShell("'" VELCONV_PATH "' --jobs 1 --palmdoc '" + name + "' '" + out + "' '" + title + "'"), 0);
        single.push_back(masked(readFile(out)));
        fs::remove(out);
    }
    std::string files;
    for (const std::string& name : names) files += " '" + name + "'";
    ASSERT_EQ(runShell("'" VELCONV_PATH "' --palmdoc --jobs 4 --batch" + files + " > /dev/null"), 0);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(masked(readFile(names[i].substr(0, names[i].size() - 4) + ".pdb")), single[i]) << names[i];
    }
    // No companion beside any of them.
    for (const auto& entry : fs::directory_iterator(dir.path())) EXPECT_NE(entry.path().extension(), ".dat");

    ASSERT_EQ(runShell("'" VELCONV_PATH "' --palmdoc -n - - fixture < '" + names.back() + "' > '" +
                       dir.file("stdout.pdb") + "'"),
              0);
    ASSERT_EQ(runShell("'" VELCONV_PATH "' --palmdoc -n '" + names.back() + "' '" + dir.file("file.pdb") + "' fixture"), 0);
    EXPECT_EQ(masked(readFile(dir.file("stdout.pdb"))), masked(readFile(dir.file("file.pdb"))));
}

// Bad inputs and outputs answer the codes of the RTF-to-document job, and
// leave an existing output as it was.
TEST(PalmDocJob, BadInputsGiveTheUsualStatuses) {
    TempDir dir;
    writeFile(dir.file("good.rtf"), "{\\rtf1 Good.\\par}");
    writeFile(dir.file("text.txt"), "plain text, no RTF");
    writeFile(dir.file("badhex.rtf"), "{\\rtf1 a\\'zq b}");
    writeFile(dir.file("kept.pdb"), "kept");
    fs::create_directory(dir.file("folder"));
    struct Case {
        const char* name;
        std::string input;
        std::string output;
        int status;
    };
    const Case cases[] = {
        {"NotRtf", dir.file("text.txt"), dir.file("kept.pdb"), 1},
        {"MissingInput", dir.file("missing.rtf"), dir.file("kept.pdb"), 1},
        {"OutputFolderMissing", dir.file("good.rtf"), dir.file("none/out.pdb"), 2},
        {"OutputIsAFolder", dir.file("good.rtf"), dir.file("folder"), 2},
        {"ParseFails", dir.file("badhex.rtf"), dir.file("kept.pdb"), 5},
        {"SameFile", dir.file("good.rtf"), dir.file("./good.rtf"), 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runShell("'" VELCONV_PATH "' --palmdoc '" + c.input + "' '" + c.output + "' T > /dev/null 2>&1"),
                  c.status)
            << c.name;
    }
    EXPECT_EQ(readFile(dir.file("kept.pdb")), "kept");
    EXPECT_EQ(readFile(dir.file("good.rtf")), "{\\rtf1 Good.\\par}");
    EXPECT_EQ(runShell("'" VELCONV_PATH "' --palmdoc - '" + dir.file("out.pdb") + "' T < '" + dir.file("text.txt") +
                       "' > /dev/null 2>&1"),
              1);
    EXPECT_FALSE(fs::exists(dir.file("out.pdb")));
}

}  // namespace
}  // namespace vel
