#include "cli/DocText.h"

#include <string>
#include <string_view>
#include <vector>

#include "doc/DocInputStream.h"
#include "doc/DocPDB.h"
#include "doc2rtf/BinParser.h"
#include "streams/FileInputStream.h"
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

// Writes the body through the binary parser's events as it is read, and keeps
// the notes' texts for after the body.
class TextPrinter : public BinParser {
public:
    TextPrinter(InputStreamBuffer& input, std::FILE* out) : BinParser(input), out(out) {}

    bool onParagraphBreak() override {
        if (lineOpen) put("\n");
        lineOpen = true;
        return true;
    }

    bool onTextPart(const char* data, int length, bool first, int remaining) override {
        // Ordinary text goes out where it lies; an object's text is whole
        // only at its last part.
        if (!charFormat.isSpecial()) {
            lineOpen = true;
            put(std::string_view(data, static_cast<std::size_t>(length)));
            return true;
        }
        if (first) runText.clear();
        runText.append(data, static_cast<std::size_t>(length));
        if (remaining == 0) printObject();
        return true;
    }

    // Ends the last line, and prints the notes after the body.
    void finish() {
        if (lineOpen) put("\n");
        if (footnotes.empty() && annotations.empty()) return;
        put("\n");
        for (std::size_t i = 0; i < footnotes.size(); ++i)
            putNote("[" + std::to_string(i + 1) + "]", footnotes[i]);
        for (std::size_t i = 0; i < annotations.size(); ++i)
            putNote("[a" + std::to_string(i + 1) + "]", annotations[i]);
    }

private:
    void printObject() {
        std::string_view text = untilZero(runText);
        switch (charFormat.kind()) {
            case kRunPicture:
                // The name has no terminator; its bytes are shown as stored.
                put("[picture ");
                put(runText);
                put("]");
                break;
            case kRunTable:
                put(text);
                break;
            case kRunFootnote:
                footnotes.emplace_back(text);
                put("[" + std::to_string(footnotes.size()) + "]");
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
                put("[a" + std::to_string(annotations.size()) + "]");
                break;
            }
            default:
                // Bookmarks and kinds unknown here show nothing.
                return;
        }
        lineOpen = true;
    }

    // A note's line: its mark, a space unless the text starts with one, the
    // text, and a line feed unless the text ends with one.
    void putNote(const std::string& mark, const std::string& text) {
        put(mark);
        if (text.empty() || (text.front() != ' ' && text.front() != '\t')) put(" ");
        put(text);
        if (text.empty() || text.back() != '\n') put("\n");
    }

    void put(std::string_view bytes) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
    }

    std::FILE* out;
    bool lineOpen = false;
    std::string runText;
    std::vector<std::string> footnotes;
    std::vector<std::string> annotations;
};

}  // namespace

int printDocumentText(const char* path, std::FILE* out, std::FILE* err) {
    DocPDB database("");
    {
        FileInputStream in;
        if (!in.open(path)) {
            std::fprintf(err, "%s: cannot open the file\n", path);
            return 2;
        }
        if (!database.read(in) || in.hadError()) {
            std::fprintf(err, "%s: not a readable document database\n", path);
            return 3;
        }
    }
    int status = 0;
    if (!database.decompress()) {
        std::fprintf(err, "%s: a text record does not decompress\n", path);
        status = 1;
    } else if (database.isRich()) {
        DocInputStream records(database);
        InputStreamBuffer buffer(records);
        TextPrinter printer(buffer, out);
        if (printer.parse()) {
            printer.finish();
        } else {
            std::fprintf(err, "%s: rich stream: parse failed (code %d)\n", path, printer.parseError());
            status = 1;
        }
    } else {
        // A plain PalmDOC file: its text records hold the text itself.
        for (unsigned i = 0; i < database.textRecordCount(); ++i) {
            DocTextRecord* record = database.textRecord(i);
            if (record != nullptr) std::fwrite(record->data(), 1, record->size(), out);
        }
    }
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "%s: cannot write the text\n", path);
        return 2;
    }
    return status;
}

}  // namespace vel
