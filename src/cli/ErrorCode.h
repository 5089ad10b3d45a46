#pragma once

namespace vel {

// The process-wide result of the last job, 0 to 7; it is the exit status.
enum ErrorCodeValue : int {
    kOk = 0,
    kNotRtf = 1,             // RTF to document: the input is not an RTF file
    kCannotOpen = 2,         // a file cannot be opened for reading or writing
    kNotADocument = 3,       // the input is not a readable document database
    kWriteFailed = 4,        // writing a database or the RTF conversion failed
    kParseFailed = 5,        // the RTF parser reported failure
    kCompressionFailed = 6,  // compressing or decompressing failed
    kSamePath = 7,           // the input and the output are the same file
};

// Stores the code; answers true exactly when it is 0, so a job can end with
// `return setErrorCode(code);`.
bool setErrorCode(int code);
int errorCode();

}  // namespace vel
