// Every job writes the same bytes on a pool as on one thread: the corpus and
// generated inputs, converted both ways and compared with the dates masked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "cli/DocConverter.h"
#include "doc/WorkerPool.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::vector<fs::path> corpusFiles(const std::string& extension) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(VEL_CORPUS_DIR)) {
        if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A file's bytes with a database's creation and modification times zeroed;
// "(none)" when it does not exist.
std::string masked(const std::string& path) {
    if (!fs::exists(path)) return "(none)";
    std::string bytes = test::readFile(path);
    if (bytes.size() >= 44 && bytes.compare(60, 4, "Vrch") == 0) std::fill(bytes.begin() + 36, bytes.begin() + 44, '\0');
    if (bytes.size() >= 44 && bytes.compare(60, 4, "TEXt") == 0) std::fill(bytes.begin() + 36, bytes.begin() + 44, '\0');
    return bytes;
}

// RTF that fills hundreds of records: formatted prose, footnotes, tables
// and pictures, which go to side records and the companion. `settings` goes
// before the text, `midway` before paragraph 6000.
std::string generatedRtf(const std::string& settings = "", const std::string& midway = "") {
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}{\\f1 Courier;}}{\\colortbl;\\red255\\green0\\blue0;}"
                      "{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}}" + settings + "\\f0 ";
    uint32_t x = 7;
    auto next = [&x] { return x = x * 1103515245u + 12345u, x >> 16; };
    const char* words[] = {"the", "record", "palm", "an", "independent", "thread", "of", "text", "caf\\'e9"};
    for (int p = 0; p < 12000; ++p) {
        if (p == 6000) rtf += midway;
        rtf += p % 40 == 0 ? "\\pard\\s1\\b Heading " + std::to_string(p) + "\\b0\\par\\pard\\s0 " : "\\pard ";
        for (int w = 0; w < 12; ++w) {
            const unsigned r = next();
            const std::string word = words[r % 9];
            if (r % 17 == 0) rtf += "{\\b " + word + "} ";
            else if (r % 23 == 0) rtf += "{\\i\\cf1 " + word + "} ";
            else rtf += word + " ";
        }
        if (p % 97 == 0) rtf += "{\\super\\chftn{\\footnote\\pard note " + std::to_string(p) + "}}";
        if (p % 211 == 0) rtf += "\\trowd\\cellx2000\\cellx4000\\pard\\intbl a\\cell b\\cell\\row\\pard ";
        if (p % 503 == 0) {
            rtf += "{\\pict\\pngblip\\picw4\\pich4 ";
            for (int k = 0; k < 600; ++k) rtf += "0123456789abcdef"[next() % 16];
            rtf += "}";
        }
        rtf += "\\par\n";
    }
    return rtf + "}";
}

// RTF of tables and notes in a row: hundreds of tables back to back (more
// than the writer lets wait for their text), paragraphs of every length
// between them so that tables fall on record boundaries, tables whose text
// is cut, nested tables, \uN text in fonts of other code pages, footnotes
// and annotations next to tables, and an input that ends inside a table.
std::string tablesRtf(const std::string& header) {
    std::string rtf = "{\\rtf1" + header +
                      "{\\fonttbl{\\f0 Times;}{\\f1\\fcharset204 Cyr;}{\\f2\\fcharset161 Greek;}}"
                      "{\\colortbl;\\red0\\green0\\blue255;}\\paperw11906\\f0 ";
    auto table = [](int n, int cells, const std::string& cellText) {
        std::string t = "\\trowd";
        for (int c = 0; c < cells; ++c) t += "\\cellx" + std::to_string(1000 * (c + 1));
        t += "\\pard\\intbl ";
        for (int c = 0; c < cells; ++c) t += "{\\cf1 " + cellText + std::to_string(n) + "}\\cell ";
        return t + "\\row\\pard ";
    };
    for (int n = 0; n < 900; ++n) {
        // Runs of tables with nothing between them, then text of a length
        // that moves the next table across the record boundaries.
        if (n % 150 < 100) {
            rtf += table(n, 1 + n % 4, n % 3 == 0 ? "\\f1\\u1044?\\u1046? " : "cell \\'e9 ");
        } else {
            rtf += "\\pard " + std::string(static_cast<std::size_t>(n * 37 % 5000), 'x') + "\\par ";
            rtf += table(n, 2, "\\f2\\u937?");
        }
        if (n % 41 == 0) rtf += table(n, 300, std::string(40, 'w'));  // text beyond the kept length
        if (n % 53 == 0) {
            rtf += "\\trowd\\cellx3000\\pard\\intbl outer{\\*\\nesttableprops\\trowd\\cellx1000"
                   "\\nestrow}in\\nestcell{\\nonesttables old}\\cell\\row\\pard ";
        }
        if (n % 29 == 0) rtf += "{\\super\\chftn{\\footnote\\pard note " + std::to_string(n) + "}}";
        if (n % 31 == 0) rtf += "{\\*\\atnid AB}{\\*\\annotation\\pard remark " + std::to_string(n) + "}";
        if (n % 7 == 0) rtf += "after\\par\n";
    }
    // The input ends inside a last table.
    return rtf + "\\trowd\\cellx1000\\pard\\intbl cut\\cell";
}

class ParallelOutput : public testing::Test {
protected:
    WorkerPool one{1};
    WorkerPool many{8};
    TempDir dir;
    std::vector<std::string> documents;  // made by the RTF jobs, inputs of the others
    int runs = 0;  // names every output apart

    // The RTF-to-document job with each pool: same status, same files.
    void rtfToDoc(const std::string& input, bool compress, bool pictures) {
        std::string got[2];
        ++runs;
        for (int k = 0; k < 2; ++k) {
            const std::string out = dir.file("doc" + std::to_string(runs) + "_" + std::to_string(k) + ".pdb");
            RtfToDocOptions options;
            options.input = input.c_str();
            options.output = out.c_str();
            options.title = "Parallel";
            options.compress = compress;
            options.preservePictures = pictures;
            options.pool = k == 0 ? &one : &many;
            const ExitCode code = convertRtfToDoc(options);
            got[k] = std::to_string(static_cast<int>(code)) + masked(out) + masked(companionPath(out, nullptr));
            if (k == 0 && code == ExitCode::Ok) documents.push_back(out);
        }
        EXPECT_EQ(got[0], got[1]) << input << (compress ? "" : " -n") << (pictures ? " -pp" : "");
    }

    // Document to RTF, and compress in place, with each pool.
    void fromDoc(const std::string& input) {
        std::string rtf[2];
        std::string compressed[2];
        for (int k = 0; k < 2; ++k) {
            WorkerPool* pool = k == 0 ? &one : &many;
            const std::string out = dir.file("back" + std::to_string(k) + ".rtf");
            fs::remove(out);
            rtf[k] = std::to_string(static_cast<int>(convertDocToRtf(input.c_str(), out.c_str(), nullptr, nullptr, pool))) +
                     masked(out);
            const std::string copy = dir.file("copy" + std::to_string(k) + ".pdb");
            fs::copy_file(input, copy, fs::copy_options::overwrite_existing);
            compressed[k] = std::to_string(static_cast<int>(compressDocFile(copy.c_str(), nullptr, pool))) + masked(copy);
        }
        EXPECT_EQ(rtf[0], rtf[1]) << "-d " << input;
        EXPECT_EQ(compressed[0], compressed[1]) << "-c " << input;
    }
};

TEST_F(ParallelOutput, CorpusGivesTheBytesOfOneThread) {
    const std::vector<fs::path> rtf = corpusFiles(".rtf");
    ASSERT_FALSE(rtf.empty()) << "no corpus at " << VEL_CORPUS_DIR;
    for (const fs::path& file : rtf) {
        rtfToDoc(file.string(), true, false);
        rtfToDoc(file.string(), false, true);
    }
    for (const fs::path& file : corpusFiles(".pdb")) fromDoc(file.string());
    for (const std::string& file : std::vector<std::string>(documents)) fromDoc(file);
}

TEST_F(ParallelOutput, GeneratedInputGivesTheBytesOfOneThread) {
    const std::string input = dir.file("generated.rtf");
    test::writeFile(input, generatedRtf());
    ASSERT_GT(fs::file_size(input), 1000000u);
    for (bool compress : {true, false}) {
        for (bool pictures : {false, true}) rtfToDoc(input, compress, pictures);
    }
    ASSERT_EQ(documents.size(), 4u);
    // Hundreds of records, so that the pool has work to share.
    ASSERT_GT(fs::file_size(documents[0]), 200000u);
    for (const std::string& file : std::vector<std::string>(documents)) fromDoc(file);
}

// A page setup gives the paragraphs records of their own, which the pool
// cuts and compresses as they are read; one set back to the default at the
// end leaves them with the text before them, as on one thread.
TEST_F(ParallelOutput, ParagraphsReadAheadGiveTheBytesOfOneThread) {
    const std::pair<const char*, const char*> cases[] = {
        {"\\paperw11906\\widowctrl ", ""},
        {"\\paperw11906 ", "\\paperw12240 "},
        {"", "\\paperw11906 "},
    };
    for (const auto& [settings, midway] : cases) {
        const std::string input = dir.file("setup" + std::to_string(runs) + ".rtf");
        test::writeFile(input, generatedRtf(settings, midway));
        for (bool pictures : {false, true}) rtfToDoc(input, true, pictures);
    }
}

// Table texts are extracted on the pool while the RTF is read on; the writer
// waits for each at its place, so the body and its records are unchanged.
TEST_F(ParallelOutput, TablesAndNotesInARowGiveTheBytesOfOneThread) {
    for (const char* header : {"\\ansi\\ansicpg1252", "\\mac", "\\ansi\\ansicpg1251"}) {
        const std::string input = dir.file("tables" + std::to_string(runs) + ".rtf");
        test::writeFile(input, tablesRtf(header));
        for (bool compress : {true, false}) rtfToDoc(input, compress, false);
    }
    ASSERT_FALSE(documents.empty());
    // Records enough for tables to fall at their boundaries.
    ASSERT_GT(fs::file_size(documents[0]), 100000u);
}

}  // namespace
}  // namespace vel
