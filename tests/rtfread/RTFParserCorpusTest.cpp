#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "RecordingParser.h"
#include "rtfread/RTFFnCommentExtractor.h"
#include "rtfread/RTFResult.h"
#include "rtfread/RTFTableTextExtractor.h"
#include "streams/FileInputStream.h"
#include "streams/StringOutputStream.h"

namespace vel {
namespace {

using test::BlockInputStream;
using test::RecordingParser;

std::vector<std::filesystem::path> corpusFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(VEL_CORPUS_DIR)) {
        if (e.is_regular_file() && e.path().extension() == ".rtf") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The parse may succeed or fail; it must finish cleanly (the sanitizer build
// reports any fault) and the failure must be a parser code.
TEST(RTFParserCorpus, EveryFileParsesToTheEnd) {
    auto files = corpusFiles();
    ASSERT_GT(files.size(), 20u);
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        FileInputStream in;
        ASSERT_TRUE(in.open(path.string().c_str()));
        InputStreamBuffer buffer(in);
        RecordingParser parser(buffer);
        bool ok = parser.parse();
        if (!ok) {
            EXPECT_TRUE(parser.parseError() >= 1 && parser.parseError() <= 13);
        }
        EXPECT_EQ(parser.groupDepth() > 0, !ok && parser.parseError() == 3);
    }
}

struct ExtractResult {
    bool ok;
    int error;
    std::string text;
};

template <typename Extractor>
ExtractResult extract(const std::string& bytes, size_t blockSize) {
    BlockInputStream in(bytes, blockSize);
    InputStreamBuffer buffer(in);
    StringOutputStream out;
    Extractor extractor(buffer, out);
    bool ok = extractor.parse();
    return {ok, extractor.parseError(), out.text()};
}

// Corpus files the parsers refuse, with the code they refuse them with.
const std::map<std::string, int> kRefusedFiles = {
    // \bin10 takes ten raw bytes, one of them a closing brace: a group stays open.
    {"tika_bin_control_word.rtf", kRtfUnclosedGroup},
};

// Both extractors read every file the main parser reads and refuse the others
// with its code; the text they give does not depend on where input blocks end.
TEST(RTFParserCorpus, ExtractorsReadEveryFile) {
    int read = 0;
    for (const auto& path : corpusFiles()) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        std::string bytes = readFile(path);
        auto refused = kRefusedFiles.find(name);
        const int expected = refused == kRefusedFiles.end() ? kRtfOk : refused->second;

        BlockInputStream in(bytes);
        InputStreamBuffer buffer(in);
        RecordingParser parser(buffer);
        EXPECT_EQ(parser.parse(), expected == kRtfOk);
        EXPECT_EQ(parser.parseError(), expected);

        const ExtractResult results[] = {extract<RTFTableTextExtractor>(bytes, 1 << 16),
                                         extract<RTFFnCommentExtractor>(bytes, 1 << 16)};
        const ExtractResult inSmallBlocks[] = {extract<RTFTableTextExtractor>(bytes, 97),
                                               extract<RTFFnCommentExtractor>(bytes, 97)};
        for (int kind = 0; kind < 2; ++kind) {
            SCOPED_TRACE(kind == 0 ? "table text" : "notes and comments");
            EXPECT_EQ(results[kind].ok, expected == kRtfOk);
            EXPECT_EQ(results[kind].error, expected);
            EXPECT_EQ(inSmallBlocks[kind].ok, results[kind].ok);
            EXPECT_EQ(inSmallBlocks[kind].error, results[kind].error);
            EXPECT_TRUE(inSmallBlocks[kind].text == results[kind].text);
        }
        if (expected == kRtfOk) ++read;
    }
    EXPECT_GT(read, 100);
}

// Every prefix of a few small files is refused or read without a fault.
TEST(RTFParserCorpus, EveryPrefixOfSmallFilesEndsCleanly) {
    int tried = 0;
    for (const auto& path : corpusFiles()) {
        std::string bytes = readFile(path);
        if (bytes.size() > 6000 || bytes.empty()) continue;
        SCOPED_TRACE(path.filename().string());
        for (size_t n = 0; n <= bytes.size(); ++n) {
            BlockInputStream in(bytes.substr(0, n), 97);
            InputStreamBuffer buffer(in);
            RecordingParser parser(buffer);
            if (!parser.parse()) {
                ASSERT_NE(parser.parseError(), 0);
            }
        }
        if (++tried == 6) break;
    }
    EXPECT_GT(tried, 0);
}

}  // namespace
}  // namespace vel
