#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// Both extractors read every file the main parser reads; the text they give
// does not depend on where input blocks end. A file whose groups are still
// open at its end (tika_bin_control_word.rtf: its \bin10 data holds a "}")
// is read like the others, its groups closed there.
TEST(RTFParserCorpus, ExtractorsReadEveryFile) {
    int read = 0;
    for (const auto& path : corpusFiles()) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        std::string bytes = readFile(path);

        BlockInputStream in(bytes);
        InputStreamBuffer buffer(in);
        RecordingParser parser(buffer);
        EXPECT_TRUE(parser.parse());
        EXPECT_EQ(parser.parseError(), kRtfOk);
        EXPECT_EQ(parser.groupsClosedAtEnd() > 0, name == "tika_bin_control_word.rtf");

        const ExtractResult results[] = {extract<RTFTableTextExtractor>(bytes, 1 << 16),
                                         extract<RTFFnCommentExtractor>(bytes, 1 << 16)};
        const ExtractResult inSmallBlocks[] = {extract<RTFTableTextExtractor>(bytes, 97),
                                               extract<RTFFnCommentExtractor>(bytes, 97)};
        for (int kind = 0; kind < 2; ++kind) {
            SCOPED_TRACE(kind == 0 ? "table text" : "notes and comments");
            EXPECT_TRUE(results[kind].ok);
            EXPECT_EQ(results[kind].error, kRtfOk);
            EXPECT_EQ(inSmallBlocks[kind].ok, results[kind].ok);
            EXPECT_EQ(inSmallBlocks[kind].error, results[kind].error);
            EXPECT_TRUE(inSmallBlocks[kind].text == results[kind].text);
        }
        ++read;
    }
    EXPECT_GT(read, 100);
}

// Every prefix of a few small files is refused or read without a fault; a
// prefix read has all its groups closed.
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
            } else {
                ASSERT_EQ(parser.groupDepth(), 0);
            }
        }
        if (++tried == 6) break;
    }
    EXPECT_GT(tried, 0);
}

}  // namespace
}  // namespace vel
