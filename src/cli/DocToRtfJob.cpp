#include <filesystem>
#include <string>

#include "cli/DocConverter.h"
#include "cli/ErrorCode.h"
#include "doc/DocInputStream.h"
#include "doc/DocPDB.h"
#include "streams/FileInputStream.h"

namespace vel {

namespace {

// By name or by identity (./a, links); a path that does not exist yet is no
// other file.
bool isSameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code ec;
    bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

}  // namespace

bool DocConverter::toRtf() {
    std::string companion = companionPath(inputPath, companionDir.c_str());
    // Opening the output truncates it: it must not be the companion still to be read.
    if (isSameFile(outputPath, companion)) return setErrorCode(kSamePath);
    if (!open()) return false;

    DocPDB document("");
    if (!document.read(input)) return setErrorCode(kNotADocument);

    // A missing or unreadable companion is no error: the document converts
    // without its pictures.
    DocPDB companionDocument("");
    DocInputStream companionStream(companionDocument);
    bool usable = false;
    {
        FileInputStream companionFile;
        usable = companionFile.open(companion.c_str()) && companionDocument.read(companionFile) &&
                 companionDocument.decompress();
    }

    if (!document.toRtfStream(output, usable ? &companionStream : nullptr, 0, 1252)) {
        return setErrorCode(kWriteFailed);
    }
    // Flushing and closing are checked: a full disk fails the job.
    if (!output.finish()) return setErrorCode(kWriteFailed);
    return setErrorCode(kOk);
}

bool convertDocToRtf(const char* input, const char* output, const char* companionDir) {
    DocConverter converter(input, output, companionDir);
    return converter.toRtf();
}

}  // namespace vel
