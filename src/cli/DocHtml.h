#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace vel {

class CodePage;

// What veldump --html does: writes one self-contained HTML page of a
// document, its text the text that --text prints (converted to UTF-8 from the
// code page of each run's font; Windows-1252 for tables and notes). Paragraphs keep their alignment, indents and spacing, runs their
// font (the font table's name, when it holds only safe characters, and a
// generic family), size, styles, colour and highlight (the colour table's
// entries). A table is its plain text in a preformatted block; a picture is
// an inline data URI when the companion (or the document) holds it as PNG or
// JPEG, else a labelled box with its name; footnotes and annotations are
// marks linking to a notes list after the body. Everything from the document
// is escaped, and the page forbids scripts and any load but data: images.
// Answers the exit status of printDocumentText: 0 fine, 1 the text records
// do not decompress or the rich stream does not parse (the page holds what
// came before the fault), 2 the file cannot be opened or the output cannot be
// written, 3 not a readable document database. Messages go to err.
int printDocumentHtml(const char* path, std::FILE* out, std::FILE* err);

// The parts of the page, public for their tests.
namespace html {

// Appends bytes as HTML text or attribute value: text of page (null:
// Windows-1252) as UTF-8, & < > " ' as references, control characters other
// than tab, line feed and carriage return (and the bytes the code page leaves
// unassigned) as U+FFFD.
void appendEscaped(std::string& out, std::string_view bytes, const CodePage* page = nullptr);

// The bytes of a picture as the document stores it: the RTF text of its
// "pict" group, whose data is hex digits (or \bin bytes). False when the
// text holds no pict group, or its data is malformed.
struct PictureData {
    std::string bytes;
    int widthTwips = 0;   // the picture's goal size scaled, 0 when not given
    int heightTwips = 0;
    std::string format;   // "PNG", "JPEG", "EMF", "WMF", "PICT" or "bitmap" as its keyword says; empty
};
bool decodePicture(std::string_view rtf, PictureData& picture);

// "image/png" or "image/jpeg" by the signature bytes, else nullptr.
const char* imageType(std::string_view bytes);

void appendBase64(std::string& out, std::string_view bytes);

}  // namespace html

}  // namespace vel
