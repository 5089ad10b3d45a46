// The option scan and dispatch over arbitrary argument vectors: the input is
// split at NUL bytes into arguments. Jobs are replaced by fakes, so only the
// command line itself runs.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

namespace {

vel::ExitCode rtfToDoc(const vel::RtfToDocOptions&) { return vel::ExitCode::Ok; }
vel::ExitCode compress(const char*, vel::JobReport*, vel::WorkerPool*) { return vel::ExitCode::NotADocument; }
vel::ExitCode docToRtf(const char*, const char*, const char*, vel::JobReport*, vel::WorkerPool*) { return vel::ExitCode::Ok; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"velconv"};
    std::string current;
    for (size_t i = 0; i < size && args.size() < 16; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (!current.empty() || size == 0) args.push_back(current);
    // Paths that name files are kept away from the real file system.
    std::vector<char*> argv;
    for (auto& a : args) {
        if (!a.empty() && a[0] != '-') a = "/nonexistent/" + a;
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    static std::FILE* sink = std::fopen("/dev/null", "w");
    int status = vel::runCommandLine(static_cast<int>(args.size()), argv.data(),
                                     vel::JobTable{rtfToDoc, compress, docToRtf, rtfToDoc}, sink, sink);
    if (status < 0 || status > 7) __builtin_trap();
    return 0;
}
