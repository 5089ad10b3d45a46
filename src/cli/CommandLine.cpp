#include "cli/CommandLine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <exception>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "api/Conversion.h"
#include "cli/DocConverter.h"
#include "cli/PalmDocJob.h"

namespace vel {

namespace {

constexpr std::size_t kMaxTitleLength = 31;
constexpr const char* kProgramName = "velconv";  // names the program on standard error

enum class Mode { RtfToDoc, DocToRtf, Compress };

int usage(std::FILE* out, const char* program) {
    std::fprintf(out, "%s [-n] [-p(s|p)] <input file> <output file> <title>\n", program);
    std::fprintf(out, "\tconverts RTF file to Velmora's rich document Palm pdb format\n");
    std::fprintf(out, "\t[-n] builds Palm file without compression\n");
    std::fprintf(out, "\t[-p(s|p)] preserves stylesheet and/or pictures\n");
    std::fprintf(out, "%s -d <input file> <output file>\n", program);
    std::fprintf(out, "\tconverts Velmora rich document pdb to RTF format\n");
    std::fprintf(out, "\n");
    return 1;
}

// --help: every form, option and mode.
int help(std::FILE* out, const char* program) {
    std::fprintf(out, "%s [-n] [-p(s|p)] [-o] <input.rtf> <output.pdb> <title>\n", program);
    std::fprintf(out, "\tconverts an RTF file to a Velmora rich document (a Palm pdb)\n");
    std::fprintf(out, "%s [-n] [-p(s|p)] [-o] --batch <file.rtf>...\n", program);
    std::fprintf(out, "\tconverts each file to a document beside it: name.rtf to name.pdb, titled name;\n");
    std::fprintf(out, "\tevery argument after --batch is a file; one that fails is named and the rest go on\n");
    std::fprintf(out, "%s [-n] [-p(s|p)] [-o] <file.rtf>...\n", program);
    std::fprintf(out, "\tthe same, when every file is RTF inside\n");
    std::fprintf(out, "%s --palmdoc [-n] <input.rtf> <output.pdb> <title>\n", program);
    std::fprintf(out, "\twrites the text as the handheld shows it to a plain PalmDOC file (TEXt/REAd)\n");
    std::fprintf(out, "\tthat every PalmDOC reader opens: a line per paragraph, tables as their text,\n");
    std::fprintf(out, "\t[picture NAME], note marks with the notes after the body, the bookmarks as\n");
    std::fprintf(out, "\tits bookmarks; no companion is written; -p and -o are refused with it\n");
    std::fprintf(out, "%s --palmdoc [-n] [--batch] <file.rtf>...\n", program);
    std::fprintf(out, "\tthe same for each file, to name.pdb beside it, as batch mode does\n");
    std::fprintf(out, "%s -d <input.pdb> <output.rtf>\n", program);
    std::fprintf(out, "\tconverts a Velmora document, or a plain PalmDOC file, to RTF\n");
    std::fprintf(out, "%s -c <document.pdb>\n", program);
    std::fprintf(out, "\tcompresses an uncompressed document in place\n");
    std::fprintf(out, "%s --help | --version\n", program);
    std::fprintf(out, "\tprints this text, or the version\n");
    std::fprintf(out, "options (the first two arguments at most, --jobs not counted):\n");
    std::fprintf(out, "\t--jobs N\tuses N threads, 1 to %u (default: the cores the process may use);\n",
                 WorkerPool::kMaxThreads);
    std::fprintf(out, "\t\t\tthe output is the same for every N; batch mode converts N files at once\n");
    std::fprintf(out, "\t--palmdoc\twrites a plain PalmDOC file instead of a Velmora document\n");
    std::fprintf(out, "\t-n\t\tbuilds the document without compression\n");
    std::fprintf(out, "\t-ps -pp -psp\tkeeps the style sheet (s) and/or the pictures (p) in the document\n");
    std::fprintf(out, "\t-o\t\tleaves the side records out of the document (overridden by -p)\n");
    std::fprintf(out, "A title is stored in Windows-1252, at most 31 bytes. An existing RTF file is\n");
    std::fprintf(out, "never replaced by a document.\n");
    std::fprintf(out, "A file named - is standard input as the input, standard output as the output.\n");
    return 0;
}

// The Windows-1252 characters of bytes 0x80 to 0x9F; 0 where the code page has none.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The Windows-1252 byte of a character, '?' where the code page lacks it.
char cp1252Byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
        if (kCp1252High[i] == c) return static_cast<char>(0x80 + i);
    }
    return '?';
}

// Decodes text as UTF-8 into chars; false when it is not well-formed UTF-8
// (overlong forms, surrogates and values past U+10FFFF included).
bool decodeUtf8(std::string_view text, std::vector<char32_t>& chars) {
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                           : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length == 0 || length > text.size() - i) return false;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        chars.push_back(c);
        i += length;
    }
    return true;
}

bool endsWithRtf(std::string_view path) {
    if (path.size() < 4) return false;
    std::string_view tail = path.substr(path.size() - 4);
    const char* lower = ".rtf";
    for (std::size_t i = 0; i < 4; ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// Up to n first bytes of the file; none when it cannot be opened. Read with
// the system's calls: a stdio stream would take a lock of the whole process
// to open and close, which the threads of a batch would share.
std::string firstBytes(const char* path, std::size_t n) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string bytes(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, bytes.data() + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    bytes.resize(got);
    return bytes;
}

bool startsWithRtf(const char* path) { return firstBytes(path, 5) == "{\\rtf"; }

// What a failed RTF-to-document job means, for the line naming the file.
std::string failureText(ExitCode code, const char* input, const std::string& output) {
    switch (code) {
        case ExitCode::NotRtf: {
            std::FILE* file = std::fopen(input, "rb");
            if (file == nullptr) return std::string("cannot be read: ") + std::strerror(errno);
            std::fclose(file);
            return "not an RTF file (its first bytes hold no \\rtf)";
        }
        case ExitCode::CannotOpen:
            return "a file cannot be opened (the input for reading, " + output +
                   " or its companion .dat for writing)";
        case ExitCode::NotADocument: return "not a readable document database";
        case ExitCode::WriteFailed: return "writing " + output + " or its companion .dat failed";
        case ExitCode::ParseFailed: return "the RTF could not be parsed";
        case ExitCode::CompressionFailed: return "compressing the document failed";
        case ExitCode::SamePath: return output + " is the input itself";
        case ExitCode::Ok: break;
    }
    return "failed";
}

// The one way messages reach standard error: "velconv: FILE: text".
void printMessage(std::FILE* err, const std::string& file, const std::string& text) {
    std::fprintf(err, "%s: %s: %s\n", kProgramName, file.c_str(), text.c_str());
}

// The job's warnings, then its failure when it has one.
void printReport(std::FILE* err, const JobReport& report) {
    for (const JobMessage& warning : report.warnings) printMessage(err, warning.file, "warning: " + warning.text);
    if (report.failure) printMessage(err, report.failure->file, report.failure->text);
}

// What converting one file of a batch gave, kept until its turn to be printed.
struct BatchResult {
    ExitCode code = ExitCode::Ok;
    JobReport report;
    std::atomic<bool> done{false};  // set once code and report are final
};

// The job that converts an RTF file: to a document or to a PalmDOC.
using RtfJob = ExitCode (*)(const RtfToDocOptions& options);

// Converts one file of a batch; safe on any thread.
void convertInBatch(const char* file, RtfToDocOptions options, RtfJob job, BatchResult& result) {
    BatchNames names = batchNames(file);
    options.input = file;
    options.output = names.output.c_str();
    options.outputDerived = true;
    options.title = names.title.c_str();
    options.report = &result.report;
    ExitCode& code = result.code;
    if (isStandardStream(file)) {
        // A document beside standard input has no name.
        code = result.report.fail(ExitCode::CannotOpen, file, "standard input cannot be converted in batch mode");
    } else if (replacesRtfFile(names.output.c_str())) {
        code = result.report.fail(ExitCode::SamePath, file,
                                  names.output + " is an RTF file; it is not replaced by a document");
    } else {
        code = job(options);
    }
    // A job that says nothing is named with what its code means.
    if (code != ExitCode::Ok && !result.report.failure) {
        result.report.fail(code, file, failureText(code, file, names.output));
    }
}

// The same, where a job that throws (memory running out) fails its file
// alone: what it wrote was never committed, and the other files go on.
void convertGuarded(const char* file, const RtfToDocOptions& options, RtfJob job, BatchResult& result) {
#if defined(__cpp_exceptions)
    try {
        convertInBatch(file, options, job, result);
    } catch (const std::bad_alloc&) {
        result.code = result.report.fail(ExitCode::WriteFailed, file, "out of memory; nothing written for it");
    } catch (...) {
        result.code = result.report.fail(ExitCode::WriteFailed, file, "the conversion failed; nothing written for it");
    }
#else
    convertInBatch(file, options, job, result);
#endif
}

// The files of one batch call. Each thread of the batch takes the next file
// no thread has taken and converts it whole; the first thread also prints,
// between its own files, the results that are done in input order.
class BatchRun {
public:
    BatchRun(char** files, std::size_t count, const RtfToDocOptions& options, RtfJob job, std::FILE* out,
             std::FILE* err)
        : files(files), count(count), options(options), job(job), out(out), err(err),
          results(new BatchResult[count]) {}

    // Converts files until none is left; the printer prints as it goes.
    void work(bool printer) {
        for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            convertGuarded(files[k], options, job, results[k]);
            results[k].done.store(true, std::memory_order_release);
            if (printer) printDone();
        }
    }

    // Prints each result that is done, in input order, up to the first that
    // is not; after every thread has ended, all of them.
    void printDone() {
        for (; printed < count && results[printed].done.load(std::memory_order_acquire); ++printed) {
            const BatchResult& result = results[printed];
            if (result.code != ExitCode::Ok) {
                std::fprintf(out, "Error processing file %s (%d)\n", files[printed], exitStatus(result.code));
                ok = false;
            }
            printReport(err, result.report);
        }
    }

    bool succeeded() const { return ok; }

private:
    char** const files;
    const std::size_t count;
    const RtfToDocOptions& options;
    const RtfJob job;
    std::FILE* const out;
    std::FILE* const err;
    std::unique_ptr<BatchResult[]> results;
    std::atomic<std::size_t> next{0};  // the first file no thread has taken
    std::size_t printed = 0;            // the printer's: files printed so far
    bool ok = true;
};

// Thread index of a team of size threads, the caller being 0: starts the
// threads 2 x index + 1 and + 2, runs work.work(index == 0), and joins them.
// Starting a thread takes tens of microseconds; begun from several threads at
// once, all are running after a few such steps. A thread that cannot be
// started leaves its share to the others, which take work as they go.
template <class Work>
void runTeamThread(Work& work, unsigned index, unsigned threads) {
    std::thread children[2];
    for (unsigned c = 0; c < 2; ++c) {
        const unsigned child = 2 * index + 1 + c;
        if (child >= threads) break;
#if defined(__cpp_exceptions)
        try {
            children[c] = std::thread([&work, child, threads] { runTeamThread(work, child, threads); });
        } catch (const std::exception&) {
        }
#else
        children[c] = std::thread([&work, child, threads] { runTeamThread(work, child, threads); });
#endif
    }
    work.work(index == 0);
    for (std::thread& child : children) {
        if (child.joinable()) child.join();
    }
}

// Whether every file named is RTF inside ("-", standard input, never is),
// the files shared by a team as a batch shares them.
class RtfCheck {
public:
    RtfCheck(char** files, std::size_t count) : files(files), count(count) {}
    void work(bool /*first*/) {
        for (std::size_t k; allRtf.load(std::memory_order_relaxed) &&
                            (k = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            if (isStandardStream(files[k]) || !isRtfFile(files[k])) allRtf.store(false, std::memory_order_relaxed);
        }
    }
    bool passed() const { return allRtf.load(std::memory_order_relaxed); }

private:
    char** const files;
    const std::size_t count;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> allRtf{true};
};

// Files below this many are checked by the caller alone: starting threads
// would cost more.
constexpr int kFilesPerCheckThread = 64;

bool allRtfFiles(char** files, int count, unsigned threads) {
    const auto n = static_cast<std::size_t>(count > 0 ? count : 0);
    RtfCheck check(files, n);
    const unsigned team = std::clamp(static_cast<unsigned>(count / kFilesPerCheckThread), 1u, threads);
    runTeamThread(check, 0, team);
    return check.passed();
}

// Converts each file to a document beside it and goes on past failures: each
// one is named on out (the line scripts read) and, with what went wrong, on
// err, in the order given. A file is converted whole by one thread, up to as
// many at once as the pool has threads (--jobs); no thread is started for
// one. A lone file has the pool to itself.
int runBatch(char** files, int count, RtfToDocOptions options, RtfJob job, std::FILE* out,
             std::FILE* err, WorkerPool& pool) {
    options.pool = count == 1 ? &pool : nullptr;
    const auto n = static_cast<std::size_t>(count > 0 ? count : 0);
    BatchRun run(files, n, options, job, out, err);
    const auto threads = static_cast<unsigned>(std::min<std::size_t>(pool.size(), n));
    {
        // Each folder of the batch is synced once, after its last rename.
        struct FolderSyncs {
            explicit FolderSyncs(bool several) : several(several) {
                if (several) AtomicFileOutputStream::deferFolderSyncs();
            }
            ~FolderSyncs() {
                if (several) AtomicFileOutputStream::syncDeferredFolders();
            }
            FolderSyncs(const FolderSyncs&) = delete;
            FolderSyncs& operator=(const FolderSyncs&) = delete;
            const bool several;
        } syncs(n > 1);
        runTeamThread(run, 0, std::max(threads, 1u));
    }
    run.printDone();
    return run.succeeded() ? 0 : 1;
}

}  // namespace

const char* programVersion() { return VEL_VERSION; }

JobTable defaultJobs() { return JobTable{convertRtfToDoc, compressDocFile, convertDocToRtf, convertRtfToPalmDoc}; }

namespace {

bool leavingToProcessEnd = false;  // set by main alone, before any thread starts

}  // namespace

void leaveToProcessEnd() { leavingToProcessEnd = true; }

void configureAllocator() {
#if defined(M_ARENA_MAX)
    mallopt(M_ARENA_MAX, 4);
    // Large buffers come from the heap and stay in it when freed: a buffer
    // that grows, and the records and files of a job after the last one,
    // reuse pages already touched instead of mapping fresh ones, each page
    // faulted in and cleared again and unmapped when freed. The heap grows
    // by 16 MiB at a time, which costs address space only until it is used.
    constexpr int kLargeBytes = 256 << 20;
    mallopt(M_MMAP_THRESHOLD, kLargeBytes);
    mallopt(M_TRIM_THRESHOLD, kLargeBytes);
    mallopt(M_TOP_PAD, 16 << 20);
#endif
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    // The heap's first stretch is marked for huge pages, where the system
    // gives them when asked: a page fault there fills 2 MiB at once instead
    // of 4 KiB. The block taken to reach that far goes back to the heap's
    // top, which the thresholds above keep, and the next buffers are cut
    // from it.
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    constexpr std::size_t kStretch = std::size_t{64} << 20;
    if (void* block = std::malloc(kStretch); block != nullptr) {
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t start = (at + kHugePage - 1) & ~(kHugePage - 1);
        const std::uintptr_t end = (at + kStretch) & ~(kHugePage - 1);
        if (end > start) (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
        std::free(block);
    }
#endif
}

unsigned parseJobCount(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    unsigned value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return 0;
        value = value * 10 + static_cast<unsigned>(*p - '0');
        if (value > WorkerPool::kMaxThreads) return 0;
    }
    return value;
}

bool isRtfFile(const char* path) {
    if (path == nullptr) return false;
    return startsAsRtf(firstBytes(path, kRtfTestBytes));
}

// The library's test: a file converts on the command line when its bytes convert in memory.
bool startsAsRtf(std::string_view bytes) { return hasRtfSignature(bytes); }

bool replacesRtfFile(const char* path) {
    struct stat info {};
    if (path == nullptr || isStandardStream(path) || ::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    return endsWithRtf(path) || startsWithRtf(path);
}

std::string palmTitle(std::string_view text) {
    std::string title;
    std::vector<char32_t> chars;
    if (decodeUtf8(text, chars)) {
        for (char32_t c : chars) title += cp1252Byte(c);
    } else {
        title = text;
    }
    // One byte is one character now: any cut is between characters.
    if (title.size() > kMaxTitleLength) title.resize(kMaxTitleLength);
    return title;
}

BatchNames batchNames(const std::string& argument) {
    BatchNames names{argument, argument};
    std::size_t slash = argument.rfind('/');
    std::size_t n = argument.size();
    // Only a three-letter extension of the file name itself is removed: the
    // '.' must lie after the last '/'.
    if (n >= 4 && argument[n - 4] == '.' && (slash == std::string::npos || slash < n - 4)) {
        names.output.resize(n - 4);
        names.title.resize(n - 4);
    }
    names.output += ".pdb";
    std::size_t titleSlash = names.title.rfind('/');
    if (titleSlash != std::string::npos) names.title.erase(0, titleSlash + 1);
    // A name that is all extension (".rtf") is its own title: a database needs one.
    if (names.title.empty()) names.title = argument.substr(slash == std::string::npos ? 0 : slash + 1);
    if (names.title.empty()) names.title = argument;
    names.title = palmTitle(names.title);
    return names;
}

int runCommandLine(int argc, char** argv, const JobTable& jobs, std::FILE* out, std::FILE* err) {
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    if (argc < 2) return usage(out, program);

    Mode mode = Mode::RtfToDoc;
    RtfToDocOptions options;
    bool batch = false;  // --batch: every argument after it is an input
    bool palmDoc = false;  // --palmdoc: RTF to a plain PalmDOC
    bool sideOptions = false;  // -p or -o: they say what goes into a Velmora document only
    unsigned threads = 0;  // 0: not given

    int first = 1;
    int optionCount = 0;  // --jobs is not one of the two
    for (; optionCount < 2 && first < argc; ++first) {
        const char* arg = argv[first];
        if (arg[0] != '-' || isStandardStream(arg)) break;  // "-" is a file: a standard stream
        if (std::strcmp(arg, "--batch") == 0) break;
        if (std::strcmp(arg, "--help") == 0) return help(out, program);
        if (std::strcmp(arg, "--version") == 0) {
            std::fprintf(out, "%s %s\n", kProgramName, programVersion());
            return 0;
        }
        if (std::strncmp(arg, "--jobs", 6) == 0 && (arg[6] == '\0' || arg[6] == '=')) {
            const char* value = arg[6] == '=' ? arg + 7 : first + 1 < argc ? argv[++first] : nullptr;
            threads = parseJobCount(value);
            if (threads == 0) {
                std::fprintf(err, "%s: --jobs: %s is not a number of threads from 1 to %u\n", kProgramName,
                             value != nullptr ? value : "(nothing)", WorkerPool::kMaxThreads);
                return usage(out, program);
            }
            continue;
        }
        ++optionCount;
        if (std::strcmp(arg, "--palmdoc") == 0) {
            palmDoc = true;
            continue;
        }
        switch (arg[1]) {
            case 'c': mode = Mode::Compress; break;
            case 'd': mode = Mode::DocToRtf; break;
            case 'n': options.compress = false; break;
            case 'o':
                options.keepSideRecords = false;
                sideOptions = true;
                break;
            case 'p':
                sideOptions = true;
                for (const char* p = arg + 2; *p != '\0'; ++p) {
                    if (*p == 's') options.preserveStylesheet = true;
                    else if (*p == 'p') options.preservePictures = true;
                    else return usage(out, program);
                }
                break;
            default: return usage(out, program);
        }
    }
    // --batch follows the options, which may fill both places before it.
    if (first < argc && std::strcmp(argv[first], "--batch") == 0) {
        batch = true;
        ++first;
    }
    if (options.preserveStylesheet || options.preservePictures) options.keepSideRecords = true;
    if (batch && mode != Mode::RtfToDoc) return usage(out, program);
    // A PalmDOC holds the text alone: it has no side records or pictures to
    // keep or leave out.
    if (palmDoc && (mode != Mode::RtfToDoc || sideOptions)) return usage(out, program);
    const RtfJob rtfJob = palmDoc ? jobs.convertRtfToPalmDoc : jobs.convertRtfToDoc;
    // Threads start only when there is work for them. Once the job is done,
    // a program that ends leaves the idle ones to the end of the process.
    struct PoolOwner {
        std::unique_ptr<WorkerPool> pool;
        ~PoolOwner() {
            if (leavingToProcessEnd) keepUntilProcessEnd(std::move(pool));
        }
    } owner{std::make_unique<WorkerPool>(threads != 0 ? threads : WorkerPool::availableThreads())};
    WorkerPool& pool = *owner.pool;

    const int fileCount = argc - first;
    ExitCode result = ExitCode::Ok;
    JobReport report;
    bool dataOnOut = false;  // standard output carries the converted file
    switch (mode) {
        case Mode::Compress:
            // No path: nothing to open.
            result = fileCount < 1 ? report.fail(ExitCode::CannotOpen, "-c", "no document given")
                                   : jobs.compressDocFile(argv[first], &report, &pool);
            break;
        case Mode::DocToRtf:
            if (fileCount != 2 || optionCount != 1) return usage(out, program);
            dataOnOut = isStandardStream(argv[first + 1]);
            result = jobs.convertDocToRtf(argv[first], argv[first + 1], nullptr, &report, &pool);
            break;
        case Mode::RtfToDoc: {
            if (batch) return runBatch(argv + first, fileCount, options, rtfJob, out, err, pool);
            // "-" is standard input, never a file that happens to be named so.
            if (allRtfFiles(argv + first, fileCount, pool.size())) {
                return runBatch(argv + first, fileCount, options, rtfJob, out, err, pool);
            }
            if (fileCount != 3) return usage(out, program);
            const std::string title = palmTitle(argv[first + 2]);
            options.input = argv[first];
            options.output = argv[first + 1];
            options.title = title.c_str();
            options.report = &report;
            options.pool = &pool;
            options.leaveToProcessEnd = leavingToProcessEnd;
            dataOnOut = isStandardStream(options.output);
            // Three names read as input, output and title must not turn an
            // RTF file given as the output into a document.
            if (replacesRtfFile(options.output)) {
                std::fprintf(err, "%s: %s: is an RTF file; it is not replaced by a document\n", kProgramName,
                             options.output);
                result = ExitCode::SamePath;
                break;
            }
            result = rtfJob(options);
            break;
        }
    }
    printReport(err, report);
    if (result != ExitCode::Ok) {
        // Where standard output carries the converted file, the line for
        // scripts goes with the other messages and leaves the data alone.
        std::fprintf(dataOnOut ? err : out, "Error processing files (%d)\n", exitStatus(result));
    }
    return exitStatus(result);
}

}  // namespace vel
