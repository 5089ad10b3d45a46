// PalmDOC encoder and decoder throughput on 4096-byte records, in MB/s of
// uncompressed data, with the literal two-pass reference encoder timed side
// by side on the same records.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "doc/PalmDocCodec.h"
#include "doc/PalmDocOracle.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The enumerator's value is the index into the cache of four samples in sample(), so a new shape
// needs a larger array there as well as a case in the switch.
enum class Shape { English, RichText, Rtf, Incompressible };

// Output of one of the input generators in bench/; empty when it cannot run.
Bytes generated(const std::string& script, const std::string& args) {
    std::string command = "python3 '" + std::string(VEL_BENCH_DIR) + "/" + script + "' " + args;
    Bytes out;
    // popen starts a shell, so it succeeds even where python3 is missing. The output is then
    // empty, which usable() reports later.
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.insert(out.end(), buffer, buffer + n);
        pclose(p);
    }
    return out;
}

Bytes englishText() {
    // The generator runs once, and both the English and the RichText shape start from this text.
    static const Bytes text = generated("gen_text.py", "1 1");
    return text;
}

// Text with the short binary codes of rich text between the words: a code
// byte, a length and a few argument bytes, some of them above 0x7F.
Bytes richText() {
    Bytes text = englishText();
    // A fixed seed gives the same records in every run, so figures can be compared between runs.
    std::mt19937 rng(5);
    Bytes out;
    // A code of six bytes after one space in six adds about one byte per space, so a quarter more
    // is enough for text that is up to a quarter spaces.
    out.reserve(text.size() * 5 / 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (text[i] == ' ' && rng() % 6 == 0) {
            // The length byte 0x04 counts the four argument bytes after it. Braced initialisers
            // are evaluated left to right, so the three random draws keep their order.
            const uint8_t code[] = {0x03, 0x04, static_cast<uint8_t>(rng() % 8), 0x00,
                                    static_cast<uint8_t>(0x80 + rng() % 3), static_cast<uint8_t>(rng() % 24)};
            out.insert(out.end(), code, code + sizeof code);
        }
    }
    return out;
}

Bytes incompressible() {
    std::mt19937 rng(11);
    // With records of 4096 bytes this makes 244 full ones (999,424 bytes), and the last 576 bytes
    // are left out.
    Bytes b(1000000);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// records[i] and packed[i] are the same record before and after compression, so both vectors have
// the same length.
struct Sample {
    std::vector<Bytes> records;
    std::vector<Bytes> packed;
    bool roundTrips = true;  // every packed record decodes to its record
};

const Sample& sample(Shape shape) {
    // Built on first use and kept until the program ends, so the returned references stay valid
    // and a filtered run prepares only the shapes it needs.
    static Sample samples[4];
    Sample& s = samples[static_cast<int>(shape)];
    if (!s.records.empty()) return s;
    Bytes all;
    switch (shape) {
        case Shape::English: all = englishText(); break;
        case Shape::RichText: all = richText(); break;
        case Shape::Rtf: all = generated("gen_rtf.py", "1 1"); break;
        case Shape::Incompressible: all = incompressible(); break;
    }
    // A short tail is dropped. Every record is therefore exactly kMaxRecordSize long, which
    // report() relies on when it multiplies by that size.
    for (std::size_t at = 0; at + vel::kMaxRecordSize <= all.size(); at += vel::kMaxRecordSize) {
        Bytes r(all.begin() + static_cast<std::ptrdiff_t>(at),
                all.begin() + static_cast<std::ptrdiff_t>(at + vel::kMaxRecordSize));
        // The buffer starts at the bound for the worst case and is then cut to the length the
        // encoder returns.
        Bytes p(vel::palmDocCompressBound(r.size()));
        p.resize(vel::palmDocCompress(r, p));
        Bytes back(vel::kMaxRecordSize);
        if (vel::palmDocDecompress(p, back) != r.size() || back != r) s.roundTrips = false;
        s.records.push_back(std::move(r));
        s.packed.push_back(std::move(p));
    }
    return s;
}

// False (and the benchmark marked failed) when the input is missing or the
// codec does not give the records back.
bool usable(benchmark::State& state, const Sample& s) {
    // This test comes first because a sample without records still has roundTrips set to true.
    if (s.records.empty()) {
        state.SkipWithError("no input (python3 is needed to run the generators in bench/)");
        return false;
    }
    if (!s.roundTrips) {
        state.SkipWithError("a compressed record does not decode to its text");
        return false;
    }
    return true;
}

// Each iteration handles one record, so bytes are counted as iterations times the record size,
// uncompressed for decoding too. The ratio is packed size over original size: records averaging
// 1024 packed bytes out of 4096 give 0.25. It comes from palmDocCompress even in the
// encodeReference rows. Call it only after usable(), since no records would mean a division by
// zero.
void report(benchmark::State& state, const Sample& s) {
    std::size_t packed = 0;
    for (const Bytes& p : s.packed) packed += p.size();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(vel::kMaxRecordSize));
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(s.records.size() * vel::kMaxRecordSize);
}

void encode(benchmark::State& state, Shape shape) {
    const Sample& s = sample(shape);
    if (!usable(state, s)) return;
    // Allocated once outside the loop, so only the encoder is timed.
    Bytes out(vel::palmDocCompressBound(vel::kMaxRecordSize));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vel::palmDocCompress(s.records[i], out));
        // Makes the compiler treat the bytes written to out as used, since nothing here reads
        // them.
        benchmark::ClobberMemory();
        if (++i == s.records.size()) i = 0;
    }
    report(state, s);
}

void encodeReference(benchmark::State& state, Shape shape) {
    const Sample& s = sample(shape);
    if (!usable(state, s)) return;
    std::size_t i = 0;
    for (auto _ : state) {
        // The vector returned for each record is created and freed inside the loop, so that cost
        // is part of the reference's time.
        Bytes packed = vel::test::oracleCompress(s.records[i]);
        benchmark::DoNotOptimize(packed.data());
        if (++i == s.records.size()) i = 0;
    }
    report(state, s);
}

void decode(benchmark::State& state, Shape shape) {
    const Sample& s = sample(shape);
    if (!usable(state, s)) return;
    // Exactly one record long, with no room past the end, unlike the buffer in decodeWithSlack.
    Bytes out(vel::kMaxRecordSize);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vel::palmDocDecompress(s.packed[i], out));
        benchmark::ClobberMemory();
        if (++i == s.packed.size()) i = 0;
    }
    report(state, s);
}

// As the product's callers decode: into a buffer with the decoder's slack
// after the record's capacity.
void decodeWithSlack(benchmark::State& state, Shape shape) {
    const Sample& s = sample(shape);
    if (!usable(state, s)) return;
    Bytes out(vel::kMaxRecordSize + vel::kPalmDocDecompressSlack);
    std::size_t i = 0;
    for (auto _ : state) {
        // The record's capacity is passed separately because out is longer than a record by the
        // slack.
        benchmark::DoNotOptimize(vel::palmDocDecompress(s.packed[i], out, vel::kMaxRecordSize));
        benchmark::ClobberMemory();
        if (++i == s.packed.size()) i = 0;
    }
    report(state, s);
}

}  // namespace

BENCHMARK_CAPTURE(encode, english, Shape::English);
// The reference encoder is slow, so it runs for at least two seconds to average over more records.
BENCHMARK_CAPTURE(encodeReference, english, Shape::English)->MinTime(2.0);
BENCHMARK_CAPTURE(encode, richText, Shape::RichText);
BENCHMARK_CAPTURE(encodeReference, richText, Shape::RichText)->MinTime(2.0);
BENCHMARK_CAPTURE(encode, rtf, Shape::Rtf);
BENCHMARK_CAPTURE(encodeReference, rtf, Shape::Rtf)->MinTime(2.0);
BENCHMARK_CAPTURE(encode, incompressible, Shape::Incompressible);
BENCHMARK_CAPTURE(encodeReference, incompressible, Shape::Incompressible)->MinTime(2.0);
BENCHMARK_CAPTURE(decode, english, Shape::English);
BENCHMARK_CAPTURE(decode, richText, Shape::RichText);
BENCHMARK_CAPTURE(decode, rtf, Shape::Rtf);
BENCHMARK_CAPTURE(decode, incompressible, Shape::Incompressible);
BENCHMARK_CAPTURE(decodeWithSlack, english, Shape::English);
BENCHMARK_CAPTURE(decodeWithSlack, richText, Shape::RichText);
BENCHMARK_CAPTURE(decodeWithSlack, rtf, Shape::Rtf);
BENCHMARK_CAPTURE(decodeWithSlack, incompressible, Shape::Incompressible);

BENCHMARK_MAIN();
