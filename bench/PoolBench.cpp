// The jobs on one thread and on the pool (--jobs), each row at 1 thread and
// at the cores the process may use (the second argument):
//   RtfToDoc/10      RTF to document, bench/gen_rtf.py 10 1; MB/s of RTF read
//   RtfToDocMemory   peak memory of that job with the pool at 10 and 50 MB, in
//                    a child process, against 3x the input + 10 MiB
//   CompressInPlace  -c on an uncompressed document of bench/gen_text.py 2 or
//                    10 MB; x_reference is how many times faster the job is
//                    than the literal two-pass reference encoder on the same
//                    records, timed once at setup
//   DocToRtf         -d on the document of the 10 MB RTF (rich) and on a
//                    plain PalmDOC file of gen_text.py 10 MB; MB/s of RTF out
//   Batch1000        --batch on 1,000 small RTF files in one call; ms_per_file
// Every job runs in this process (no process start); the files are in the
// system's temporary folder (TMPDIR), and each document written is synced to
// disk, which on a slow disk is most of a small file's time. Before timing,
// each benchmark checks its output once against the reference (BenchCheck.h).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchCheck.h"
#include "PeakMemory.h"
#include "TempDir.h"
#include "cli/CommandLine.h"
#include "cli/DocConverter.h"
#include "doc/DocOutputStream.h"
#include "doc/DocPDB.h"
#include "doc/PalmDocOracle.h"
#include "doc/WorkerPool.h"
#include "streams/StringOutputStream.h"

namespace {

namespace fs = std::filesystem;
using vel::bench::Reference;

const vel::test::TempDir& folder() {
    static const vel::test::TempDir dir;
    return dir;
}

// The output of one of the generators in bench/, written to name once.
std::string generated(const std::string& script, const std::string& args, const std::string& name) {
    const std::string path = folder().file(name);
    if (fs::exists(path)) return path;
    const std::string command = "python3 \"" VEL_BENCH_DIR "/" + script + "\" " + args + " > \"" + path + "\"";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "making %s failed\n", name.c_str());
        std::exit(1);
    }
    return path;
}

std::string rtfInput(int mb) { return generated("gen_rtf.py", std::to_string(mb) + " 1", "in" + std::to_string(mb) + ".rtf"); }

unsigned threadsOf(const benchmark::State& state) {
    return state.range(1) == 0 ? vel::WorkerPool::availableThreads() : static_cast<unsigned>(state.range(1));
}

void countThreads(benchmark::State& state) { state.counters["threads"] = threadsOf(state); }

bool rtfToDoc(const std::string& in, const std::string& out, vel::WorkerPool* pool) {
    vel::RtfToDocOptions options;
    options.input = in.c_str();
    options.output = out.c_str();
    options.title = "Benchmark";
    options.pool = pool;
    return vel::convertRtfToDoc(options) == vel::ExitCode::Ok;
}

std::string masked(const std::string& path) { return vel::bench::withoutDates(vel::bench::readFile(path)); }

// Peak memory of one conversion with the pool of the cores; fails above the
// bound. First of all, while this process holds little that a child inherits.
void RtfToDocMemory(benchmark::State& state) {
    const int mb = static_cast<int>(state.range(0));
    const std::string in = rtfInput(mb);
    const std::string out = folder().file("memory" + std::to_string(mb) + ".pdb");
    const unsigned threads = threadsOf(state);
    double peak = 0;
    for (auto _ : state) {
        // A pool of the child's own: the parent's threads do not cross a fork.
        peak = vel::bench::childPeakMegabytes([&] {
            vel::configureAllocator();  // as the program does
            vel::WorkerPool pool(threads);
            return rtfToDoc(in, out, &pool);
        });
    }
    const double inputMB = static_cast<double>(fs::file_size(in)) / (1 << 20);
    const double limit = 3 * inputMB + 10;
    state.counters["rtf_MiB"] = inputMB;
    state.counters["peak_rss_MiB"] = peak;
    state.counters["limit_MiB"] = limit;
    countThreads(state);
    if (peak < 0) {
        state.SkipWithError("the conversion failed");
    } else if (peak > limit) {
        const std::string message = "peak memory " + std::to_string(peak) + " MiB, above 3x the input + 10 MiB";
        state.SkipWithError(message.c_str());
    }
}
BENCHMARK(RtfToDocMemory)->ArgNames({"MB", "threads"})->Args({10, 0})->Args({50, 0})->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The reference is that of bench_rtf2doc: the same job on one thread.
void RtfToDoc(benchmark::State& state) {
    const int mb = static_cast<int>(state.range(0));
    const std::string in = rtfInput(mb);
    const std::string out = folder().file("pool" + std::to_string(mb) + ".pdb");
    vel::WorkerPool pool(threadsOf(state));
    if (!rtfToDoc(in, out, &pool)) return state.SkipWithError("conversion failed");
    std::string problem = vel::bench::compare("the document", masked(out), {4687611, 0xb87d5bb0ed0e5b10});
    if (problem.empty()) {
        problem = vel::bench::compare("the companion", masked(vel::companionPath(out, nullptr)),
                                      {37042, 0xc3dfa761bcc6f846});
    }
    if (!problem.empty()) return state.SkipWithError(problem.c_str());
    for (auto _ : state) {
        if (!rtfToDoc(in, out, &pool)) return state.SkipWithError("conversion failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(in)));
    countThreads(state);
}
BENCHMARK(RtfToDoc)->ArgNames({"MB", "threads"})->Args({10, 1})->Args({10, 0})->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// An uncompressed document holding a generated text, as bytes, with the text's records.
struct PlainDocument {
    std::string file;
    std::vector<std::vector<uint8_t>> records;
};
const PlainDocument& plainDocument(int mb) {
    static PlainDocument documents[11];
    PlainDocument& d = documents[mb];
    if (!d.file.empty()) return d;
    const std::string text = vel::bench::readFile(generated("gen_text.py", std::to_string(mb) + " 1",
                                                            "text" + std::to_string(mb) + ".txt"));
    vel::DocPDB pdb("Benchmark text");
    {
        vel::DocOutputStream out(pdb);
        if (out.writeBytes(text.data(), static_cast<unsigned>(text.size())) != static_cast<int>(text.size())) {
            std::exit(1);
        }
    }
    for (unsigned i = 0; i < pdb.textRecordCount(); ++i) d.records.push_back(pdb.textRecord(i)->bytes());
    vel::StringOutputStream image;
    if (!pdb.rebuildHeader() || !pdb.write(image)) std::exit(1);
    d.file = image.text();
    return d;
}

// Seconds the reference encoder takes over all records, once per size.
double referenceSeconds(int mb) {
    static double seconds[11] = {};
    if (seconds[mb] > 0) return seconds[mb];
    const auto start = std::chrono::steady_clock::now();
    std::size_t sum = 0;
    for (const auto& r : plainDocument(mb).records) sum += vel::test::oracleCompress(r).size();
    benchmark::DoNotOptimize(sum);
    seconds[mb] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds[mb];
}

Reference compressedReference(int mb) {
    return mb == 2 ? Reference{1302388, 0x0d16c136efad27ef} : Reference{6511168, 0x96733268666782c9};
}

void CompressInPlace(benchmark::State& state) {
    const int mb = static_cast<int>(state.range(0));
    const PlainDocument& d = plainDocument(mb);
    const std::string path = folder().file("compress" + std::to_string(mb) + ".pdb");
    vel::WorkerPool pool(threadsOf(state));
    vel::test::writeFile(path, d.file);
    if (vel::compressDocFile(path.c_str(), nullptr, &pool) != vel::ExitCode::Ok) {
        return state.SkipWithError("compression failed");
    }
    if (std::string p = vel::bench::compare("the document", masked(path), compressedReference(mb)); !p.empty()) {
        return state.SkipWithError(p.c_str());
    }
    const double reference = referenceSeconds(mb);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vel::test::writeFile(path, d.file);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (vel::compressDocFile(path.c_str(), nullptr, &pool) != vel::ExitCode::Ok) {
            return state.SkipWithError("compression failed");
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.records.size() * vel::kMaxRecordSize));
    state.counters["x_reference"] = reference / (seconds / static_cast<double>(state.iterations()));
    countThreads(state);
}
BENCHMARK(CompressInPlace)->ArgNames({"MB", "threads"})->Args({2, 1})->Args({2, 0})->Args({10, 1})->Args({10, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The rich document of the 10 MB RTF (made on one thread), or a plain
// PalmDOC file of 10 MB of text, compressed.
std::string documentFor(bool rich) {
    const std::string path = folder().file(rich ? "rich.pdb" : "plain.pdb");
    if (fs::exists(path)) return path;
    if (rich) {
        if (!rtfToDoc(rtfInput(10), path, nullptr)) std::exit(1);
    } else {
        vel::test::writeFile(path, plainDocument(10).file);
        if (vel::compressDocFile(path.c_str()) != vel::ExitCode::Ok) std::exit(1);
    }
    return path;
}

void DocToRtf(benchmark::State& state) {
    const bool rich = state.range(0) == 1;
    const std::string in = documentFor(rich);
    const std::string out = folder().file(rich ? "rich.rtf" : "plain.rtf");
    vel::WorkerPool pool(threadsOf(state));
    if (vel::convertDocToRtf(in.c_str(), out.c_str(), nullptr, nullptr, &pool) != vel::ExitCode::Ok) {
        return state.SkipWithError("conversion failed");
    }
    const Reference expected = rich ? Reference{13842590, 0x64e1883e84064b6a} : Reference{10875866, 0x5aebbd44bba86655};
    if (std::string p = vel::bench::compare("the RTF", vel::bench::readFile(out), expected); !p.empty()) {
        return state.SkipWithError(p.c_str());
    }
    for (auto _ : state) {
        if (vel::convertDocToRtf(in.c_str(), out.c_str(), nullptr, nullptr, &pool) != vel::ExitCode::Ok) {
            return state.SkipWithError("conversion failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(out)));
    countThreads(state);
}
BENCHMARK(DocToRtf)->ArgNames({"rich", "threads"})->Args({1, 1})->Args({1, 0})->Args({0, 1})->Args({0, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// A thousand small RTF files of a few formatted paragraphs each; bench/gen_batch.py
// writes the same files, for timing the program as a whole process.
const std::vector<std::string>& smallFiles() {
    static std::vector<std::string> files;
    if (!files.empty()) return files;
    fs::create_directory(folder().file("batch"));
    for (int i = 0; i < 1000; ++i) {
        std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 ";
        for (int p = 0; p < 1 + i % 7; ++p) {
            rtf += "Note " + std::to_string(i) + ", paragraph {\\b " + std::to_string(p) + "}: some {\\i words} of text.\\par ";
        }
        files.push_back(folder().file("batch/note" + std::to_string(i) + ".rtf"));
        vel::test::writeFile(files.back(), rtf + "}");
    }
    return files;
}

int runBatch(unsigned threads) {
    std::vector<std::string> args{"velconv", "--jobs", std::to_string(threads), "--batch"};
    const std::vector<std::string>& files = smallFiles();
    args.insert(args.end(), files.begin(), files.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::FILE* sink = std::fopen("/dev/null", "w");
    const int status = vel::runCommandLine(static_cast<int>(args.size()), argv.data(), vel::defaultJobs(), sink, sink);
    std::fclose(sink);
    return status;
}

void Batch1000(benchmark::State& state) {
    const unsigned threads = threadsOf(state);
    if (runBatch(threads) != 0) return state.SkipWithError("a file failed");
    std::string all;
    for (const std::string& file : smallFiles()) all += masked(file.substr(0, file.size() - 4) + ".pdb");
    if (std::string p = vel::bench::compare("the documents", all, {308262, 0x14f185286bd37531}); !p.empty()) {
        return state.SkipWithError(p.c_str());
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (runBatch(threads) != 0) return state.SkipWithError("a file failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Seconds per call of 1,000 files are milliseconds per file.
    state.counters["ms_per_file"] = seconds / static_cast<double>(state.iterations());
    countThreads(state);
}
BENCHMARK(Batch1000)->ArgNames({"files", "threads"})->Args({1000, 1})->Args({1000, 0})->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
