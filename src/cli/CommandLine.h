#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "cli/DocConverter.h"
#include "cli/ExitCode.h"
#include "doc/WorkerPool.h"

namespace vel {

// The jobs the entry point dispatches to; tests replace them. In batch mode
// convertRtfToDoc and convertRtfToPalmDoc run on several threads at once.
struct JobTable {
    ExitCode (*convertRtfToDoc)(const RtfToDocOptions& options);
    ExitCode (*compressDocFile)(const char* path, JobReport* report, WorkerPool* pool);
    ExitCode (*convertDocToRtf)(const char* input, const char* output, const char* companionDir,
                                JobReport* report, WorkerPool* pool);
    // --palmdoc: reads the options convertRtfToPalmDoc reads.
    ExitCode (*convertRtfToPalmDoc)(const RtfToDocOptions& options);
};

// The version of the programs, as "0.1.0".
const char* programVersion();

// The real jobs.
JobTable defaultJobs();

// How many first bytes of a file the RTF test looks at.
inline constexpr std::size_t kRtfTestBytes = 9;
// True when the file opens for reading and its first kRtfTestBytes bytes hold
// "\rtf" (a NUL among them ends the search).
bool isRtfFile(const char* path);
// The same test on the first bytes of a file (more are ignored).
bool startsAsRtf(std::string_view bytes);

// True when path names an existing regular file that is RTF by its name
// (".rtf" in any case) or by its first bytes ("{\\rtf"): such a file is never
// replaced by a document.
bool replacesRtfFile(const char* path);

// The database name stored for a title: text that is well-formed UTF-8 is
// stored in Windows-1252, '?' for each character the code page lacks; other
// text is stored byte for byte. Cut to 31 bytes, where the name's NUL still fits.
std::string palmTitle(std::string_view text);

// Output name and title batch mode derives from an RTF path; the title is
// already as palmTitle stores it, and never empty for a non-empty path.
struct BatchNames {
    std::string output;
    std::string title;
};
BatchNames batchNames(const std::string& argument);

// Sets the C library's allocator for the program, where it can be told to:
// a few heaps (otherwise each thread that allocates gets a heap of its own,
// reserving 64 MiB of address space apiece and keeping what it frees; the
// workers allocate a record at a time, so a few shared heaps serve them),
// and large buffers kept in the heap when freed, for the next to reuse.
// Call it before any thread starts.
void configureAllocator();

// For a program that ends once runCommandLine returns (main): the memory of
// its single job and the idle workers are left for the end of the process,
// which frees the memory in one step, instead of being freed block by block
// and joined. Never for a caller that goes on afterwards, like a test.
void leaveToProcessEnd();

// Keeps object until the process ends, reachable from static storage so that
// no leak check counts it; one at a time of each type: a previous one is
// destroyed. Only on the thread that runs the command line.
template <class T>
void keepUntilProcessEnd(std::unique_ptr<T> object) {
    static T* kept = nullptr;
    delete kept;
    kept = object.release();
}

// The value of --jobs: a decimal count from 1 to WorkerPool::kMaxThreads,
// nothing else; 0 when it is not one.
unsigned parseJobCount(const char* text);

// The entry point: scans the options, runs a job, prints the usage text or
// the failure message on out and what went wrong on err, and answers the
// exit status.
int runCommandLine(int argc, char** argv, const JobTable& jobs, std::FILE* out, std::FILE* err);

}  // namespace vel
