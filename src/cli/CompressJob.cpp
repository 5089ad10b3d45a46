#include <string>

#include "cli/DocConverter.h"
#include "doc/DocPDB.h"
#include "streams/AtomicFileOutputStream.h"
#include "streams/FileInputStream.h"
#include "streams/StringOutputStream.h"

namespace vel {

namespace {

// Replaces the file at path (the target when path is a symbolic link) by
// contents, whole or not at all: the new file keeps the original's
// permission bits, owner and group where they may be set. A file with
// several hard links is refused, as a rename would split its names.
ExitCode replaceFile(const char* path, const std::string& contents) {
    AtomicFileOutputStream out;
    if (ExitCode opened = openOutput(out, path, LinkPolicy::Follow); opened != ExitCode::Ok) {
        return opened;
    }
    bool written = out.writeBytes(contents.data(), static_cast<unsigned>(contents.size())) ==
                   static_cast<int>(contents.size());
    return written && out.commit() ? ExitCode::Ok : ExitCode::WriteFailed;
}

}  // namespace

// Compresses a document file in place. The file is rewritten only when that
// loses nothing: a database from which reading dropped records (foreign
// categories, invalid bookmarks, side records that are not ours) is refused
// with code 3, and an already compressed one is left alone.
ExitCode compressDocFile(const char* path) {
    FileInputStream input;
    if (path == nullptr || !input.open(path)) return ExitCode::CannotOpen;
    DocPDB pdb("");
    const bool readOk = pdb.read(input);
    const bool readError = input.hadError();
    input.close();
    if (!readOk || readError) return ExitCode::NotADocument;
    if (pdb.isCompressed()) return ExitCode::Ok;
    if (pdb.droppedRecords() != 0) return ExitCode::NotADocument;

    const unsigned records = pdb.recordCount();
    if (!pdb.decompress()) return ExitCode::CompressionFailed;
    if (pdb.recordCount() != records) return ExitCode::NotADocument;
    // Fails as well for a text record above 4096 bytes, which could never be
    // decompressed again.
    if (!pdb.compress()) return ExitCode::CompressionFailed;

    StringOutputStream image;
    if (!pdb.write(image)) return ExitCode::WriteFailed;
    return replaceFile(path, image.text());
}

}  // namespace vel
