#pragma once

namespace vel {

// What a job answers; its value is the exit status of the program.
enum class ExitCode : int {
    Ok = 0,
    NotRtf = 1,             // RTF to document: the input is not an RTF file
    CannotOpen = 2,         // a file cannot be opened for reading or writing
    NotADocument = 3,       // the input is not a readable document database
    WriteFailed = 4,        // writing a database or the RTF failed
    ParseFailed = 5,        // the RTF parser reported failure
    CompressionFailed = 6,  // compressing or decompressing failed
    SamePath = 7,           // the input and the output are the same file
};

constexpr int exitStatus(ExitCode code) { return static_cast<int>(code); }

}  // namespace vel
