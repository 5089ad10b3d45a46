#pragma once

#include <cstdio>

namespace vel {

// What veldump --text does: prints a document as the handheld shows it.
// Every paragraph of the body is one line (its text, then a line feed); a
// table is its plain text, a picture "[picture NAME]", a footnote or endnote
// the mark "[N]" and an annotation the mark "[aN]", numbered from 1 in the
// order of the text. When there are notes, an empty line follows the body,
// then one line per footnote ("[N] text"), then one per annotation
// ("[aN] AUTHOR: text", without "AUTHOR: " when no author is given).
// Bookmarks show nothing. A plain PalmDOC file prints its text. All bytes
// are written as stored. Messages go to err. Answers the exit status: 0
// fine, 1 the text records do not decompress or the rich stream does not
// parse (what came before the fault is printed), 2 the file cannot be
// opened or the output cannot be written, 3 not a readable document
// database.
int printDocumentText(const char* path, std::FILE* out, std::FILE* err);

}  // namespace vel
