#include "doc2rtf/DocTextRenderer.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "doc/DocInputStream.h"
#include "doc2rtf/BinParser.h"
#include "streams/InputStreamBuffer.h"
#include "writer/RichFormat.h"

namespace vel {

namespace {

// The bytes of s up to its first zero byte: the object kinds end their text
// with one, and an annotation's author follows it.
std::string_view untilZero(std::string_view s) {
    std::size_t end = s.find('\0');
    return end == std::string_view::npos ? s : s.substr(0, end);
}

// Builds the text from the binary parser's events, keeping the notes' texts
// for after the body.
class TextBuilder : public BinParser {
public:
    TextBuilder(InputStreamBuffer& input, std::string& out, std::vector<TextBookmark>& marks)
        : BinParser(input), out(out), marks(marks) {}

    bool onParagraphBreak() override {
        if (lineOpen) out += '\n';
        lineOpen = true;
        lineStart = out.size();
        lineHasObject = false;
        return true;
    }

    bool onTextPart(const char* data, int length, bool first, int remaining) override {
        // Ordinary text goes out where it lies; an object's text is whole
        // only at its last part.
        if (!charFormat.isSpecial()) {
            lineOpen = true;
            out.append(data, static_cast<std::size_t>(length));
            return true;
        }
        if (first) runText.clear();
        runText.append(data, static_cast<std::size_t>(length));
        if (remaining == 0) addObject();
        return true;
    }

    // Ends the last line, and adds the notes after the body.
    void finish(bool dropClosingBlank) {
        if (dropClosingBlank && lineOpen && !lineHasObject && out.size() == lineStart + 1 && out.back() == ' ') {
            // The line and its paragraph go: the line feed before it, when
            // there is one, ended the line before.
            out.resize(lineStart);
            lineOpen = false;
        }
        if (lineOpen) out += '\n';
        if (footnotes.empty() && annotations.empty()) return;
        out += '\n';
        for (std::size_t i = 0; i < footnotes.size(); ++i)
            addNote("[" + std::to_string(i + 1) + "]", footnotes[i]);
        for (std::size_t i = 0; i < annotations.size(); ++i)
            addNote("[a" + std::to_string(i + 1) + "]", annotations[i]);
    }

private:
    void addObject() {
        lineHasObject = true;
        std::string_view text = untilZero(runText);
        switch (charFormat.kind()) {
            case kRunPicture:
                // The name has no terminator; its bytes are shown as stored.
                out.append("[picture ").append(runText).append("]");
                break;
            case kRunTable:
                out.append(text);
                break;
            case kRunFootnote:
                footnotes.emplace_back(text);
                out.append("[" + std::to_string(footnotes.size()) + "]");
                break;
            case kRunAnnotation: {
                // The annotation text, a zero byte, the author ("*" when not given).
                std::string_view rest = std::string_view(runText).substr(
                    text.size() < runText.size() ? text.size() + 1 : runText.size());
                std::string_view author = untilZero(rest);
                std::string note;
                if (!author.empty() && author != "*") note.append(author).append(": ");
                note.append(text);
                annotations.push_back(std::move(note));
                out.append("[a" + std::to_string(annotations.size()) + "]");
                break;
            }
            case kRunBookmark:
                // Shows nothing and leaves the line as it is.
                marks.push_back({std::string(text), static_cast<uint32_t>(out.size()),
                                 (charFormat[2] & kHiddenBookmark) != 0});
                return;
            default:
                // Kinds unknown here show nothing.
                return;
        }
        lineOpen = true;
    }

    // A note's line: its mark, a space unless the text starts with one, the
    // text, and a line feed unless the text ends with one.
    void addNote(const std::string& mark, const std::string& text) {
        out += mark;
        if (text.empty() || (text.front() != ' ' && text.front() != '\t')) out += ' ';
        out += text;
        if (text.empty() || text.back() != '\n') out += '\n';
    }

    std::string& out;
    std::vector<TextBookmark>& marks;
    bool lineOpen = false;
    std::size_t lineStart = 0;   // where the text of the current line begins
    bool lineHasObject = false;  // the current line holds an object's run (a bookmark too): it stays
    std::string runText;
    std::vector<std::string> footnotes;
    std::vector<std::string> annotations;
};

}  // namespace

bool DocTextRenderer::render(DocPDB& database) {
    rendered.clear();
    marks.clear();
    error = 0;
    if (database.isRich()) {
        DocInputStream records(database);
        InputStreamBuffer buffer(records);
        TextBuilder builder(buffer, rendered, marks);
        if (!builder.parse()) {
            error = builder.parseError();
            return false;
        }
        builder.finish(dropBlank);
        return true;
    }
    // A plain PalmDOC database: its text records hold the text itself.
    const unsigned texts = database.textRecordCount();
    for (unsigned i = 0; i < texts; ++i) {
        DocTextRecord* record = database.textRecord(i);
        rendered.append(reinterpret_cast<const char*>(record->data()), record->size());
    }
    for (unsigned i = texts + 1; i < database.recordCount(); ++i) {
        if (auto* mark = dynamic_cast<DocBookmarkRecord*>(database.record(i))) {
            marks.push_back({mark->name(), mark->position(), false});
        }
    }
    std::stable_sort(marks.begin(), marks.end(),
                     [](const TextBookmark& a, const TextBookmark& b) { return a.position < b.position; });
    return true;
}

}  // namespace vel
