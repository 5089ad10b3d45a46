#include <cerrno>
#include <string>

#include "api/Conversion.h"
#include "cli/DocConverter.h"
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

// Compresses a document file in place; an already compressed one is left
// alone, and one that a rewrite would lose records of is refused with code 3.
ExitCode compressDocFile(const char* path, JobReport* given, WorkerPool* pool) {
    JobReport own;
    JobReport& report = given != nullptr ? *given : own;
    if (path == nullptr) return report.fail(ExitCode::CannotOpen, "", "no file given");
    if (isStandardStream(path)) {
        return report.fail(ExitCode::CannotOpen, path, "standard input cannot be compressed in place");
    }
    FileInputStream input;
    if (!input.open(path)) return report.fail(ExitCode::CannotOpen, path, "cannot be read: " + systemReason(errno));
    StringOutputStream image;
    bool compressed = false;
    ConversionReport said;
    const ErrorCode code = compressDatabase(input, [&input] { return input.hadError(); }, pool, image, compressed, said);
    input.close();
    if (ExitCode done = reportConversion(code, said, path, path, path, report); done != ExitCode::Ok || compressed) {
        return done;
    }
    return replaceFile(path, image.text(), report);
}

}  // namespace vel
