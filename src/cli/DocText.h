#pragma once

#include <cstdio>

namespace vel {

class DocPDB;

// Reads the database at path for veldump's views: 0, or the status with its
// message written to err (2 the file cannot be opened, 3 not a readable
// document database).
int readDocumentFile(const char* path, DocPDB& database, std::FILE* err);

// What veldump --text does: prints a document as the handheld shows it, as
// DocTextRenderer makes the text; bookmarks show nothing. A plain PalmDOC
// file prints its text. Messages go to err. Answers the exit status: 0
// fine, 1 the text records do not decompress or the rich stream does not
// parse (what came before the fault is printed), 2 the file cannot be
// opened or the output cannot be written, 3 not a readable document
// database.
int printDocumentText(const char* path, std::FILE* out, std::FILE* err);

}  // namespace vel
