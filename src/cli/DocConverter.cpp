#include "cli/DocConverter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "cli/CommandLine.h"
#include "doc/DocHeaderRecord.h"
#include "doc/DocOutputStream.h"
#include "doc/DocPDB.h"
#include "doc/PalmDocCodec.h"
#include "pdb/PalmPDB.h"
#include "rtf2doc/RTFToDocParser.h"
#include "rtfread/RTFResult.h"
#include "streams/InputStreamBuffer.h"
#include "writer/VelBinWriter.h"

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

// The writer's bound on document text is the database's own.
static_assert(VelBinWriter::kMaxDatabaseRecords == PalmPDB::kMaxRecords);
static_assert(VelBinWriter::kMaxTextRecordBytes == kMaxRecordSize);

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

// What the RTF parser's code says of the input, for the failure message.
std::string parseFailure(int code) {
    switch (code) {
        case kRtfUnclosedGroup:
        case kRtfEndOfInput: return "the RTF could not be parsed: it ends before all its groups are closed";
        case kRtfBadHexDigit: return "the RTF could not be parsed: a \\' is not followed by two hex digits";
        default: return "the RTF could not be parsed";
    }
}

// The words for a failed write to out, with the system's reason.
std::string writeFailure(const AtomicFileOutputStream& out) {
    return "writing failed: " + systemReason(out.error());
}

}  // namespace

// Nothing is replaced before everything is written: the document and its
// companion go to temporary files, and are committed, document first, only
// when both are complete. Standard output has no folder for a companion: the
// pictures then stay in the document.
ExitCode DocConverter::toDatabase(const RtfToDocOptions& options) {
    if (options.report != nullptr) report = options.report;
    if (options.pool != nullptr) pool = options.pool;
    outputLinks = options.outputDerived ? LinkPolicy::Refuse : LinkPolicy::Follow;
    const char* notRtf = "not an RTF file (its first bytes hold no \\rtf)";
    if (!inputIsStandard() && !isInputFile(inputPath.c_str())) {
        std::FILE* file = std::fopen(inputPath.c_str(), "rb");
        if (file == nullptr) {
            return report->fail(ExitCode::NotRtf, inputPath, "cannot be read: " + systemReason(errno));
        }
        std::fclose(file);
        return report->fail(ExitCode::NotRtf, inputPath, notRtf);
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
        if (!startsAsRtf(first)) return report->fail(ExitCode::NotRtf, inputPath, notRtf);
        buffer.giveBack(first);
    }
    const bool preservePictures = options.preservePictures || outputIsStandard();

    DocPDB main(options.title);
    main.setPool(pool);
    // Body records are compressed on the pool as the writer fills the next.
    if (options.compress) main.compressAsCut();
    main.header()->setVersion(5);  // uncompressed, rich
    if (options.position) main.header()->setPosition(*options.position);
    DocOutputStream mainStream(main);

    DocPDB companion(options.title);
    companion.setPool(pool);
    companion.header()->setVersion(5);
    DocOutputStream companionStream(companion);

    VelBinWriter writer(mainStream, companionStream, options.preserveStylesheet, preservePictures);
    // With workers, the body's records are cut and compressed while the RTF is read.
    DocPDB ahead(options.title);
    ahead.setPool(pool);
    ahead.compressAsCut();
    DocOutputStream aheadStream(ahead);
    if (main.compressingAsCut()) {
        writer.writeParagraphsAhead(aheadStream, [&](bool use) {
            return use ? main.takeTextRecords(ahead) : (ahead.dropTextRecords(), false);
        });
    }
    RTFToDocParser parser(buffer, writer);
    // A read error is not the end of the input: half a file is no document.
    const bool parsed = parser.parse();
    // Text beyond what one document holds is refused as soon as it arrives,
    // even where the parser goes on without it.
    if (writer.tooLarge()) {
        return report->fail(ExitCode::WriteFailed, inputPath,
                            "too large for one document: at most 65,535 records, about 268 MB of text");
    }
    if (!parsed || input.hadError()) {
        if (input.hadError()) return report->fail(ExitCode::ParseFailed, inputPath, "reading failed");
        // Without an error of its own the parser failed because the writer
        // could not write the document it was given; too many objects is a
        // fault of the input.
        if (parser.parseError() == kRtfOk && writer.objectsFit()) {
            return report->fail(ExitCode::WriteFailed, outputPath, "the document could not be written");
        }
        return report->fail(ExitCode::ParseFailed, inputPath, parseFailure(parser.parseError()));
    }
    if (int open = parser.groupsClosedAtEnd(); open > 0) {
        report->warn(inputPath, "input closed early: " + std::to_string(open) +
                                    (open == 1 ? " group" : " groups") + " left open, closed at its end");
    }

    if (!options.keepSideRecords && !options.preserveStylesheet && !preservePictures &&
        !main.removeSideRecords()) {
        return report->fail(ExitCode::WriteFailed, outputPath, "the document could not be written");
    }
    if (options.compress && !main.compress()) {
        return report->fail(ExitCode::CompressionFailed, outputPath, "compressing the document failed");
    }
    main.setType(kVelmoraType);
    main.setCreator(kVelmoraCreator);
    companion.setType(kVelmoraType);
    companion.setCreator(kVelmoraCreator);
    if (!writeAll(main, output)) return report->fail(ExitCode::WriteFailed, outputPath, writeFailure(output));

    if (companion.sideDataSize() == 0 || outputIsStandard()) {
        if (output.commit()) return ExitCode::Ok;
        return report->fail(ExitCode::WriteFailed, outputPath, writeFailure(output));
    }
    std::string path = companionPath(outputPath, companionDir.c_str());
    if (!companion.compress()) {
        return report->fail(ExitCode::CompressionFailed, path, "compressing the companion failed");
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
    if (!writeAll(companion, companionFile)) {
        return report->fail(ExitCode::WriteFailed, path, writeFailure(companionFile));
    }
    if (!output.commit()) return report->fail(ExitCode::WriteFailed, outputPath, writeFailure(output));
    if (!companionFile.commit()) return report->fail(ExitCode::WriteFailed, path, writeFailure(companionFile));
    return ExitCode::Ok;
}

ExitCode convertRtfToDoc(const RtfToDocOptions& options) {
    DocConverter converter(options.input, options.output, options.companionDir);
    return converter.toDatabase(options);
}

}  // namespace vel
