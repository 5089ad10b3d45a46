#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "doc/DocPDB.h"

namespace vel {

// A bookmark of a document and where it lies in the document's text.
struct TextBookmark {
    std::string name;        // the bytes up to the first zero byte, as stored
    uint32_t position = 0;   // byte offset into the text
    bool hidden = false;     // a rich document's bookmark marked hidden (its name starts with '_')
};

// Makes the text of a document as the handheld shows it. Every paragraph of
// the body is one line (its text, then a line feed); a table is its plain
// text, a picture "[picture NAME]", a footnote or endnote the mark "[N]" and
// an annotation the mark "[aN]", numbered from 1 in the order of the text.
// When there are notes, an empty line follows the body, then one line per
// footnote ("[N] text"), then one per annotation ("[aN] AUTHOR: text",
// without "AUTHOR: " when no author is given). Bookmarks show nothing; each
// is listed with the offset of the text that follows it. A plain PalmDOC
// database gives its text records' bytes and its bookmark records. All bytes
// are kept as stored.
class DocTextRenderer {
public:
    // With dropClosingBlank, a last paragraph of the body that holds nothing
    // but one blank of ordinary text is left out: it is what the closing
    // " }" of the RTF written of a plain text leaves after its last
    // paragraph, so that the text comes back as it was.
    explicit DocTextRenderer(bool dropClosingBlank = false) : dropBlank(dropClosingBlank) {}

    // Renders a decompressed database. False when its rich stream does not
    // parse: text() then holds what came before the fault, parseError() the
    // parser's code.
    [[nodiscard]] bool render(DocPDB& database);

    const std::string& text() const { return rendered; }
    // In text order; bookmarks at one offset in the order stored.
    const std::vector<TextBookmark>& bookmarks() const { return marks; }
    int parseError() const { return error; }

private:
    bool dropBlank;
    std::string rendered;
    std::vector<TextBookmark> marks;
    int error = 0;
};

}  // namespace vel
