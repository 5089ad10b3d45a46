#include <cerrno>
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
ExitCode replaceFile(const char* path, const std::string& contents, JobReport& report) {
    AtomicFileOutputStream out;
    if (ExitCode opened = openOutput(out, path, LinkPolicy::Follow, report); opened != ExitCode::Ok) {
        return opened;
    }
    bool written = out.writeBytes(contents.data(), static_cast<unsigned>(contents.size())) ==
                   static_cast<int>(contents.size());
    if (written && out.commit()) return ExitCode::Ok;
    return report.fail(ExitCode::WriteFailed, path, "writing failed: " + systemReason(out.error()));
}

}  // namespace

// Compresses a document file in place. The file is rewritten only when that
// loses nothing: a database from which reading dropped records (foreign
// categories, invalid bookmarks, side records that are not ours) is refused
// with code 3, and an already compressed one is left alone.
ExitCode compressDocFile(const char* path, JobReport* given, WorkerPool* pool) {
    JobReport own;
    JobReport& report = given != nullptr ? *given : own;
    if (path == nullptr) return report.fail(ExitCode::CannotOpen, "", "no file given");
    if (isStandardStream(path)) {
        return report.fail(ExitCode::CannotOpen, path, "standard input cannot be compressed in place");
    }
    FileInputStream input;
    if (!input.open(path)) return report.fail(ExitCode::CannotOpen, path, "cannot be read: " + systemReason(errno));
    DocPDB pdb("");
    pdb.setPool(pool);
    const bool readOk = pdb.read(input);
    const bool readError = input.hadError();
    input.close();
    const char* notDocument = "not a readable document database";
    if (!readOk || readError) return report.fail(ExitCode::NotADocument, path, notDocument);
    if (pdb.isCompressed()) return ExitCode::Ok;
    const char* lossy = "holds records that a rewrite would lose; not compressed";
    if (pdb.droppedRecords() != 0) return report.fail(ExitCode::NotADocument, path, lossy);

    const unsigned records = pdb.recordCount();
    const char* compressFailed = "compressing the document failed";
    if (!pdb.decompress()) return report.fail(ExitCode::CompressionFailed, path, compressFailed);
    if (pdb.recordCount() != records) return report.fail(ExitCode::NotADocument, path, lossy);
    // Fails as well for a text record above 4096 bytes, which could never be
    // decompressed again.
    if (!pdb.compress()) return report.fail(ExitCode::CompressionFailed, path, compressFailed);

    StringOutputStream image;
    if (!pdb.write(image)) return report.fail(ExitCode::WriteFailed, path, "the document could not be written");
    return replaceFile(path, image.text(), report);
}

}  // namespace vel
