#pragma once

// The text runs of a rich document as its reader sees them, for the corpus
// tests: each paragraph break and each run with its format, adjacent text
// runs of one format merged (where a writer cuts a run is not content).
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "doc/DocInputStream.h"
#include "doc/DocPDB.h"
#include "doc2rtf/BinParser.h"
#include "streams/FileInputStream.h"
#include "streams/InputStreamBuffer.h"
#include "writer/RichFormat.h"

namespace vel::test {

struct DocRun {
    bool paragraph = false;  // a paragraph break: format holds its paragraph bytes
    std::vector<uint8_t> format;
    std::string text;
    bool operator==(const DocRun&) const = default;
};

struct DocContent {
    bool ok = false;  // the file read, decompressed and parsed as a rich document
    std::vector<DocRun> runs;
    std::set<std::string> pictureNames;  // names of the pictures stored in it
};

class RunCollector : public BinParser {
public:
    RunCollector(InputStreamBuffer& input, DocContent& content) : BinParser(input), content(content) {}

    bool onParagraphBreak() override {
        content.runs.push_back({true, {paragraphFormat.bytes.begin(), paragraphFormat.bytes.end()}, {}});
        return true;
    }
    // A run's text arrives in pieces where it crosses a record.
    bool onTextPart(const char* data, int length, bool first, int remaining) override {
        if (first) pending.clear();
        pending.append(data, static_cast<size_t>(length));
        return remaining != 0 || onText(pending.data(), static_cast<int>(pending.size()));
    }
    bool onText(const char* text, int length) override {
        std::vector<uint8_t> format(charFormat.bytes.begin(), charFormat.bytes.end());
        auto& runs = content.runs;
        if (!charFormat.isSpecial() && !runs.empty() && !runs.back().paragraph && runs.back().format == format) {
            runs.back().text.append(text, static_cast<size_t>(length));
        } else {
            runs.push_back({false, std::move(format), std::string(text, static_cast<size_t>(length))});
        }
        return true;
    }
    void onSideBlock(int subtype, const char* data, int length) override {
        if (subtype == kSidePicture) {
            std::string block(data, static_cast<size_t>(length));
            content.pictureNames.insert(block.substr(0, block.find('\0')));
        }
    }

private:
    DocContent& content;
    std::string pending;
};

// The runs of the rich document at path; ok is false when it is not one.
inline DocContent readDocument(const std::string& path) {
    DocContent content;
    FileInputStream file;
    if (!file.open(path.c_str())) return content;
    DocPDB document("");
    if (!document.read(file) || !document.decompress() || !document.isRich()) return content;
    DocInputStream text(document);
    InputStreamBuffer buffer(text);
    RunCollector collector(buffer, content);
    content.ok = collector.parse();
    return content;
}

// The text a reader of the document sees: run text, the plain text of
// tables, notes and annotations (up to the zero byte that ends it), a line
// feed per paragraph break; picture and bookmark names are no text.
inline std::string documentText(const DocContent& content) {
    std::string out;
    for (const DocRun& run : content.runs) {
        if (run.paragraph) {
            out.push_back('\n');
            continue;
        }
        uint8_t kind = run.format[3];
        if ((kind & kCharSpecial) == 0) {
            out += run.text;
        } else if (kind == kRunTable || kind == kRunFootnote || kind == kRunAnnotation) {
            out += ' ';
            out += run.text.substr(0, run.text.find('\0'));
            out += ' ';
        }
    }
    return out;
}

}  // namespace vel::test
