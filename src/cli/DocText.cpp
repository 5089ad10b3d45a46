/*
 * Loads a document database from a path and prints the text rendered from it. Reading comes first
 * and ends the job with its own status on failure; then the records are decompressed, and only
 * after that does the renderer run over them.
 */
#include "cli/DocText.h"

#include <string>

#include "doc/DocPDB.h"
#include "doc2rtf/DocTextRenderer.h"
#include "streams/FileInputStream.h"

namespace vel {

int readDocumentFile(const char* path, DocPDB& database, std::FILE* err) {
    FileInputStream in;
    if (!in.open(path)) {
        std::fprintf(err, "%s: cannot open the file\n", path);
        return 2;
    }
    // read can report success on a stream that had an error, so both are asked.
    if (!database.read(in) || in.hadError()) {
        std::fprintf(err, "%s: not a readable document database\n", path);
        return 3;
    }
    return 0;
}

int printDocumentText(const char* path, std::FILE* out, std::FILE* err) {
    DocPDB database("");
    if (int read = readDocumentFile(path, database, err); read != 0) return read;
    int status = 0;
    DocTextRenderer renderer;
    if (!database.decompress()) {
        std::fprintf(err, "%s: a text record does not decompress\n", path);
        status = 1;
    } else if (!renderer.render(database)) {
        std::fprintf(err, "%s: rich stream: parse failed (code %d)\n", path, renderer.parseError());
        status = 1;
    }
    // What came before a fault in the rich stream is printed too.
    const std::string& text = renderer.text();
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), out);
    // Flushing brings out errors still held in the buffer. Status 2 replaces an earlier 1.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "%s: cannot write the text\n", path);
        return 2;
    }
    return status;
}

}  // namespace vel
