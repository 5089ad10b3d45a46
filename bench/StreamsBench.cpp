// Byte-at-a-time reading through InputStreamBuffer, the path every parser
// takes, and byte-at-a-time writing. Before timing, each benchmark checks
// that one run gives back exactly the bytes it was given.
#include <benchmark/benchmark.h>

#include <string>

#include "streams/InputStreamBuffer.h"
#include "streams/StringInputStream.h"
#include "streams/StringOutputStream.h"

namespace {

void BM_InputStreamBufferGet(benchmark::State& state) {
    std::string text(static_cast<std::size_t>(state.range(0)), 'a');
    // Every seventh byte gets a letter that changes with its position: a at 0, h at 7, o at 14, v
    // at 21, then c at 28, since 28 % 26 = 2. The pattern repeats only after 182 bytes, so lost or
    // swapped bytes show up in the comparison.
    for (std::size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
    {
        vel::StringInputStream source(text);
        vel::InputStreamBuffer buffer(source);
        std::string read;
        for (int b; (b = buffer.get()) != -1;) read.push_back(static_cast<char>(b));
        if (read != text) {
            state.SkipWithError("the bytes read are not the text");
            return;
        }
    }
    for (auto _ : state) {
        // A new source and buffer for each pass, as the pass before has read its own to the end.
        vel::StringInputStream source(text);
        vel::InputStreamBuffer buffer(source);
        // Summing uses every byte, so the reads cannot be dropped as dead code. Even 10 MiB of z,
        // 122 each, stays below 2^31.
        long sum = 0;
        for (int b; (b = buffer.get()) != -1;) sum += b;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_InputStreamBufferGet)->Arg(1 << 20)->Arg(10 << 20);

void BM_StringOutputStreamPut(benchmark::State& state) {
    {
        std::string expected;
        // The mask keeps values in 0 to 127, which a char holds whether it is signed or not.
        for (int64_t i = 0; i < state.range(0); ++i) expected.push_back(static_cast<char>(i & 0x7F));
        vel::StringOutputStream out;
        vel::OutputStream& base = out;
        for (int64_t i = 0; i < state.range(0); ++i) base.put(static_cast<int>(i & 0x7F));
        if (out.text() != expected) {
            state.SkipWithError("the bytes collected are not the bytes put");
            return;
        }
    }
    for (auto _ : state) {
        vel::StringOutputStream out;
        // Calls go through the base class, as from code that knows only an OutputStream.
        vel::OutputStream& base = out;
        for (int64_t i = 0; i < state.range(0); ++i) (void)base.put(static_cast<int>(i & 0x7F));
        benchmark::DoNotOptimize(out.text().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_StringOutputStreamPut)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
