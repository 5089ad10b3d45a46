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

}  // namespace
}  // namespace vel
