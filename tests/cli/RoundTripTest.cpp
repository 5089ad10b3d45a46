// RTF of the corpus converted to a document and back: the result must be RTF
// that our own parser and an independent reader accept, with the words of the
// original in the same order. PalmDOC files of the corpus convert to RTF
// whose text is their source text.
#include <cctype>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "TempDir.h"
#include "cli/DocConverter.h"
#include "cli/ExitCode.h"
#include "cli/ExitCodePrinting.h"
#include "rtfread/RTFFnCommentExtractor.h"
#include "streams/FileInputStream.h"
#include "streams/InputStreamBuffer.h"
#include "streams/StringOutputStream.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;

// Corpus RTF files whose round-trip text differs from the original, and why.
const std::map<std::string, std::string> kKnownTextDifferences = {
};

struct Extracted {
    bool ok;
    std::string text;
};

// The plain text as our own reader sees it: a line feed per paragraph mark,
// footnotes and annotations included, other destinations skipped.
Extracted extractText(const std::string& path) {
    FileInputStream file;
    if (!file.open(path.c_str())) return {false, {}};
    InputStreamBuffer buffer(file);
    StringOutputStream out;
    RTFFnCommentExtractor extractor(buffer, out);
    bool ok = extractor.parse();
    return {ok, out.text()};
}

// The text without its white space: paragraph marks that the document adds
// or merges (a page break becomes a paragraph end) only move word boundaries.
std::string letters(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') out.push_back(c);
    }
    return out;
}

std::string letterDifference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    size_t from = i < 30 ? 0 : i - 30;
    return "character " + std::to_string(i) + " of " + std::to_string(a.size()) + "/" +
           std::to_string(b.size()) + ": original '" + a.substr(from, 80) + "' round trip '" +
           b.substr(from, 80) + "'";
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Where two word lists first part, with a little context.
std::string firstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    auto around = [i](const std::vector<std::string>& v) {
        std::string s;
        for (size_t k = i; k < v.size() && k < i + 6; ++k) s += v[k] + " ";
        return s;
    };
    return "word " + std::to_string(i) + " of " + std::to_string(a.size()) + "/" +
           std::to_string(b.size()) + ": original '" + around(a) + "' round trip '" + around(b) + "'";
}

// One outer group that closes at the end (only white space after it), never
// closing more groups than were opened.
bool wellFormed(const std::string& rtf) {
    int depth = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        char c = rtf[i];
        if (c == '\\') {
            // \binN: N raw bytes that may hold braces.
            auto digit = [&](size_t at) {
                return at < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[at])) != 0;
            };
            if (rtf.compare(i + 1, 3, "bin") == 0 && digit(i + 4)) {
                size_t end = i + 4;
                size_t n = 0;
                while (digit(end) && n < (1u << 30)) {
                    n = n * 10 + static_cast<size_t>(rtf[end++] - '0');
                }
                if (end < rtf.size() && rtf[end] == ' ') ++end;
                i = end + n - 1;
                continue;
            }
            ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth < 0) return false;
            if (depth == 0) return rtf.find_first_not_of(" \r\n", i + 1) == std::string::npos;
        }
    }
    return false;
}

bool haveUnrtf() { return std::system("command -v unrtf > /dev/null 2>&1") == 0; }

// The independent reader's verdict: it exits 0, writes its translation and
// reports no warning or error on the way (it exits 0 on most bad input, so
// its messages are what tells).
bool unrtfAccepts(const std::string& rtf, const std::string& textOut) {
    std::string messages = textOut + ".err";
    // --nopict: pictures are still read, but not written into the working folder.
    std::string command = "unrtf --nopict --text '" + rtf + "' > '" + textOut + "' 2> '" + messages + "'";
    int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    std::string err = readFile(messages);
    bool complained = err.find("Warning") != std::string::npos || err.find("rror") != std::string::npos;
    return !complained && readFile(textOut).find("Translation from RTF") != std::string::npos;
}

std::vector<fs::path> corpusRtfFiles() {
    std::vector<fs::path> files;
    for (const char* sub : {"", "odd"}) {
        fs::path dir = fs::path(VEL_CORPUS_DIR) / sub;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            if (entry.is_regular_file() && entry.path().extension() == ".rtf") files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(RoundTrip, CorpusRtfSurvivesDocumentAndBack) {
    bool independent = haveUnrtf();
    if (!independent && std::getenv("CI") != nullptr) {
        FAIL() << "unrtf is required under CI (apt-get install unrtf)";
    }
    std::vector<fs::path> files = corpusRtfFiles();
    ASSERT_FALSE(files.empty()) << "no corpus at " << VEL_CORPUS_DIR;

    int converted = 0;
    for (const fs::path& source : files) {
        SCOPED_TRACE(source.filename().string());
        TempDir dir;
        std::string doc = dir.file("doc.pdb"), back = dir.file("back.rtf");
        RtfToDocOptions options;
        options.input = source.c_str();
        options.output = doc.c_str();
        options.title = "round trip";
        if (convertRtfToDoc(options) != ExitCode::Ok) {
            continue;  // not every corpus file converts to a document
        }
        ++converted;
        ASSERT_EQ(convertDocToRtf(doc.c_str(), back.c_str(), nullptr), ExitCode::Ok);

        // (a) our own parser reads the result to its end.
        Extracted original = extractText(source.string());
        Extracted roundTrip = extractText(back);
        EXPECT_TRUE(roundTrip.ok) << "our parser refused the round trip";
        EXPECT_TRUE(wellFormed(readFile(back))) << "groups do not balance";

        // (b) the independent reader accepts it.
        if (independent) {
            EXPECT_TRUE(unrtfAccepts(back, dir.file("back.txt"))) << "unrtf refused it";
        }

        // (c) the same words in the same order, unless listed with a reason.
        std::string a = letters(original.text), b = letters(roundTrip.text);
        auto known = kKnownTextDifferences.find(source.filename().string());
        if (known == kKnownTextDifferences.end()) {
            EXPECT_TRUE(a == b) << letterDifference(a, b);
        } else {
            EXPECT_FALSE(a == b) << "listed as differing (" << known->second << ") but now agrees";
        }
    }
    EXPECT_GT(converted, 40);
    if (!independent) {
        GTEST_SKIP() << "unrtf is not installed: the independent reader's check was skipped";
    }
}

struct PalmDocCase {
    const char* pdb;
    const char* text;
};

// Each PalmDOC of the corpus with the file holding its text.
const PalmDocCase kPalmDocs[] = {
    {"gpl2_cal.pdb", "gpl2_cal.txt"},
    {"gpl2_t2p.pdb", "gpl2.txt"},
    {"gpl2_t2p_nc.pdb", "gpl2.txt"},
    {"phppdb_bookmark_test.pdb", "phppdb_bookmark_test.txt"},
    {"t2prepo_sample.pdb", "t2prepo_sample.txt"},
    {"t2prepo_sample_nc.pdb", "t2prepo_sample.txt"},
    {"tiny_t2p.pdb", "tiny.txt"},
    {"tiny_t2p_nc.pdb", "tiny.txt"},
    {"wap_excerpt_cal.pdb", "wap_excerpt_cal.txt"},
    {"wap_excerpt_t2p.pdb", "wap_excerpt_cp1252.txt"},
    {"odd/empty_t2p.pdb", "odd/empty.txt"},
};

TEST(RoundTrip, PalmDocConvertsToItsSourceText) {
    bool independent = haveUnrtf();
    for (const PalmDocCase& c : kPalmDocs) {
        SCOPED_TRACE(c.pdb);
        fs::path dir = fs::path(VEL_CORPUS_DIR) / "palmdoc";
        TempDir tmp;
        std::string rtf = tmp.file("out.rtf");
        ASSERT_EQ(convertDocToRtf((dir / c.pdb).c_str(), rtf.c_str(), nullptr), ExitCode::Ok);

        std::string expected = readFile((dir / c.text).string());
        // RTF readers drop raw carriage returns; every other byte must come back,
        // and the blank of the closing " }" is the one character added.
        std::erase(expected, '\r');
        expected += ' ';
        Extracted text = extractText(rtf);
        EXPECT_TRUE(text.ok);
        EXPECT_TRUE(text.text == expected) << firstDifference(words(expected), words(text.text));
        if (independent) {
            EXPECT_TRUE(unrtfAccepts(rtf, tmp.file("out.txt")));
        }
    }
}

}  // namespace
}  // namespace vel
