#include "cli/DocConverter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "api/Conversion.h"
#include "cli/CommandLine.h"
#include "doc/DocPDB.h"
#include "streams/InputStreamBuffer.h"

namespace vel {

bool isSameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code ec;
    bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

AbstractConverter::AbstractConverter(const char* inputPath, const char* outputPath,
                                     const char* companionDir)
    : inputPath(inputPath != nullptr ? inputPath : ""),
      outputPath(outputPath != nullptr ? outputPath : ""),
      companionDir(companionDir != nullptr ? companionDir : "") {}

// A job that needs to know whether the output arrived whole has finished it.
AbstractConverter::~AbstractConverter() {
    (void)output.close();
    input.close();
}

std::string systemReason(int number) { return number != 0 ? std::strerror(number) : "failed"; }

ExitCode openOutput(AtomicFileOutputStream& out, const std::string& path, LinkPolicy links,
                    JobReport& report) {
    OutputOpen opened = path == kStandardStream ? out.openStandardOutput() : out.open(path.c_str(), links);
    switch (opened) {
        case OutputOpen::Ok: return ExitCode::Ok;
        case OutputOpen::SymbolicLink:
            return report.fail(ExitCode::CannotOpen, path, "is a symbolic link; not written through");
        case OutputOpen::HardLinked:
            return report.fail(ExitCode::CannotOpen, path, "has other hard links; not replaced");
        case OutputOpen::NotAFile:
            return report.fail(ExitCode::CannotOpen, path, "is not a regular file; not replaced");
        case OutputOpen::Failed: break;
    }
    return report.fail(ExitCode::CannotOpen, path, "cannot be written: " + systemReason(out.error()));
}

ExitCode AbstractConverter::open() {
    // Standard input and output have no name to compare.
    if (!inputIsStandard() && !outputIsStandard() && isSameFile(inputPath, outputPath)) {
        return report->fail(ExitCode::SamePath, outputPath, "is the input itself");
    }
    const bool opened = inputIsStandard() ? input.openStandardInput() : input.open(inputPath.c_str());
    if (!opened) {
        return report->fail(ExitCode::CannotOpen, inputPath, "cannot be read: " + systemReason(errno));
    }
    return openOutput(output, outputPath, outputLinks, *report);
}

std::string companionPath(const std::string& referencePath, const char* directory) {
    std::size_t slash = referencePath.rfind('/');
    std::string name = slash == std::string::npos ? referencePath : referencePath.substr(slash + 1);
    std::string base;
    if (directory != nullptr && directory[0] != '\0') base = directory;
    else if (slash != std::string::npos) base = referencePath.substr(0, slash + 1);
    if (!base.empty() && base.back() != '/') base += '/';
    std::string result = base + name;
    // Remove a three-letter extension of the name only, never a '.' of the
    // directory part.
    std::size_t n = result.size();
    std::size_t nameStart = result.size() - name.size();
    if (n >= 4 && result[n - 4] == '.' && n - 4 >= nameStart) {
        result.resize(n - 4);
    }
    return result + ".dat";
}

bool DocConverter::isInputFile(const char* path) { return isRtfFile(path); }

ExitCode DocConverter::toDatabase(const char* title) {
    RtfToDocOptions options;
    options.title = title;
    return toDatabase(options);
}

namespace {

static_assert(kRtfTestBytes == kRtfSignatureBytes);

// Writes a database to a file stream up to its temporary file, answering
// whether every byte arrived; the caller commits it.
bool writeAll(DocPDB& database, AtomicFileOutputStream& out) {
    bool written = database.write(out);
    return written && out.flush() == 0 && !out.hadError();
}

// Two names of one place, whether or not a file is there yet.
bool samePlace(const std::string& a, const std::string& b) {
    if (isSameFile(a, b)) return true;
    std::error_code ec;
    std::filesystem::path pa = std::filesystem::absolute(a, ec).lexically_normal();
    if (ec) return false;
    std::filesystem::path pb = std::filesystem::absolute(b, ec).lexically_normal();
    return !ec && pa == pb;
}

// The words for a failed write to out, with the system's reason.
std::string writeFailure(const AtomicFileOutputStream& out) {
    return "writing failed: " + systemReason(out.error());
}

}  // namespace

ExitCode reportConversion(ErrorCode code, const ConversionReport& conversion, const std::string& input,
                          const std::string& output, const std::string& companion, JobReport& report) {
    auto name = [&](ConversionFile file) -> const std::string& {
        switch (file) {
            case ConversionFile::Input: return input;
            case ConversionFile::Output: return output;
            case ConversionFile::Companion: break;
        }
        return companion;
    };
    for (const ConversionMessage& warning : conversion.warnings) report.warn(name(warning.file), warning.text);
    if (code != ErrorCode::Ok && conversion.failure) {
        report.fail(exitCode(code), name(conversion.failure->file), conversion.failure->text);
    }
    return exitCode(code);
}

// Nothing is replaced before everything is written: the document and its
// companion go to temporary files, and are committed, document first, only
// when both are complete. Standard output has no folder for a companion: the
// pictures then stay in the document.
ExitCode DocConverter::toDatabase(const RtfToDocOptions& options) {
    if (options.report != nullptr) report = options.report;
    if (options.pool != nullptr) pool = options.pool;
    outputLinks = options.outputDerived ? LinkPolicy::Refuse : LinkPolicy::Follow;
    if (!inputIsStandard() && !isInputFile(inputPath.c_str())) {
        std::FILE* file = std::fopen(inputPath.c_str(), "rb");
        if (file == nullptr) {
            return report->fail(ExitCode::NotRtf, inputPath, "cannot be read: " + systemReason(errno));
        }
        std::fclose(file);
        return report->fail(ExitCode::NotRtf, inputPath, kNotRtf);
    }
    if (ExitCode opened = open(); opened != ExitCode::Ok) return opened;

    // Standard input cannot be read twice: its first bytes are read through
    // the parser's own buffer, checked and given back, so that it is read as
    // a stream like a file.
    InputStreamBuffer buffer(input);
    if (inputIsStandard()) {
        std::string first;
        for (int b; first.size() < kRtfTestBytes && (b = buffer.get()) != -1;) first.push_back(static_cast<char>(b));
        if (input.hadError()) {
            return report->fail(ExitCode::ParseFailed, inputPath, "reading standard input failed");
        }
        if (!startsAsRtf(first)) return report->fail(ExitCode::NotRtf, inputPath, kNotRtf);
        buffer.giveBack(first);
    }
    DocumentOptions conversionOptions;
    conversionOptions.title = options.title != nullptr ? options.title : "";
    conversionOptions.compress = options.compress;
    conversionOptions.keepStyleSheet = options.preserveStylesheet;
    conversionOptions.keepPictures = options.preservePictures || outputIsStandard();
    conversionOptions.position = options.position;
    conversionOptions.keepSideRecords = options.keepSideRecords;
    // What the conversion built is freed here, or left for the end of the
    // process when it ends after this job.
    struct ConversionOwner {
        std::unique_ptr<RtfToDocConversion> made;
        bool leave;
        ~ConversionOwner() {
            if (leave) keepUntilProcessEnd(std::move(made));
        }
    } owner{std::make_unique<RtfToDocConversion>(conversionOptions, pool), options.leaveToProcessEnd};
    RtfToDocConversion& conversion = *owner.made;
    if (const int size = inputIsStandard() ? -1 : input.fileSize(); size > 0) {
        conversion.setInputSize(static_cast<std::size_t>(size));
    }
    const std::string path = companionPath(outputPath, companionDir.c_str());
    // Messages in the order the conversion gave them, then those of the files.
    ConversionReport said;
    ExitCode converted = reportConversion(conversion.convert(buffer, [this] { return input.hadError(); }, said),
                                          said, inputPath, outputPath, path, *report);
    if (converted != ExitCode::Ok) return converted;

    if (!writeAll(conversion.document(), output)) return report->fail(ExitCode::WriteFailed, outputPath, writeFailure(output));

    if (!conversion.hasCompanion() || outputIsStandard()) {
        if (output.commit()) return ExitCode::Ok;
        return report->fail(ExitCode::WriteFailed, outputPath, writeFailure(output));
    }
    ConversionReport companionSaid;
    if (ExitCode compressed = reportConversion(conversion.compressCompanion(companionSaid), companionSaid,
                                               inputPath, outputPath, path, *report);
        compressed != ExitCode::Ok) {
        return compressed;
    }
    // The document waits for the disk on a worker while the companion is
    // written (after its compression, whose wait would run the task itself),
    // when a worker is already there: starting one would cost a small file
    // more than its sync. Nothing else touches the document's file until the
    // wait ends, on every way out.
    struct DocumentSync {
        WorkerPool* pool;
        WorkerPool::Group group;
        ~DocumentSync() {
            if (pool != nullptr) pool->wait(group);
        }
    } documentSync{pool != nullptr && pool->size() > 1 && pool->startedWorkers() > 0 ? pool : nullptr, {}};
    if (documentSync.pool != nullptr) {
        documentSync.pool->submit(documentSync.group, [this] { (void)output.syncData(); });
    }
    // The companion must replace neither the document nor the input.
    if (samePlace(path, outputPath) || samePlace(path, output.destination()) ||
        (!inputIsStandard() && isSameFile(path, inputPath))) {
        return report->fail(ExitCode::WriteFailed, path,
                            "the companion would replace the document or the input; nothing written");
    }
    // Its name is derived from the output's: a link there is refused.
    AtomicFileOutputStream companionFile;
    if (ExitCode opened = openOutput(companionFile, path, LinkPolicy::Refuse, *report); opened != ExitCode::Ok) {
        return opened;
    }
    if (!writeAll(conversion.companion(), companionFile)) {
        return report->fail(ExitCode::WriteFailed, path, writeFailure(companionFile));
    }
    // Both files are synced at once before either is committed.
    const bool companionSynced = companionFile.syncData();
    if (documentSync.pool != nullptr) documentSync.pool->wait(documentSync.group);
    if (!companionSynced) return report->fail(ExitCode::WriteFailed, path, writeFailure(companionFile));
    if (!output.commit()) return report->fail(ExitCode::WriteFailed, outputPath, writeFailure(output));
    if (!companionFile.commit()) return report->fail(ExitCode::WriteFailed, path, writeFailure(companionFile));
    return ExitCode::Ok;
}

ExitCode convertRtfToDoc(const RtfToDocOptions& options) {
    DocConverter converter(options.input, options.output, options.companionDir);
    return converter.toDatabase(options);
}

}  // namespace vel
