// Every corpus RTF read by velconv against an independent reader (unrtf) of
// the same file: the words and the Windows-1252 characters of the document
// velconv makes, against those of the reader's HTML translation.
//
// The rules, chosen so that the reader's own quirks do not count:
// - The reader's HTML is UTF-8 (the charset it declares; another is a
//   failure). Its head (title, author, comments with its banner and font
//   count) is left out; tags are dropped, a line break, paragraph or table
//   tag separates words; entities (&eacute;, &#8220;) become their
//   characters.
// - Our side is the text the document holds: runs, the plain text of tables,
//   notes and annotations, a line feed per paragraph; its bytes are taken as
//   Windows-1252 (what the document's text is in for all but fonts of other
//   code pages, whose words the next rule leaves out).
// - A word is a run of ASCII letters and digits, Windows-1252 letters and any
//   character beyond Windows-1252; words holding one of the latter are left
//   out (they depend on a font's code page), the rest compared without case
//   as sets: the figure is the count of the reader's distinct words that our
//   document lacks.
// - Non-ASCII characters that Windows-1252 holds are counted as multisets:
//   kept is, summed over characters, the lesser of the two counts; total is
//   the reader's count. The no-break space is left out: the reader writes
//   &nbsp; for every space after the first of a run, and velconv reads \~
//   as a plain space.
//
// The remaining differences per file are in tests/data/corpus/FIDELITY.txt;
// a file that gets worse than listed fails. With VEL_FIDELITY_UPDATE=1 the
// test rewrites that table from the current build instead (keeping the
// reasons of files already listed). The test also prints the corpus figures:
// files refused that the reader opens, the share of Windows-1252 characters
// kept, footnotes and pictures kept; VEL_MEASURES=1 adds the files that lose
// any, which tools/corpus_measures.sh shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "DocumentRuns.h"
#include "TempDir.h"
#include "cli/DocConverter.h"
#include "cli/ExitCode.h"
#include "cli/ExitCodePrinting.h"
#include "writer/RichFormat.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;

// Windows-1252 bytes 0x80-0x9F as Unicode; 0 where the code page has none.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool inCp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return true;
    return std::find(std::begin(kCp1252High), std::end(kCp1252High), c) != std::end(kCp1252High);
}

std::u32string fromCp1252(const std::string& bytes) {
    std::u32string out;
    for (unsigned char b : bytes) {
        char32_t c = b;
        if (b >= 0x80 && b < 0xA0) c = kCp1252High[b - 0x80] != 0 ? kCp1252High[b - 0x80] : 0xFFFD;
        out.push_back(c);
    }
    return out;
}

std::u32string fromUtf8(const std::string& bytes) {
    std::u32string out;
    for (size_t i = 0; i < bytes.size();) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= bytes.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        out.push_back(c);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// The entities of HTML 4 for U+00A0-U+00FF, in order, and those of the rest
// of Windows-1252 and of the markup characters.
constexpr const char* kLatin1Entities[96] = {
    "nbsp",   "iexcl", "cent",  "pound",  "curren", "yen",    "brvbar", "sect",  "uml",    "copy",
    "ordf",   "laquo", "not",   "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",  "sup3",
    "acute",  "micro", "para",  "middot", "cedil",  "sup1",   "ordm",   "raquo", "frac14", "frac12",
    "frac34", "iquest", "Agrave", "Aacute", "Acirc", "Atilde", "Auml",  "Aring", "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc", "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",  "ETH",    "Ntilde",
    "Ograve", "Oacute", "Ocirc", "Otilde", "Ouml",  "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
    "Uuml",   "Yacute", "THORN", "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",  "aring",
    "aelig",  "ccedil", "egrave", "eacute", "ecirc", "euml",  "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc", "otilde", "ouml",  "divide", "oslash", "ugrave",
    "uacute", "ucirc", "uuml",  "yacute", "thorn",  "yuml"};

const std::map<std::string, char32_t>& namedEntities() {
    static const std::map<std::string, char32_t> table = [] {
        std::map<std::string, char32_t> t = {
            {"amp", '&'},       {"lt", '<'},        {"gt", '>'},        {"quot", '"'},     {"apos", '\''},
            {"euro", 0x20AC},   {"sbquo", 0x201A},  {"fnof", 0x0192},   {"bdquo", 0x201E}, {"hellip", 0x2026},
            {"dagger", 0x2020}, {"Dagger", 0x2021}, {"circ", 0x02C6},   {"permil", 0x2030}, {"Scaron", 0x0160},
            {"lsaquo", 0x2039}, {"OElig", 0x0152},  {"lsquo", 0x2018},  {"rsquo", 0x2019}, {"ldquo", 0x201C},
            {"rdquo", 0x201D},  {"bull", 0x2022},   {"ndash", 0x2013},  {"mdash", 0x2014}, {"tilde", 0x02DC},
            {"trade", 0x2122},  {"scaron", 0x0161}, {"rsaquo", 0x203A}, {"oelig", 0x0153}, {"Yuml", 0x0178},
            {"Zcaron", 0x017D}, {"zcaron", 0x017E}};
        for (int i = 0; i < 96; ++i) t[kLatin1Entities[i]] = static_cast<char32_t>(0xA0 + i);
        return t;
    }();
    return table;
}

// The reader's HTML as text: see the rules above. An unknown named entity
// stands for a character beyond Windows-1252.
std::u32string htmlText(const std::u32string& html) {
    std::u32string out;
    size_t bodyAt = html.find(U"<body");
    size_t i = bodyAt == std::u32string::npos ? 0 : bodyAt;
    while (i < html.size()) {
        char32_t c = html[i];
        if (c == '<') {
            size_t end = html.find('>', i);
            if (end == std::u32string::npos) break;
            std::u32string tag = html.substr(i + 1, end - i - 1);
            std::string name;
            for (char32_t t : tag) {
                if (t == ' ' || (t == '/' && !name.empty())) break;
                if (t != '/') name.push_back(static_cast<char>(std::tolower(static_cast<int>(t & 0x7F))));
            }
            if (name == "br" || name == "p" || name == "td" || name == "tr" || name == "table" || name == "li" ||
                name == "div" || name == "hr") {
                out.push_back(' ');
            }
            i = end + 1;
        } else if (c == '&') {
            size_t end = html.find(';', i);
            if (end == std::u32string::npos || end - i > 12) {
                out.push_back(c);
                ++i;
                continue;
            }
            std::string name;
            for (size_t k = i + 1; k < end; ++k) name.push_back(static_cast<char>(html[k] & 0x7F));
            char32_t decoded = 0xFFFD;
            if (!name.empty() && name[0] == '#') {
                bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
                decoded = static_cast<char32_t>(std::strtoul(name.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10));
            } else if (auto found = namedEntities().find(name); found != namedEntities().end()) {
                decoded = found->second;
            }
            out.push_back(decoded);
            i = end + 1;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

bool isCp1252Letter(char32_t c) {
    if (c < 0x80) return std::isalnum(static_cast<int>(c)) != 0;
    if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
    if (c >= 0xC0 && c <= 0xFF) return c != 0xD7 && c != 0xF7;
    return c == 0x0160 || c == 0x0161 || c == 0x0152 || c == 0x0153 || c == 0x017D || c == 0x017E ||
           c == 0x0178 || c == 0x0192;
}

char32_t lower(char32_t c) {
    if (c < 0x80) return static_cast<char32_t>(std::tolower(static_cast<int>(c)));
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    return c;
}

std::set<std::u32string> wordSet(const std::u32string& text) {
    std::set<std::u32string> words;
    std::u32string word;
    bool foreign = false;
    auto finish = [&] {
        if (!word.empty() && !foreign) words.insert(word);
        word.clear();
        foreign = false;
    };
    for (char32_t c : text) {
        bool beyond = !inCp1252(c) && c != 0xFFFD;
        if (isCp1252Letter(c) || beyond) {
            word.push_back(lower(c));
            foreign = foreign || beyond;
        } else {
            finish();
        }
    }
    finish();
    return words;
}

std::map<char32_t, long> nonAsciiCounts(const std::u32string& text) {
    std::map<char32_t, long> counts;
    for (char32_t c : text) {
        if (c >= 0x80 && c != 0xFFFD && c != 0x00A0 && inCp1252(c)) ++counts[c];
    }
    return counts;
}

std::string utf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// What the source holds: footnote groups (starred or not) and pictures
// (\pict groups, not counting Word's \nonshppict copy of a \shppict one).
struct SourceCounts {
    long footnotes = 0;
    long pictures = 0;
};

SourceCounts countSource(const std::string& rtf) {
    SourceCounts counts;
    std::vector<bool> copy;  // per open group: inside a \nonshppict group
    bool groupStart = false;  // no control word yet in the innermost group
    for (size_t i = 0; i < rtf.size(); ++i) {
        char c = rtf[i];
        if (c == '{') {
            copy.push_back(!copy.empty() && copy.back());
            groupStart = true;
        } else if (c == '}') {
            if (!copy.empty()) copy.pop_back();
            groupStart = false;
        } else if (c == '\\' && i + 1 < rtf.size()) {
            char next = rtf[i + 1];
            if (!std::isalpha(static_cast<unsigned char>(next))) {
                ++i;
                if (next != '*') groupStart = false;
                if (next == '\'') i += 2;
                continue;
            }
            size_t end = i + 1;
            while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[end]))) ++end;
            std::string word = rtf.substr(i + 1, end - i - 1);
            size_t digits = end;
            if (digits < rtf.size() && rtf[digits] == '-') ++digits;
            while (digits < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[digits]))) ++digits;
            long parameter = digits > end ? std::strtol(rtf.c_str() + end, nullptr, 10) : 0;
            i = digits - 1;
            if (i + 1 < rtf.size() && rtf[i + 1] == ' ') ++i;
            if (word == "bin" && parameter > 0) i += static_cast<size_t>(parameter);
            bool inCopy = !copy.empty() && copy.back();
            if (groupStart) {
                if (word == "nonshppict" && !copy.empty()) copy.back() = true;
                if (word == "footnote" && !inCopy) ++counts.footnotes;
                if (word == "pict" && !inCopy) ++counts.pictures;
            }
            groupStart = false;
        } else if (c != '\r' && c != '\n') {
            groupStart = false;
        }
    }
    return counts;
}

// What the document keeps of them: footnote marks, and picture marks whose
// picture is stored (in the companion or the document itself).
SourceCounts countDocument(const test::DocContent& document, const test::DocContent& companion) {
    SourceCounts counts;
    for (const test::DocRun& run : document.runs) {
        if (run.paragraph) continue;
        if (run.format[3] == kRunFootnote) ++counts.footnotes;
        if (run.format[3] == kRunPicture &&
            (companion.pictureNames.count(run.text) != 0 || document.pictureNames.count(run.text) != 0)) {
            ++counts.pictures;
        }
    }
    return counts;
}

// Files whose characters the reader gets wrong, left out of the corpus share
// of characters kept (their table lines still hold).
const std::map<std::string, std::string> kReaderMisreads = {
    {"rtfpipe_parser_test6_macjapanese.rtf",
     "Shift-JIS text without a double-byte font: the reader decodes every byte as a Mac character"},
};

bool haveUnrtf() { return std::system("command -v unrtf > /dev/null 2>&1") == 0; }

struct ReaderText {
    bool opened = false;
    std::u32string text;
};

// The reader's translation: it opens a file when it exits 0 and writes its
// document, warnings or not.
ReaderText readWithUnrtf(const std::string& rtf, const TempDir& dir) {
    std::string html = dir.file("reader.html"), messages = dir.file("reader.err");
    std::string command = "unrtf --nopict --html '" + rtf + "' > '" + html + "' 2> '" + messages + "'";
    int status = std::system(command.c_str());
    ReaderText result;
    std::string out = readFile(html);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.find("<body") == std::string::npos) return result;
    EXPECT_NE(out.find("charset=utf-8"), std::string::npos) << "the reader wrote another charset";
    result.opened = true;
    result.text = htmlText(fromUtf8(out));
    return result;
}

// One line of the table: the figures of a file and why they are not perfect.
struct Fidelity {
    bool refused = false;   // velconv refuses the file
    long missingWords = 0;  // distinct reader words that the document lacks
    long kept = 0;          // Windows-1252 non-ASCII characters kept
    long total = 0;         // ... that the reader holds
    std::string reason;
};

const char* kTableName = "FIDELITY.txt";
const char* kTableHeader =
    "# Corpus RTF against an independent reader (tests/cli/FidelityCorpusTest.cpp): per file, the\n"
    "# reader's distinct words that velconv's document lacks, its Windows-1252 non-ASCII characters\n"
    "# kept / total, and why. \"refused\": velconv refuses the file. A file must not get worse;\n"
    "# VEL_FIDELITY_UPDATE=1 rewrites this table from the current build, keeping the reasons.\n"
    "# file\tmissing words\tkept/total\treason\n";

std::map<std::string, Fidelity> readTable(const std::string& path) {
    std::map<std::string, Fidelity> table;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
        if (fields.size() < 3) continue;
        Fidelity f;
        f.refused = fields[1] == "refused";
        if (!f.refused) {
            f.missingWords = std::stol(fields[1]);
            size_t slash = fields[2].find('/');
            f.kept = std::stol(fields[2].substr(0, slash));
            f.total = std::stol(fields[2].substr(slash + 1));
        }
        f.reason = fields.size() > 3 ? fields[3] : "";
        table[fields[0]] = f;
    }
    return table;
}

// A first guess at the reason, from what the source holds, for files new
// to the table.
std::string guessReason(const std::string& rtf, const Fidelity& f) {
    if (f.missingWords == 0 && f.kept == f.total && !f.refused) return "";
    std::vector<std::string> parts;
    auto has = [&rtf](const char* s) { return rtf.find(s) != std::string::npos; };
    if (f.refused) parts.push_back("refused");
    if (has("\\u") && f.kept < f.total) parts.push_back("\\uN ignored");
    if (has("{\\*\\footnote") || has("{\\*\\fldrslt")) parts.push_back("starred groups dropped");
    if (has("\\cell")) parts.push_back("table cell text");
    if (has("\\fldinst")) parts.push_back("field instructions the reader shows");
    if (parts.empty()) parts.push_back("to be explained");
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
    return out;
}

std::vector<fs::path> corpusRtfFiles() {
    std::vector<fs::path> files;
    for (const char* sub : {"", "odd"}) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fs::path(VEL_CORPUS_DIR) / sub, ec)) {
            if (entry.is_regular_file() && entry.path().extension() == ".rtf") files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string sample(const std::set<std::u32string>& words) {
    std::string out;
    int n = 0;
    for (const auto& w : words) {
        if (n++ == 12) return out + " ...";
        out += " " + utf8(w);
    }
    return out;
}

TEST(FidelityCorpus, NoFileWorseThanListedAgainstAnIndependentReader) {
    if (!haveUnrtf()) {
        if (std::getenv("CI") != nullptr) FAIL() << "unrtf is required under CI (apt-get install unrtf)";
        GTEST_SKIP() << "unrtf is not installed";
    }
    const std::string tablePath = (fs::path(VEL_CORPUS_DIR) / kTableName).string();
    const bool update = std::getenv("VEL_FIDELITY_UPDATE") != nullptr;
    const bool details = std::getenv("VEL_MEASURES") != nullptr;
    const std::map<std::string, Fidelity> listed = readTable(tablePath);
    std::map<std::string, Fidelity> measured;
    long refusedOpened = 0, kept = 0, total = 0;
    SourceCounts present, keptObjects;

    for (const fs::path& source : corpusRtfFiles()) {
        std::string name = fs::relative(source, VEL_CORPUS_DIR).string();
        SCOPED_TRACE(name);
        TempDir dir;
        ReaderText reader = readWithUnrtf(source.string(), dir);
        if (!reader.opened) continue;  // nothing to compare against
        std::string rtf = readFile(source.string());
        SourceCounts inSource = countSource(rtf);
        present.footnotes += inSource.footnotes;
        present.pictures += inSource.pictures;

        Fidelity f;
        std::map<char32_t, long> theirs = nonAsciiCounts(reader.text);
        for (const auto& [c, n] : theirs) f.total += n;
        std::set<std::u32string> theirWords = wordSet(reader.text), missing;

        std::string doc = dir.file("doc.pdb");
        RtfToDocOptions options;
        options.input = source.c_str();
        options.output = doc.c_str();
        options.title = "fidelity";
        if (convertRtfToDoc(options) != ExitCode::Ok) {
            f.refused = true;
            ++refusedOpened;
            if (details) std::printf("%s: refused, the reader opens it\n", name.c_str());
        } else {
            test::DocContent content = test::readDocument(doc);
            ASSERT_TRUE(content.ok);
            test::DocContent companion = test::readDocument(companionPath(doc, nullptr));
            SourceCounts inDocument = countDocument(content, companion);
            if (details && (inDocument.footnotes != inSource.footnotes || inDocument.pictures != inSource.pictures)) {
                std::printf("%s: footnotes %ld of %ld, pictures %ld of %ld\n", name.c_str(), inDocument.footnotes,
                            inSource.footnotes, inDocument.pictures, inSource.pictures);
            }
            keptObjects.footnotes += inDocument.footnotes;
            keptObjects.pictures += inDocument.pictures;
            std::u32string ours = fromCp1252(test::documentText(content));
            std::map<char32_t, long> ourCounts = nonAsciiCounts(ours);
            for (const auto& [c, n] : theirs) f.kept += std::min(n, ourCounts[c]);
            std::set<std::u32string> ourWords = wordSet(ours);
            std::set_difference(theirWords.begin(), theirWords.end(), ourWords.begin(), ourWords.end(),
                                std::inserter(missing, missing.end()));
            f.missingWords = static_cast<long>(missing.size());
        }
        if (kReaderMisreads.count(name) == 0) {
            kept += f.kept;
            total += f.total;
        }
        auto was = listed.find(name);
        f.reason = was != listed.end() ? was->second.reason : guessReason(rtf, f);
        measured[name] = f;
        if (update) continue;

        if (was == listed.end()) {
            EXPECT_TRUE(!f.refused && f.missingWords == 0 && f.kept == f.total)
                << "not in " << kTableName << ": refused " << f.refused << ", missing words " << f.missingWords
                << ":" << sample(missing) << ", characters kept " << f.kept << "/" << f.total;
            continue;
        }
        const Fidelity& limit = was->second;
        EXPECT_TRUE(!f.refused || limit.refused) << "now refused";
        if (f.refused || limit.refused) continue;
        EXPECT_LE(f.missingWords, limit.missingWords) << "more words lost than listed:" << sample(missing);
        EXPECT_GE(f.kept, std::min(limit.kept, f.total)) << "fewer characters kept than listed, of " << f.total;
    }

    std::printf("corpus figures against the reader: %ld files refused that it opens; %ld of %ld (%.1f%%) "
                "Windows-1252 non-ASCII characters kept (%zu files the reader misreads left out); footnotes %ld "
                "of %ld; pictures %ld of %ld\n",
                refusedOpened, kept, total, total == 0 ? 100.0 : 100.0 * static_cast<double>(kept) / total,
                kReaderMisreads.size(),
                keptObjects.footnotes, present.footnotes, keptObjects.pictures, present.pictures);
    if (update) {
        std::ofstream out(tablePath, std::ios::trunc);
        out << kTableHeader;
        for (const auto& [name, f] : measured) {
            if (!f.refused && f.missingWords == 0 && f.kept == f.total) continue;
            out << name << '\t';
            if (f.refused) {
                out << "refused\t-";
            } else {
                out << f.missingWords << '\t' << f.kept << '/' << f.total;
            }
            out << '\t' << f.reason << '\n';
        }
        std::printf("rewrote %s\n", tablePath.c_str());
    }
}

}  // namespace
}  // namespace vel
