#include <string>

#include "cli/DocConverter.h"
#include "doc/DocInputStream.h"
#include "doc/DocPDB.h"
#include "doc2rtf/DocPDBToRtf.h"
#include "streams/BlockOutputStream.h"
#include "streams/FileInputStream.h"

namespace vel {

ExitCode DocConverter::toRtf() {
    std::string companion = companionPath(inputPath, companionDir.c_str());
    // The output must not replace the companion still to be read.
    if (isSameFile(outputPath, companion)) return ExitCode::SamePath;
    if (ExitCode opened = open(); opened != ExitCode::Ok) return opened;

    DocPDB document("");
    if (!document.read(input)) return ExitCode::NotADocument;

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

    BlockOutputStream rtf(output);
    bool converted = toRtfStream(document, rtf, usable ? &companionStream : nullptr, 0, 1252);
    // The RTF replaces the output only when complete: a full disk fails the
    // job and leaves the file as it was.
    if (!converted || rtf.flush() == -1) return ExitCode::WriteFailed;
    return output.commit() ? ExitCode::Ok : ExitCode::WriteFailed;
}

ExitCode convertDocToRtf(const char* input, const char* output, const char* companionDir) {
    DocConverter converter(input, output, companionDir);
    return converter.toRtf();
}

}  // namespace vel
