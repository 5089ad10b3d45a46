/*
 * Runs the conversions on bytes in memory. Each call wraps its input in a string stream, lets the
 * conversion code work on it and gathers failure and warnings in a ConversionReport, whose words
 * finish moves into the result at the end. An error code is carried from step to step, and a later
 * step runs only while it is Ok. Output reaches the caller only with Ok, and the calls keep no
 * state between them.
 */
#include "velmora/velmora.h"

#include <memory>
#include <utility>

#include "api/Conversion.h"
#include "api/ConversionReport.h"
#include "cli/ExitCode.h"
#include "doc/WorkerPool.h"
#include "streams/InputStreamBuffer.h"
#include "streams/StringInputStream.h"
#include "streams/StringOutputStream.h"

namespace vel {

// The library answers what velconv's exit status says.
static_assert(static_cast<int>(ErrorCode::Ok) == exitStatus(ExitCode::Ok));
// Each value is pinned separately, so renumbering one enum without the other stops the build.
static_assert(static_cast<int>(ErrorCode::NotRtf) == exitStatus(ExitCode::NotRtf));
static_assert(static_cast<int>(ErrorCode::NotADocument) == exitStatus(ExitCode::NotADocument));
static_assert(static_cast<int>(ErrorCode::WriteFailed) == exitStatus(ExitCode::WriteFailed));
static_assert(static_cast<int>(ErrorCode::ParseFailed) == exitStatus(ExitCode::ParseFailed));
static_assert(static_cast<int>(ErrorCode::CompressionFailed) == exitStatus(ExitCode::CompressionFailed));

namespace {

// Moves the words of report into result; answers code as the result's error.
void finish(Result& result, ErrorCode code, ConversionReport& report) {
    result.error = code;
    // The message is set only together with an error. The texts are moved out, so the report is
    // spent afterwards and this has to be the last step of a call.
    if (code != ErrorCode::Ok && report.failure) result.message = std::move(report.failure->text);
    // Warnings are handed over on failure too; which file they concern is left out.
    for (ConversionMessage& warning : report.warnings) result.warnings.push_back(std::move(warning.text));
}

// Writes database to bytes; false when a record refuses to write.
bool store(DocPDB& database, std::string& bytes) {
    StringOutputStream out;
    if (!database.write(out)) return false;
    // Assigned only after the whole write succeeded, so a refused write leaves bytes as it was.
    bytes = std::move(out.text());
    return true;
}

}  // namespace

DocumentResult rtfToDocument(std::string_view rtf, const DocumentOptions& options) {
    DocumentResult result;
    ConversionReport report;
    if (!hasRtfSignature(rtf)) {
        report.fail(ErrorCode::NotRtf, ConversionFile::Input, kNotRtf);
        finish(result, ErrorCode::NotRtf, report);
        return result;
    }
    // One thread needs no pool: the caller does the work.
    std::unique_ptr<WorkerPool> pool;
    // Both 0 and 1 leave the pool null. It is declared before the conversion, which borrows it,
    // and is therefore destroyed after it.
    if (options.threads > 1) pool = std::make_unique<WorkerPool>(options.threads);

    RtfToDocConversion conversion(options, pool.get());
    // Must come before convert, which reserves the text buffer by this size and decides on early
    // workers: with a pool and compression, 4 MiB of input asks for 4 MiB / 512 KiB = 8 of them.
    conversion.setInputSize(rtf.size());
    StringInputStream input(rtf);
    InputStreamBuffer buffer(input);
    // The empty function says that the source can't fail to read, so the end of the bytes counts
    // as the true end of the input.
    ErrorCode code = conversion.convert(buffer, {}, report);
    // A database without a name cannot be written; velconv fails the same
    // way when writing, with the system's (empty) reason.
    if (code == ErrorCode::Ok && conversion.document().name().empty()) {
        // The conversion cuts the title at its first NUL, so a title that begins with one ends up
        // here as well. Parse errors were reported before this.
        code = report.fail(ErrorCode::WriteFailed, ConversionFile::Output,
                           "the document could not be written: it has no title");
    }
    if (code == ErrorCode::Ok && !store(conversion.document(), result.document)) {
        code = report.fail(ErrorCode::WriteFailed, ConversionFile::Output, "the document could not be written");
    }
    if (code == ErrorCode::Ok && !options.keepPictures && conversion.hasCompanion()) {
        // The companion is compressed even when options.compress is false, and this must happen
        // before it is stored.
        code = conversion.compressCompanion(report);
        if (code == ErrorCode::Ok && !store(conversion.companion(), result.companion)) {
            code = report.fail(ErrorCode::WriteFailed, ConversionFile::Companion, "the companion could not be written");
        }
    }
    // The companion can fail after the document was stored; clearing both keeps the caller from
    // getting a document without its pictures.
    if (code != ErrorCode::Ok) {
        result.document.clear();
        result.companion.clear();
    }
    finish(result, code, report);
    return result;
}

RtfResult documentToRtf(std::string_view document, std::string_view companion) {
    RtfResult result;
    ConversionReport report;
    DocToRtfConversion conversion(nullptr);
    StringInputStream input(document);
    ErrorCode code = conversion.readDocument(input, {}, report);
    if (code == ErrorCode::Ok) {
        if (!companion.empty()) {
            // The answer is ignored because the conversion remembers it: without a usable
            // companion, writeRtf is given no picture stream.
            StringInputStream companionInput(companion);
            (void)conversion.readCompanion(companionInput);
        }
        StringOutputStream rtf;
        if (conversion.writeRtf(rtf)) {
            // Taken over only after success, so RTF from a conversion that broke off is discarded
            // with the local stream.
            result.rtf = std::move(rtf.text());
            // Has to follow writeRtf, which counts the placeholders.
            conversion.warnOfPlaceholders(report);
        } else {
            code = report.fail(ErrorCode::WriteFailed, ConversionFile::Input, DocToRtfConversion::kCannotConvert);
        }
    }
    finish(result, code, report);
    return result;
}

CompressResult compressDocument(std::string_view document) {
    CompressResult result;
    ConversionReport report;
    StringInputStream input(document);
    StringOutputStream image;
    bool compressed = false;
    ErrorCode code = compressDatabase(input, {}, nullptr, image, compressed, report);
    // For an already compressed document nothing was written to image, so the input itself is
    // copied into the result.
    if (code == ErrorCode::Ok) result.document = compressed ? std::string(document) : std::move(image.text());
    finish(result, code, report);
    return result;
}

}  // namespace vel
