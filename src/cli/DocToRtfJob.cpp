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
    if (!inputIsStandard() && !outputIsStandard() && isSameFile(outputPath, companion)) {
        return report->fail(ExitCode::SamePath, outputPath, "is the companion of the input");
    }
    if (ExitCode opened = open(); opened != ExitCode::Ok) return opened;

    DocPDB document("");
    // The records are decoded on the pool before the text is read.
    document.setPool(pool);
    if (!document.read(input)) {
        if (input.hadError()) return report->fail(ExitCode::NotADocument, inputPath, "reading failed");
        return report->fail(ExitCode::NotADocument, inputPath,
                            "not a readable document database (a Velmora document or a plain PalmDOC file)");
    }

    // A missing or unreadable companion is no error: the document converts
    // without its pictures, which a warning then names. Standard input has
    // no folder, so no companion either.
    DocPDB companionDocument("");
    companionDocument.setPool(pool);
    DocInputStream companionStream(companionDocument);
    bool usable = false;
    if (!inputIsStandard()) {
        FileInputStream companionFile;
        usable = companionFile.open(companion.c_str()) && companionDocument.read(companionFile) &&
                 companionDocument.decompress();
    }

    BlockOutputStream rtf(output);
    unsigned placeholders = 0;
    bool converted =
        toRtfStream(document, rtf, usable ? &companionStream : nullptr, 0, 1252, &placeholders);
    // The RTF replaces the output only when complete: a full disk fails the
    // job and leaves the file as it was.
    if (!converted || rtf.flush() == -1) {
        if (output.hadError()) {
            return report->fail(ExitCode::WriteFailed, outputPath, "writing failed: " + systemReason(output.error()));
        }
        return report->fail(ExitCode::WriteFailed, inputPath,
                            "its text cannot be converted: the document is damaged or cut short");
    }
    if (!output.commit()) {
        return report->fail(ExitCode::WriteFailed, outputPath, "writing failed: " + systemReason(output.error()));
    }
    const std::string pictures = placeholders == 0 ? std::string("none was read")
                                 : std::to_string(placeholders) +
                                       (placeholders == 1 ? " picture is a placeholder" : " pictures are placeholders");
    if (inputIsStandard()) {
        report->warn(inputPath, "standard input has no companion .dat; " + pictures);
    } else if (!usable && placeholders != 0) {
        report->warn(companion, "companion missing or unreadable; " + pictures);
    }
    return ExitCode::Ok;
}

ExitCode convertDocToRtf(const char* input, const char* output, const char* companionDir,
                         JobReport* report, WorkerPool* pool) {
    DocConverter converter(input, output, companionDir);
    if (report != nullptr) converter.reportTo(*report);
    converter.usePool(pool);
    return converter.toRtf();
}

}  // namespace vel
