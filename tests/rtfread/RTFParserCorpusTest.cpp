#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RecordingParser.h"
#include "rtfread/RTFFnCommentExtractor.h"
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

TEST(RTFParserCorpus, ExtractorsReadEveryFile) {
    for (const auto& path : corpusFiles()) {
        SCOPED_TRACE(path.filename().string());
        std::string bytes = readFile(path);
        for (int kind = 0; kind < 2; ++kind) {
            BlockInputStream in(bytes);
            InputStreamBuffer buffer(in);
            StringOutputStream out;
            if (kind == 0) {
                RTFTableTextExtractor e(buffer, out);
                (void)e.parse();
            } else {
                RTFFnCommentExtractor e(buffer, out);
                (void)e.parse();
            }
        }
    }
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
