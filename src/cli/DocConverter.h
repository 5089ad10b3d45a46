#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cli/ExitCode.h"
#include "streams/AtomicFileOutputStream.h"
#include "streams/FileInputStream.h"

namespace vel {

// What the RTF-to-document job is asked to do.
struct RtfToDocOptions {
    const char* input = nullptr;         // the RTF file
    const char* output = nullptr;        // the document file
    bool outputDerived = false;          // the program made the output name: a link there is refused
    const char* companionDir = nullptr;  // where the ".dat" goes; null: beside the output
    const char* title = "";              // the database name
    bool compress = true;
    bool preserveStylesheet = false;     // keep the style sheet in the document itself
    bool preservePictures = false;       // keep the pictures in the document, not the companion
    std::optional<uint32_t> position;    // the reading position stored in the header, if any
    bool keepSideRecords = true;         // false: leave them out (unless something is preserved)
};

// Owns the two files of one conversion. Files are opened by open(), not by
// the constructor; the output only replaces its destination when the job
// commits it, so destruction without a commit leaves the destination as it
// was. Destruction closes the output, then the input.
class AbstractConverter {
public:
    // companionDir may be null: no companion directory.
    AbstractConverter(const char* inputPath, const char* outputPath, const char* companionDir);
    ~AbstractConverter();
    AbstractConverter(const AbstractConverter&) = delete;
    AbstractConverter& operator=(const AbstractConverter&) = delete;

    virtual bool isInputFile(const char* path) = 0;
    [[nodiscard]] virtual ExitCode toDatabase(const char* title) = 0;
    [[nodiscard]] virtual ExitCode toRtf() = 0;

    // SamePath when input and output are the same file, CannotOpen when
    // either cannot be opened (a refused output name is reported on standard
    // error); Ok otherwise.
    [[nodiscard]] ExitCode open();

protected:
    std::string inputPath;
    std::string outputPath;
    std::string companionDir;  // empty: none
    FileInputStream input;
    AtomicFileOutputStream output;
    LinkPolicy outputLinks = LinkPolicy::Follow;  // Refuse for a derived output name
};

class DocConverter : public AbstractConverter {
public:
    using AbstractConverter::AbstractConverter;

    bool isInputFile(const char* path) override;
    // With the default options.
    [[nodiscard]] ExitCode toDatabase(const char* title) override;
    [[nodiscard]] ExitCode toRtf() override;

    // The RTF-to-document job; the paths are the converter's own, those of
    // options are not read.
    [[nodiscard]] ExitCode toDatabase(const RtfToDocOptions& options);
};

// The path of the ".dat" companion database of referencePath; directory may be
// null or empty.
std::string companionPath(const std::string& referencePath, const char* directory);

// Opens out for path; Ok, or CannotOpen after reporting a refused name.
[[nodiscard]] ExitCode openOutput(AtomicFileOutputStream& out, const std::string& path,
                                  LinkPolicy links);

// The one line on standard error that says why an output name is refused:
// "velconv: PATH: reason". Nothing for an ordinary failure to open.
void reportRefusedOutput(const std::string& path, OutputOpen why);

// The same file under two names (./a, a hard or symbolic link) is detected by
// identity; a path that does not exist yet cannot be the other file.
bool isSameFile(const std::string& a, const std::string& b);

// The jobs the command line runs.
[[nodiscard]] ExitCode convertRtfToDoc(const RtfToDocOptions& options);
[[nodiscard]] ExitCode compressDocFile(const char* path);
[[nodiscard]] ExitCode convertDocToRtf(const char* input, const char* output,
                                       const char* companionDir);

}  // namespace vel
