#include "cli/DocConverter.h"

#include <filesystem>

#include "cli/CommandLine.h"
#include "cli/ErrorCode.h"
#include "doc/DocHeaderRecord.h"
#include "doc/DocOutputStream.h"
#include "doc/DocPDB.h"
#include "rtf2doc/RTFToDocParser.h"
#include "streams/InputStreamBuffer.h"
#include "writer/VelBinWriter.h"

namespace vel {

namespace {

// The same file under two names (./a, a hard or symbolic link) is detected by
// identity; a path that does not exist yet cannot be the other file.
bool sameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code ec;
    bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

}  // namespace

AbstractConverter::AbstractConverter(const char* inputPath, const char* outputPath,
                                     const char* companionDir)
    : inputPath(inputPath != nullptr ? inputPath : ""),
      outputPath(outputPath != nullptr ? outputPath : ""),
      companionDir(companionDir != nullptr ? companionDir : "") {}

AbstractConverter::~AbstractConverter() {
    output.close();
    input.close();
}

bool AbstractConverter::open() {
    if (sameFile(inputPath, outputPath)) return setErrorCode(kSamePath);
    if (!input.open(inputPath.c_str())) return setErrorCode(kCannotOpen);
    if (!output.open(outputPath.c_str())) return setErrorCode(kCannotOpen);
    return setErrorCode(kOk);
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

bool DocConverter::toDatabase(const char* title) {
    return toDatabase(title, true, false, false, false, 0, true);
}

namespace {

// Writes a database to a file stream and closes it, answering whether every
// byte reached the file: a write that only fails on flush or close counts.
bool writeAndFinish(DocPDB& database, FileOutputStream& out) {
    bool written = database.write(out);
    bool finished = out.finish();
    return written && finished && !out.hadError();
}

}  // namespace

bool DocConverter::toDatabase(const char* title, bool compress, bool preserveStylesheet,
                              bool preservePictures, bool setPosition, int position,
                              bool keepSideRecords) {
    if (!isInputFile(inputPath.c_str())) return setErrorCode(kNotRtf);
    if (!open()) return false;

    DocPDB main(title);
    main.header()->setVersion(5);  // uncompressed, rich
    if (setPosition) main.header()->setPosition(static_cast<uint32_t>(position));
    DocOutputStream mainStream(main);

    DocPDB companion(title);
    companion.header()->setVersion(5);
    DocOutputStream companionStream(companion);

    VelBinWriter writer(mainStream, companionStream, preserveStylesheet, preservePictures);
    InputStreamBuffer buffer(input);
    RTFToDocParser parser(buffer, writer);
    // A read error is not the end of the input: half a file is no document.
    if (!parser.parse() || input.hadError()) return setErrorCode(kParseFailed);

    if (!keepSideRecords && !preserveStylesheet && !preservePictures) {
        (void)main.removeSideRecords();
    }
    if (compress && !main.compress()) return setErrorCode(kCompressionFailed);
    main.setType(kVelmoraType);
    main.setCreator(kVelmoraCreator);
    companion.setType(kVelmoraType);
    companion.setCreator(kVelmoraCreator);
    if (!writeAndFinish(main, output)) return setErrorCode(kWriteFailed);

    if (companion.sideDataSize() == 0) return setErrorCode(kOk);
    if (!companion.compress()) return setErrorCode(kCompressionFailed);
    std::string path = companionPath(outputPath, companionDir.c_str());
    // The companion must overwrite neither the document just written nor the input.
    if (sameFile(path, outputPath) || sameFile(path, inputPath)) return setErrorCode(kWriteFailed);
    FileOutputStream companionFile;
    if (!companionFile.open(path.c_str())) return setErrorCode(kCannotOpen);
    if (!writeAndFinish(companion, companionFile)) return setErrorCode(kWriteFailed);
    return setErrorCode(kOk);
}

bool convertRtfToDoc(const char* input, const char* output, const char* companionDir,
                     const char* title, bool compress, bool preserveStylesheet,
                     bool preservePictures, bool setPosition, int position, bool keepSideRecords) {
    DocConverter converter(input, output, companionDir);
    return converter.toDatabase(title, compress, preserveStylesheet, preservePictures, setPosition,
                                position, keepSideRecords);
}

}  // namespace vel
