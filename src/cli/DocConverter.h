#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "api/ConversionReport.h"
#include "cli/ExitCode.h"
#include "cli/JobReport.h"
#include "doc/WorkerPool.h"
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
    JobReport* report = nullptr;         // borrowed; where the job says what went wrong; null: nowhere
    WorkerPool* pool = nullptr;          // borrowed; compresses records on its threads; null: one thread
    // The process ends after this job: what it built is left for the end of
    // the process to free at once (a program's single job, never a batch's).
    bool leaveToProcessEnd = false;
};

// The name that stands for standard input as the input, standard output as
// the output.
inline constexpr const char* kStandardStream = "-";
inline bool isStandardStream(const char* path) {
    return path != nullptr && path[0] == '-' && path[1] == '\0';
}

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
    // either cannot be opened; Ok otherwise. A failure is in the report.
    // "-" opens standard input or standard output.
    [[nodiscard]] ExitCode open();

    // Where the job's messages go; the converter keeps its own until given one.
    void reportTo(JobReport& target) { report = &target; }
    // Borrowed; null (the default): one thread.
    void usePool(WorkerPool* workers) { pool = workers; }

protected:
    bool inputIsStandard() const { return inputPath == kStandardStream; }
    bool outputIsStandard() const { return outputPath == kStandardStream; }

    JobReport ownReport;
    JobReport* report = &ownReport;  // borrowed unless it is ownReport
    std::string inputPath;
    std::string outputPath;
    std::string companionDir;  // empty: none
    FileInputStream input;
    AtomicFileOutputStream output;
    LinkPolicy outputLinks = LinkPolicy::Follow;  // Refuse for a derived output name
    WorkerPool* pool = nullptr;  // borrowed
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

// The exit status of a conversion's answer: the values are the same.
constexpr ExitCode exitCode(ErrorCode code) { return static_cast<ExitCode>(code); }

// Passes what a conversion said on to report, each message under the name
// of the file it concerns; answers code as an exit status.
ExitCode reportConversion(ErrorCode code, const ConversionReport& conversion, const std::string& input,
                          const std::string& output, const std::string& companion, JobReport& report);

// The path of the ".dat" companion database of referencePath; directory may be
// null or empty.
std::string companionPath(const std::string& referencePath, const char* directory);

// Opens out for path ("-": standard output); Ok, or CannotOpen with the
// reason in report.
[[nodiscard]] ExitCode openOutput(AtomicFileOutputStream& out, const std::string& path,
                                  LinkPolicy links, JobReport& report);

// The words of the system's reason for errno value number ("No such file or
// directory"); "failed" for 0.
std::string systemReason(int number);

// The same file under two names (./a, a hard or symbolic link) is detected by
// identity; a path that does not exist yet cannot be the other file.
bool isSameFile(const std::string& a, const std::string& b);

// The jobs the command line runs. report and pool are borrowed and may be
// null (no pool: one thread); the bytes written are the same with any pool.
[[nodiscard]] ExitCode convertRtfToDoc(const RtfToDocOptions& options);
[[nodiscard]] ExitCode compressDocFile(const char* path, JobReport* report = nullptr,
                                       WorkerPool* pool = nullptr);
[[nodiscard]] ExitCode convertDocToRtf(const char* input, const char* output,
                                       const char* companionDir, JobReport* report = nullptr,
                                       WorkerPool* pool = nullptr);

}  // namespace vel
