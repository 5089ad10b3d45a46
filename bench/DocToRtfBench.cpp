// The -d job on documents made from bench/gen_rtf.py output of 1
// and 10 MB: read the document file and its companion, decompress, translate
// and write the RTF file. The figure is RTF bytes written per second; the two
// sizes show whether the cost grows linearly. The plain rows do the same for
// a compressed PalmDOC of bench/gen_text.py's 10 MB text. Before timing, each
// benchmark checks the RTF it makes against the reference.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchCheck.h"
#include "TempDir.h"
#include "cli/DocConverter.h"
#include "cli/ExitCode.h"
#include "doc/DocOutputStream.h"
#include "doc/DocPDB.h"
#include "doc2rtf/DocPDBToRtf.h"
#include "streams/FileInputStream.h"
#include "streams/FileOutputStream.h"
#include "streams/StringOutputStream.h"

namespace {

// A document (with its companion) per size, made once by the converter.
struct Documents {
    Documents() {
        for (int mb : {1, 10}) {
            std::string rtf = dir.file("in" + std::to_string(mb) + ".rtf");
            std::string command = "python3 \"" VEL_BENCH_DIR "/gen_rtf.py\" " +
                                  std::to_string(mb) + " 1 > \"" + rtf + "\"";
            std::string doc = path(mb);
            vel::RtfToDocOptions options;
            options.input = rtf.c_str();
            options.output = doc.c_str();
            options.title = "Benchmark";
            if (std::system(command.c_str()) != 0 ||
                vel::convertRtfToDoc(options) != vel::ExitCode::Ok) {
                std::fprintf(stderr, "making the %d MB benchmark document failed\n", mb);
                std::exit(1);
            }
        }
    }
    std::string path(int mb) const { return dir.file("doc" + std::to_string(mb) + ".pdb"); }
    vel::test::TempDir dir;
};

// A compressed plain PalmDOC of the 10 MB English-like text, made once.
struct PlainDocument {
    PlainDocument() {
        std::string text;
        if (std::FILE* p = popen("python3 \"" VEL_BENCH_DIR "/gen_text.py\" 10 1", "r")) {
            char buffer[65536];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
            pclose(p);
        }
        vel::DocPDB pdb("Benchmark text");
        bool made = !text.empty();
        {
            vel::DocOutputStream out(pdb);
            made = made && out.writeBytes(text.data(), static_cast<unsigned>(text.size())) ==
                               static_cast<int>(text.size());
        }
        vel::FileOutputStream file;
        made = made && pdb.rebuildHeader() && pdb.compress() && file.open(path().c_str()) &&
               pdb.write(file) && file.finish();
        if (!made) {
            std::fprintf(stderr, "making the plain benchmark document failed\n");
            std::exit(1);
        }
    }
    std::string path() const { return dir.file("plain10.pdb"); }
    vel::test::TempDir dir;
};

const PlainDocument& plainDocument() {
    static const PlainDocument doc;
    return doc;
}

// The RTF of the plain document.
constexpr vel::bench::Reference kPlainRtfReference{10875866, 0x5aebbd44bba86655};

const Documents& documents() {
    static const Documents docs;
    return docs;
}

// The RTF file made from the document of 1 or 10 MB and its companion, and
// the RTF of the document alone (no companion: no picture data).
vel::bench::Reference rtfReference(int mb) {
    return mb == 1 ? vel::bench::Reference{1372462, 0x6ab539a9805ace41}
                   : vel::bench::Reference{13842590, 0x64e1883e84064b6a};
}
vel::bench::Reference rtfWithoutCompanionReference(int mb) {
    return mb == 1 ? vel::bench::Reference{1320661, 0x6d683ea22d02b636}
                   : vel::bench::Reference{13451489, 0x59a8791a153a32c1};
}

void DocToRtf(benchmark::State& state) {
    const Documents& docs = documents();
    int mb = static_cast<int>(state.range(0));
    std::string in = docs.path(mb);
    std::string out = docs.dir.file("out" + std::to_string(mb) + ".rtf");
    if (vel::convertDocToRtf(in.c_str(), out.c_str(), nullptr) != vel::ExitCode::Ok) {
        state.SkipWithError("conversion failed");
        return;
    }
    if (std::string problem = vel::bench::compare("the RTF file", vel::bench::readFile(out), rtfReference(mb));
        !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    for (auto _ : state) {
        if (vel::convertDocToRtf(in.c_str(), out.c_str(), nullptr) != vel::ExitCode::Ok) {
            state.SkipWithError("conversion failed");
            return;
        }
    }
    auto rtfBytes = static_cast<int64_t>(std::filesystem::file_size(out));
    state.SetBytesProcessed(state.iterations() * rtfBytes);
    state.counters["rtf_bytes"] = static_cast<double>(rtfBytes);
    state.counters["doc_bytes"] = static_cast<double>(std::filesystem::file_size(in));
}
BENCHMARK(DocToRtf)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// Checks the RTF of a document read and decompressed once against its
// reference, then times writing it to memory.
void timeTranslation(benchmark::State& state, vel::DocPDB& document, vel::bench::Reference reference) {
    {
        vel::StringOutputStream out;
        if (!vel::toRtfStream(document, out, nullptr, 0, 1252)) {
            state.SkipWithError("conversion failed");
            return;
        }
        if (std::string problem = vel::bench::compare("the RTF", out.text(), reference); !problem.empty()) {
            state.SkipWithError(problem.c_str());
            return;
        }
    }
    int64_t rtfBytes = 0;
    // One output kept for every run, so that its growth is not timed.
    vel::StringOutputStream out;
    for (auto _ : state) {
        out.text().clear();
        if (!vel::toRtfStream(document, out, nullptr, 0, 1252)) {
            state.SkipWithError("conversion failed");
            return;
        }
        rtfBytes = static_cast<int64_t>(out.text().size());
        benchmark::DoNotOptimize(out.text().data());
    }
    state.SetBytesProcessed(state.iterations() * rtfBytes);
}

// The translation alone: the document read and decompressed once, the RTF
// written to memory, so file reading and writing are left out.
void TranslateInMemory(benchmark::State& state) {
    const Documents& docs = documents();
    int mb = static_cast<int>(state.range(0));
    std::string in = docs.path(mb);
    vel::FileInputStream file;
    vel::DocPDB document("");
    if (!file.open(in.c_str()) || !document.read(file) || !document.decompress()) {
        state.SkipWithError("reading the document failed");
        return;
    }
    timeTranslation(state, document, rtfWithoutCompanionReference(mb));
}
BENCHMARK(TranslateInMemory)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void PlainDocToRtf(benchmark::State& state) {
    const PlainDocument& doc = plainDocument();
    std::string in = doc.path();
    std::string out = doc.dir.file("plain.rtf");
    if (vel::convertDocToRtf(in.c_str(), out.c_str(), nullptr) != vel::ExitCode::Ok) {
        state.SkipWithError("conversion failed");
        return;
    }
    if (std::string problem = vel::bench::compare("the RTF file", vel::bench::readFile(out), kPlainRtfReference);
        !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    for (auto _ : state) {
        if (vel::convertDocToRtf(in.c_str(), out.c_str(), nullptr) != vel::ExitCode::Ok) {
            state.SkipWithError("conversion failed");
            return;
        }
    }
    auto rtfBytes = static_cast<int64_t>(std::filesystem::file_size(out));
    state.SetBytesProcessed(state.iterations() * rtfBytes);
    state.counters["rtf_bytes"] = static_cast<double>(rtfBytes);
    state.counters["doc_bytes"] = static_cast<double>(std::filesystem::file_size(in));
}
BENCHMARK(PlainDocToRtf)->Unit(benchmark::kMillisecond);

// The plain conversion alone: decompressed once, the RTF written to memory.
void PlainTranslateInMemory(benchmark::State& state) {
    vel::FileInputStream file;
    vel::DocPDB document("");
    if (!file.open(plainDocument().path().c_str()) || !document.read(file) || !document.decompress()) {
        state.SkipWithError("reading the document failed");
        return;
    }
    timeTranslation(state, document, kPlainRtfReference);
}
BENCHMARK(PlainTranslateInMemory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
