#include "cli/CommandLine.h"

#include <cstring>
#include <vector>

#include "cli/DocConverter.h"

namespace vel {

namespace {

constexpr std::size_t kMaxTitleLength = 31;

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

}  // namespace

JobTable defaultJobs() { return JobTable{convertRtfToDoc, compressDocFile, convertDocToRtf}; }

bool isRtfFile(const char* path) {
    if (path == nullptr) return false;
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) return false;
    char buffer[10] = {};
    (void)std::fread(buffer, 1, 9, file);
    std::fclose(file);
    return std::strstr(buffer, "\\rtf") != nullptr;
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
    if (names.title.size() > kMaxTitleLength) names.title.resize(kMaxTitleLength);
    return names;
}

int runCommandLine(int argc, char** argv, const JobTable& jobs, std::FILE* out) {
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    if (argc < 2) return usage(out, program);

    Mode mode = Mode::RtfToDoc;
    RtfToDocOptions options;

    int first = 1;
    for (; first < 3 && first < argc; ++first) {
        const char* arg = argv[first];
        if (arg[0] != '-') break;
        switch (arg[1]) {
            case 'c': mode = Mode::Compress; break;
            case 'd': mode = Mode::DocToRtf; break;
            case 'n': options.compress = false; break;
            case 'o': options.keepSideRecords = false; break;
            case 'p':
                for (const char* p = arg + 2; *p != '\0'; ++p) {
                    if (*p == 's') options.preserveStylesheet = true;
                    else if (*p == 'p') options.preservePictures = true;
                    else return usage(out, program);
                }
                break;
            default: return usage(out, program);  // includes a bare "-"
        }
    }
    if (options.preserveStylesheet || options.preservePictures) options.keepSideRecords = true;

    const int fileCount = argc - first;
    ExitCode result = ExitCode::Ok;
    switch (mode) {
        case Mode::Compress:
            // No path: nothing to open.
            result = fileCount < 1 ? ExitCode::CannotOpen : jobs.compressDocFile(argv[first]);
            break;
        case Mode::DocToRtf:
            if (argc != 4 || first != 2) return usage(out, program);
            result = jobs.convertDocToRtf(argv[2], argv[3], nullptr);
            break;
        case Mode::RtfToDoc: {
            bool allRtf = true;
            for (int i = first; i < argc && allRtf; ++i) allRtf = isRtfFile(argv[i]);
            if (allRtf) {
                bool ok = true;
                for (int i = first; i < argc; ++i) {
                    BatchNames names = batchNames(argv[i]);
                    options.input = argv[i];
                    options.output = names.output.c_str();
                    options.outputDerived = true;
                    options.title = names.title.c_str();
                    if (ExitCode code = jobs.convertRtfToDoc(options); code != ExitCode::Ok) {
                        std::fprintf(out, "Error processing file %s (%d)\n", argv[i],
                                     exitStatus(code));
                        ok = false;
                    }
                }
                return ok ? 0 : 1;
            }
            if (fileCount != 3) return usage(out, program);
            options.input = argv[first];
            options.output = argv[first + 1];
            options.title = argv[first + 2];
            result = jobs.convertRtfToDoc(options);
            break;
        }
    }
    if (result != ExitCode::Ok) {
        std::fprintf(out, "Error processing files (%d)\n", exitStatus(result));
    }
    return exitStatus(result);
}

}  // namespace vel
