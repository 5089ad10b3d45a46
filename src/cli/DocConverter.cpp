#include "cli/DocConverter.h"

#include <filesystem>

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

ExitCode AbstractConverter::open() {
    if (isSameFile(inputPath, outputPath)) return ExitCode::SamePath;
    if (!input.open(inputPath.c_str())) return ExitCode::CannotOpen;
    if (!output.open(outputPath.c_str())) return ExitCode::CannotOpen;
    return ExitCode::Ok;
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

// Writes a database to a file stream and closes it, answering whether every
// byte reached the file: a write that only fails on flush or close counts.
bool writeAndFinish(DocPDB& database, FileOutputStream& out) {
    bool written = database.write(out);
    bool finished = out.finish();
    return written && finished && !out.hadError();
}

}  // namespace

ExitCode DocConverter::toDatabase(const RtfToDocOptions& options) {
    if (!isInputFile(inputPath.c_str())) return ExitCode::NotRtf;
    if (ExitCode opened = open(); opened != ExitCode::Ok) return opened;

    DocPDB main(options.title);
    main.header()->setVersion(5);  // uncompressed, rich
    if (options.position) main.header()->setPosition(*options.position);
    DocOutputStream mainStream(main);

    DocPDB companion(options.title);
    companion.header()->setVersion(5);
    DocOutputStream companionStream(companion);

    VelBinWriter writer(mainStream, companionStream, options.preserveStylesheet,
                        options.preservePictures);
    InputStreamBuffer buffer(input);
    RTFToDocParser parser(buffer, writer);
    // A read error is not the end of the input: half a file is no document.
    const bool parsed = parser.parse();
    // Text beyond what one document holds is refused as soon as it arrives,
    // even where the parser goes on without it.
    if (writer.tooLarge()) return ExitCode::WriteFailed;
    if (!parsed || input.hadError()) {
        // Without an error of its own the parser failed because the writer
        // could not write the document it was given; too many objects is a
        // fault of the input.
        bool writeFailed =
            parser.parseError() == kRtfOk && !input.hadError() && writer.objectsFit();
        return writeFailed ? ExitCode::WriteFailed : ExitCode::ParseFailed;
    }

    if (!options.keepSideRecords && !options.preserveStylesheet && !options.preservePictures &&
        !main.removeSideRecords()) {
        return ExitCode::WriteFailed;
    }
    if (options.compress && !main.compress()) return ExitCode::CompressionFailed;
    main.setType(kVelmoraType);
    main.setCreator(kVelmoraCreator);
    companion.setType(kVelmoraType);
    companion.setCreator(kVelmoraCreator);
    if (!writeAndFinish(main, output)) return ExitCode::WriteFailed;

    if (companion.sideDataSize() == 0) return ExitCode::Ok;
    if (!companion.compress()) return ExitCode::CompressionFailed;
    std::string path = companionPath(outputPath, companionDir.c_str());
    // The companion must overwrite neither the document just written nor the input.
    if (isSameFile(path, outputPath) || isSameFile(path, inputPath)) return ExitCode::WriteFailed;
    FileOutputStream companionFile;
    if (!companionFile.open(path.c_str())) return ExitCode::CannotOpen;
    if (!writeAndFinish(companion, companionFile)) return ExitCode::WriteFailed;
    return ExitCode::Ok;
}

ExitCode convertRtfToDoc(const RtfToDocOptions& options) {
    DocConverter converter(options.input, options.output, options.companionDir);
    return converter.toDatabase(options);
}

}  // namespace vel
