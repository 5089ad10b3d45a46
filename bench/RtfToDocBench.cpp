// The RTF-to-document job on bench/gen_rtf.py output of 1 and 10 MB:
// read the RTF file, translate, compress and write the document and its
// companion. The figure is RTF bytes read per second; the two sizes show
// whether the cost grows linearly. peak_rss_MB is the peak memory of one
// conversion run alone in a child process. Before timing, the document and
// its companion are checked against the reference.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchCheck.h"
#include "PeakMemory.h"
#include "TempDir.h"
#include "cli/DocConverter.h"
#include "cli/JobReport.h"

namespace {

struct Inputs {
    Inputs() {
        for (int mb : {1, 10}) {
            std::string command = "python3 \"" VEL_BENCH_DIR "/gen_rtf.py\" " +
                                  std::to_string(mb) + " 1 > \"" + path(mb) + "\"";
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "making the %d MB benchmark input failed\n", mb);
                std::exit(1);
            }
        }
    }
    std::string path(int mb) const { return dir.file("in" + std::to_string(mb) + ".rtf"); }
    vel::test::TempDir dir;
};

const Inputs& inputs() {
    static const Inputs files;
    return files;
}

bool convert(const std::string& in, const std::string& out) {
    vel::RtfToDocOptions options;
    options.input = in.c_str();
    options.output = out.c_str();
    options.title = "Benchmark";
    return vel::convertRtfToDoc(options) == vel::ExitCode::Ok;
}

// The document and the companion made from the RTF of 1 or 10 MB, their dates set to zero.
struct Outputs {
    vel::bench::Reference document;
    vel::bench::Reference companion;
};
Outputs reference(int mb) {
    return mb == 1 ? Outputs{{460142, 0xe31103cd2e360b83}, {30758, 0xe3ed7b53abcb61ba}}
                   : Outputs{{4687611, 0xb87d5bb0ed0e5b10}, {37042, 0xc3dfa761bcc6f846}};
}

// Empty when one conversion gives the reference; else the message.
std::string checkOutput(const Inputs& files, int mb) {
    std::string doc = files.dir.file("check" + std::to_string(mb) + ".pdb");
    std::string companion = files.dir.file("check" + std::to_string(mb) + ".dat");
    if (!convert(files.path(mb), doc)) return "conversion failed";
    const Outputs expected = reference(mb);
    std::string problem =
        vel::bench::compare("the document", vel::bench::withoutDates(vel::bench::readFile(doc)), expected.document);
    if (problem.empty()) {
        problem = vel::bench::compare("the companion", vel::bench::withoutDates(vel::bench::readFile(companion)),
                                      expected.companion);
    }
    return problem;
}

void RtfToDoc(benchmark::State& state) {
    const Inputs& files = inputs();
    int mb = static_cast<int>(state.range(0));
    std::string in = files.path(mb);
    std::string out = files.dir.file("out" + std::to_string(mb) + ".pdb");
    if (std::string problem = checkOutput(files, mb); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    for (auto _ : state) {
        if (!convert(in, out)) {
            state.SkipWithError("conversion failed");
            return;
        }
    }
    auto rtfBytes = static_cast<int64_t>(std::filesystem::file_size(in));
    state.SetBytesProcessed(state.iterations() * rtfBytes);
    state.counters["rtf_MB"] = static_cast<double>(rtfBytes) / 1e6;
    state.counters["doc_MB"] = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
    state.counters["peak_rss_MB"] = vel::bench::childPeakMegabytes([&] { return convert(in, out); });
}
BENCHMARK(RtfToDoc)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// RTF whose text needs more records than one document holds: one run of
// prose, 320 MB. The job must refuse it as soon as the text passes the
// bound (about 268 MB), with no output and memory bounded by what it read.
struct TooLargeInput {
    TooLargeInput() {
        std::FILE* f = std::fopen(path().c_str(), "wb");
        if (!f) {
            std::fprintf(stderr, "making the too-large benchmark input failed\n");
            std::exit(1);
        }
        std::string chunk;
        while (chunk.size() < (1 << 20)) chunk += "lorem ipsum dolor sit amet ";
        bool ok = std::fputs("{\\rtf1 ", f) >= 0;
        for (std::size_t n = 0; ok && n < kBytes; n += chunk.size())
            ok = std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size();
        ok = ok && std::fputs("}", f) >= 0;
        if (std::fclose(f) != 0 || !ok) {
            std::fprintf(stderr, "writing the too-large benchmark input failed\n");
            std::exit(1);
        }
    }
    static constexpr std::size_t kBytes = 320u << 20;
    std::string path() const { return dir.file("large.rtf"); }
    vel::test::TempDir dir;
};

// Empty when the job refuses the input as too large and writes nothing; else the problem.
std::string refusesTooLarge(const std::string& in, const std::string& out) {
    vel::JobReport report;
    vel::RtfToDocOptions options;
    options.input = in.c_str();
    options.output = out.c_str();
    options.title = "Benchmark";
    options.report = &report;
    if (vel::convertRtfToDoc(options) != vel::ExitCode::WriteFailed) return "not refused with status 4";
    if (!report.failure || report.failure->text.find("too large for one document") == std::string::npos)
        return "refused without the too-large message";
    if (std::filesystem::exists(out)) return "an output was left";
    return "";
}

void RtfToDocTooLarge(benchmark::State& state) {
    static const TooLargeInput input;
    const std::string in = input.path();
    const std::string out = input.dir.file("large.pdb");
    if (std::string problem = refusesTooLarge(in, out); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    for (auto _ : state) {
        if (!refusesTooLarge(in, out).empty()) {
            state.SkipWithError("the refusal changed");
            return;
        }
    }
    state.counters["rtf_MB"] = static_cast<double>(std::filesystem::file_size(in)) / 1e6;
    state.counters["peak_rss_MB"] = vel::bench::childPeakMegabytes([&] { return refusesTooLarge(in, out).empty(); });
}
BENCHMARK(RtfToDocTooLarge)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
