#include <string>

#include "api/Conversion.h"
#include "cli/DocConverter.h"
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

    DocToRtfConversion conversion(pool);
    ConversionReport said;
    if (ExitCode read = reportConversion(conversion.readDocument(input, [this] { return input.hadError(); }, said),
                                         said, inputPath, outputPath, companion, *report);
        read != ExitCode::Ok) {
        return read;
    }

    // A missing or unreadable companion is no error: the document converts
    // without its pictures, which a warning then names. Standard input has
    // no folder, so no companion either.
    if (!inputIsStandard()) {
        FileInputStream companionFile;
        if (companionFile.open(companion.c_str())) (void)conversion.readCompanion(companionFile);
    }

    BlockOutputStream rtf(output);
    // The RTF replaces the output only when complete: a full disk fails the
    // job and leaves the file as it was.
    if (!conversion.writeRtf(rtf)) {
        if (output.hadError()) {
            return report->fail(ExitCode::WriteFailed, outputPath, "writing failed: " + systemReason(output.error()));
        }
        return report->fail(ExitCode::WriteFailed, inputPath, DocToRtfConversion::kCannotConvert);
    }
    if (!output.commit()) {
        return report->fail(ExitCode::WriteFailed, outputPath, "writing failed: " + systemReason(output.error()));
    }
    if (inputIsStandard()) {
        report->warn(inputPath, "standard input has no companion .dat; " + conversion.placeholderText());
        return ExitCode::Ok;
    }
    ConversionReport pictures;
    conversion.warnOfPlaceholders(pictures);
    return reportConversion(ErrorCode::Ok, pictures, inputPath, outputPath, companion, *report);
}

ExitCode convertDocToRtf(const char* input, const char* output, const char* companionDir,
                         JobReport* report, WorkerPool* pool) {
    DocConverter converter(input, output, companionDir);
    if (report != nullptr) converter.reportTo(*report);
    converter.usePool(pool);
    return converter.toRtf();
}

}  // namespace vel
