// The RTF parser on a 10 MB document of the kind word processors write,
// generated at start by bench/gen_rtf.py into a temporary folder.
// The subclass records nothing, so the figure is the parser's own cost:
// RTF bytes read per second. Before timing, each benchmark checks the text
// and the paragraph count one parse gives against the reference.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "BenchCheck.h"
#include "TempDir.h"
#include "rtfread/RTFParser.h"
#include "streams/FileInputStream.h"
#include "streams/InputStream.h"
#include "streams/InputStreamBuffer.h"

namespace {

// Counts what a translator would see, without keeping it.
class CountingParser : public vel::RTFParser {
public:
    explicit CountingParser(vel::InputStreamBuffer& input) : RTFParser(input, true, true) {}
    bool onText(const char* /*text*/, int length) override {
        textBytes += length;
        return true;
    }
    bool onParagraphBreak() override {
        ++paragraphs;
        return true;
    }
    long textBytes = 0;
    long paragraphs = 0;
};

// Also keeps the text, for the check before timing.
class CheckingParser : public CountingParser {
public:
    using CountingParser::CountingParser;
    bool onText(const char* text, int length) override {
        collected.append(text, static_cast<std::size_t>(length));
        return CountingParser::onText(text, length);
    }
    std::string collected;
};

// The text of the 10 MB input, and its paragraph count.
constexpr vel::bench::Reference kText{5515093, 0xcbc5fa1a1e39d175};
constexpr long kParagraphs = 17298;

// Empty when one parse gives the reference text and paragraphs; else the message.
std::string checkOutput(vel::InputStream& stream) {
    vel::InputStreamBuffer buffer(stream);
    CheckingParser parser(buffer);
    if (!parser.parse()) return "parse failed";
    if (parser.paragraphs != kParagraphs) {
        return std::to_string(parser.paragraphs) + " paragraphs, the reference has " + std::to_string(kParagraphs);
    }
    return vel::bench::compare("the text", parser.collected, kText);
}

// Hands out an in-memory document in 64 KiB blocks, as a file stream does.
class MemoryBlockStream : public vel::InputStream {
public:
    explicit MemoryBlockStream(const std::string& bytes) : bytes(bytes) {}
    int get() override {
        return position < bytes.size() ? static_cast<unsigned char>(bytes[position++]) : -1;
    }
    int unget(int) override { return position == 0 ? -1 : static_cast<unsigned char>(bytes[--position]); }
    int nextBlock(const char** data, int* length) override {
        std::size_t n = std::min<std::size_t>(65536, bytes.size() - position);
        *data = bytes.data() + position;
        *length = static_cast<int>(n);
        position += n;
        return static_cast<int>(n);
    }
    void rewind() override { position = 0; }

private:
    const std::string& bytes;
    std::size_t position = 0;
};

// Generated once; the folder goes when the program ends.
struct Input {
    Input() : path(dir.path() / "bench10.rtf") {
        std::string command = "python3 \"" VEL_BENCH_DIR "/gen_rtf.py\" 10 1 > \"" +
                              path.string() + "\"";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "generating the benchmark input failed\n");
            std::exit(1);
        }
        std::ifstream f(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    vel::test::TempDir dir;
    std::filesystem::path path;
    std::string bytes;
};

const Input& input() {
    static const Input in;
    return in;
}

void parseOnce(vel::InputStream& stream, benchmark::State& state, long& paragraphs) {
    vel::InputStreamBuffer buffer(stream);
    CountingParser parser(buffer);
    if (!parser.parse()) state.SkipWithError("parse failed");
    paragraphs = parser.paragraphs;
    benchmark::DoNotOptimize(parser.textBytes);
}

void BM_ParseRtfFromMemory(benchmark::State& state) {
    const Input& in = input();
    long paragraphs = 0;
    {
        MemoryBlockStream stream(in.bytes);
        if (std::string problem = checkOutput(stream); !problem.empty()) {
            state.SkipWithError(problem.c_str());
            return;
        }
    }
    for (auto _ : state) {
        MemoryBlockStream stream(in.bytes);
        parseOnce(stream, state, paragraphs);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.bytes.size()));
    state.counters["paragraphs"] = static_cast<double>(paragraphs);
}
BENCHMARK(BM_ParseRtfFromMemory)->Unit(benchmark::kMillisecond);

void BM_ParseRtfFromFile(benchmark::State& state) {
    const Input& in = input();
    long paragraphs = 0;
    {
        vel::FileInputStream stream;
        std::string problem = stream.open(in.path.string().c_str()) ? checkOutput(stream) : "open failed";
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            return;
        }
    }
    for (auto _ : state) {
        vel::FileInputStream stream;
        if (!stream.open(in.path.string().c_str())) state.SkipWithError("open failed");
        parseOnce(stream, state, paragraphs);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.bytes.size()));
}
BENCHMARK(BM_ParseRtfFromFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
