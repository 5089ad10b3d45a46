// Every corpus RTF that converts to a document survives RTF -> document ->
// RTF -> document: the two documents hold the same text runs. The documents
// are compared, not the RTF: what the handheld shows is the document, and
// the RTF of two equal documents may still differ in its spelling. "Same"
// is the sequence of paragraph breaks (with their format bytes) and runs
// (format bytes and text, special runs with their object text), adjacent
// runs of one format merged, with two allowances for what carries no
// content: bytes 0-1 of a bookmark run (the format in force when it was
// written, no object index), and the one blank that the RTF writer's closing
// " }" adds at the end of the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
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
using test::DocContent;
using test::DocRun;
using test::TempDir;

// Corpus files whose second document differs from the first, and why; the
// test fails when a listed file comes through whole, so the list shrinks as
// the faults are fixed.
const std::map<std::string, std::string> kKnownDifferences = {
    {"gen_calibre_features.rtf", "page break before of a paragraph without text is lost"},
    {"gen_calibre_img.rtf", "page break before of a paragraph without text is lost"},
    {"gen_lo_inline_formatting.rtf", "a bookmark name written twice comes back renamed (_GoBack1)"},
    {"gen_lo_pageref.rtf", "a bookmark name written twice comes back renamed"},
    {"gen_lo_sampler_landscape.rtf", "a paragraph break with page break before is added"},
    {"gen_pandoc_notes.rtf", "the outline level of a paragraph is lost"},
    {"gen_pandoc_tables.rtf", "the outline level of a paragraph is lost"},
    {"pandoc_table_nested.rtf", "a paragraph break is added after a table"},
    {"pandoc_writer.rtf", "the outline level of a paragraph is lost"},
    {"phprtflite_footnotes.rtf", "a paragraph break is added after a table"},
    {"phprtflite_image_strings.rtf", "a paragraph break is added after a table"},
    {"rtf2xml_old3_from_web.rtf", "a paragraph break is added after a table"},
    {"rtf2xml_toc_mac.rtf", "the outline level of a paragraph is lost"},
    {"pandoc_heading.rtf", "the outline level of a paragraph is lost"},
    {"rpk_text_conversion.rtf", "the outline level of a paragraph is lost"},
    {"rtfpipe_issue23.rtf", "line spacing of 1.5 lines (\\sl360\\slmult1) comes back as at least 18 points"},
    {"rtfpipe_issue34.rtf", "a paragraph break is added after a table"},
    {"rtfpipe_issue35.rtf", "page break before of a paragraph without text is lost"},
    {"rtfpipe_issue46.rtf", "the outline level of a paragraph is lost"},
    {"rtfpipe_issue50.rtf", "a paragraph break is added after a table"},
    {"rtfpipe_issue52_fromhtml.rtf", "font numbers change: a font is left out of the second table"},
    {"tika_bold_plain.rtf", "page break before of a paragraph without text is lost"},
    {"tika_various.rtf", "line spacing of 1.15 lines (\\sl276\\slmult1) comes back as at least 12 points"},
    {"tika_japanese.rtf", "font numbers change: a font is left out of the second table"},
};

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

std::string describe(const DocRun& run) {
    std::string format;
    for (uint8_t b : run.format) format += std::to_string(b) + " ";
    if (run.paragraph) return "paragraph break [" + format + "]";
    std::string text = run.text.substr(0, 60);
    std::replace(text.begin(), text.end(), '\0', '|');
    return "run [" + format + "] '" + text + "'";
}

// Where two documents first part.
std::string firstDifference(const DocContent& a, const DocContent& b) {
    size_t i = 0;
    while (i < a.runs.size() && i < b.runs.size() && a.runs[i] == b.runs[i]) ++i;
    std::string at = "item " + std::to_string(i) + " of " + std::to_string(a.runs.size()) + "/" +
                     std::to_string(b.runs.size());
    std::string first = i < a.runs.size() ? describe(a.runs[i]) : "(end)";
    std::string second = i < b.runs.size() ? describe(b.runs[i]) : "(end)";
    return at + ": first " + first + ", second " + second;
}

void normalise(DocContent& content) {
    for (DocRun& run : content.runs) {
        if (!run.paragraph && run.format[3] == kRunBookmark) run.format[0] = run.format[1] = 0;
    }
}

// The second document without the blank that the closing of the RTF added.
void dropClosingBlank(DocContent& content) {
    if (content.runs.empty()) return;
    DocRun& last = content.runs.back();
    if (last.paragraph || (last.format[3] & kCharSpecial) != 0 || last.text.empty() || last.text.back() != ' ') {
        return;
    }
    last.text.pop_back();
    if (last.text.empty()) content.runs.pop_back();
}

ExitCode toDocument(const std::string& rtf, const std::string& doc) {
    RtfToDocOptions options;
    options.input = rtf.c_str();
    options.output = doc.c_str();
    options.title = "round trip";
    return convertRtfToDoc(options);
}

TEST(CorpusRoundTrip, SecondDocumentHoldsTheSameTextRuns) {
    std::vector<fs::path> files = corpusRtfFiles();
    ASSERT_FALSE(files.empty()) << "no corpus at " << VEL_CORPUS_DIR;
    int compared = 0;
    for (const fs::path& source : files) {
        std::string name = source.filename().string();
        SCOPED_TRACE(name);
        TempDir dir;
        std::string first = dir.file("first.pdb"), rtf = dir.file("first.rtf"), second = dir.file("second.pdb");
        if (toDocument(source.string(), first) != ExitCode::Ok) continue;  // refused: not this test's matter
        ++compared;
        auto known = kKnownDifferences.find(name);
        ASSERT_EQ(convertDocToRtf(first.c_str(), rtf.c_str(), nullptr), ExitCode::Ok);
        ExitCode back = toDocument(rtf, second);
        if (back != ExitCode::Ok) {
            EXPECT_NE(known, kKnownDifferences.end()) << "the RTF written is refused: exit " << exitStatus(back);
            continue;
        }
        DocContent a = test::readDocument(first), b = test::readDocument(second);
        ASSERT_TRUE(a.ok && b.ok);
        normalise(a);
        normalise(b);
        dropClosingBlank(b);
        bool same = a.runs == b.runs;
        if (known == kKnownDifferences.end()) {
            EXPECT_TRUE(same) << firstDifference(a, b);
        } else {
            EXPECT_FALSE(same) << "listed as differing (" << known->second << ") but now the same";
        }
    }
    EXPECT_GT(compared, 40);
}

}  // namespace
}  // namespace vel
