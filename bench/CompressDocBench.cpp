// `velconv -c` on uncompressed documents of 2 and 10 MB of English-like text
// (bench/gen_text.py N 1): the whole process, started anew each iteration,
// reads the file, compresses every record and writes the file again. The
// figure is wall time per run and MB/s of text; x_reference says how many
// times faster that is than the literal two-pass reference encoder
// (tests/doc/PalmDocOracle.h) on the same text, timed in process on the
// document's first 32 records (it is too slow to run on all of them). Before
// timing, the compressed file is checked against the reference bytes.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchCheck.h"
#include "TempDir.h"
#include "doc/PalmDocCodec.h"
#include "doc/PalmDocOracle.h"

extern char** environ;

namespace {

struct Inputs {
    Inputs() {
        for (int mb : {2, 10}) {
            std::string command = "python3 \"" VEL_BENCH_DIR "/gen_text.py\" " + std::to_string(mb) + " 1 > \"" +
                                  text(mb) + "\" && \"" VEL_MAKE_UNCOMPRESSED_DOC "\" \"" + text(mb) + "\" \"" +
                                  plain(mb) + "\"";
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "making the %d MB benchmark input failed\n", mb);
                std::exit(1);
            }
        }
    }
    std::string text(int mb) const { return dir.file("in" + std::to_string(mb) + ".txt"); }
    std::string plain(int mb) const { return dir.file("in" + std::to_string(mb) + ".pdb"); }
    std::string work(int mb) const { return dir.file("work" + std::to_string(mb) + ".pdb"); }
    vel::test::TempDir dir;
};

const Inputs& inputs() {
    static const Inputs files;
    return files;
}

// The compressed documents of 2 and 10 MB, their dates set to zero.
vel::bench::Reference reference(int mb) {
    return mb == 2 ? vel::bench::Reference{1302388, 0x0d16c136efad27efu}
                   : vel::bench::Reference{6511168, 0x96733268666782c9u};
}

// Seconds of one `velconv -c path` process; negative when it failed.
double compressInPlace(const std::string& path) {
    const char* argv[] = {VEL_VELCONV, "-c", path.c_str(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, VEL_VELCONV, nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds per text byte of the reference encoder on the first records.
double referenceSecondsPerByte(const std::string& textPath) {
    const std::string text = vel::bench::readFile(textPath);
    constexpr std::size_t kRecords = 32;
    std::size_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t r = 0; r < kRecords && (r + 1) * vel::kMaxRecordSize <= text.size(); ++r) {
        const auto* at = reinterpret_cast<const uint8_t*>(text.data()) + r * vel::kMaxRecordSize;
        std::vector<uint8_t> record(at, at + vel::kMaxRecordSize);
        benchmark::DoNotOptimize(vel::test::oracleCompress(record).size());
        bytes += record.size();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
           static_cast<double>(bytes);
}

void CompressDoc(benchmark::State& state) {
    const Inputs& files = inputs();
    const int mb = static_cast<int>(state.range(0));
    const std::string work = files.work(mb);
    const auto copyPlain = [&] {
        std::filesystem::copy_file(files.plain(mb), work, std::filesystem::copy_options::overwrite_existing);
    };
    copyPlain();
    if (compressInPlace(work) < 0) {
        state.SkipWithError("velconv -c failed");
        return;
    }
    if (std::string problem = vel::bench::compare(
            "the compressed document", vel::bench::withoutDates(vel::bench::readFile(work)), reference(mb));
        !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    double total = 0;
    for (auto _ : state) {
        copyPlain();
        const double seconds = compressInPlace(work);
        if (seconds < 0) {
            state.SkipWithError("velconv -c failed");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const auto textBytes = static_cast<double>(std::filesystem::file_size(files.text(mb)));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(textBytes));
    const double perByte = total / static_cast<double>(state.iterations()) / textBytes;
    state.counters["x_reference"] = referenceSecondsPerByte(files.text(mb)) / perByte;
}
BENCHMARK(CompressDoc)->Arg(2)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
