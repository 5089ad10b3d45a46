// The RTF writer on the path a converted document takes: per paragraph a
// paragraph record, per run a character record and its escaped text. The
// figure is RTF bytes written per second. Before timing, each benchmark checks
// the RTF it writes against the reference.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "BenchCheck.h"
#include "TempDir.h"
#include "rtfwrite/RTFWriter.h"
#include "streams/FileOutputStream.h"
#include "streams/StringOutputStream.h"

namespace {

// The text must stay under 65,536 bytes, because writeDocument passes its length as a uint16_t.
// makeDocument gives at most 33 words of 10 characters and a space, 363 bytes.
struct Run {
    std::array<unsigned char, 4> format;
    std::string text;
};

struct Paragraph {
    std::array<unsigned char, 12> format;
    std::vector<Run> runs;
};

// Deterministic prose: words, punctuation, and now and then the bytes that the
// writer escapes (accented letters, typographic quotes and dashes, braces,
// backslashes, tabs).
std::vector<Paragraph> makeDocument(std::size_t textBytes) {
    // A hex escape takes in every hex digit after it, so a new word must not have a letter from a
    // to f right behind one. Any change to the list alters the text and so the reference hashes.
    static const char* const kWords[] = {
        "the",     "document", "converter", "writes",  "each",    "paragraph", "with",
        "its",     "format",   "and",       "runs",    "of",      "text",      "caf\xE9",
        "na\xEFve", "\x93quoted\x94", "it\x92s", "\x96",  "{braces}", "back\\slash", "\tcolumn",
        "r\xE9sum\xE9", "plain",  "words",    "follow",  "here",    "again",     "longer",
    };
    std::vector<Paragraph> document;
    uint32_t seed = 12345;
    // The product wraps modulo 2^32. Only the upper 16 bits are handed out, as the low bits of
    // such a generator repeat after a few steps and would show in the small remainders taken
    // below. The first call turns 12345 into 3554416254 and returns 54236.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    std::size_t total = 0;
    // The size is tested only between paragraphs, so the text may run over textBytes by part of a
    // paragraph. It counts bytes before escaping, hence about 2 MB of RTF for 1 MiB of text.
    while (total < textBytes) {
        Paragraph paragraph{};
        // Braces evaluate left to right, which fixes the order of the two draws: the first
        // paragraph starts with 54236 % 12 = 8. Function arguments would leave that order open.
        paragraph.format = {static_cast<unsigned char>(next() % 12), 6, 0, 0, 0,
                            static_cast<unsigned char>(next() % 4), 0, 0x42, 0, 0, 0, 0};
        const unsigned runCount = 1 + next() % 6;
        for (unsigned r = 0; r < runCount; ++r) {
            Run run{{0, 24, static_cast<unsigned char>(next() % 3), static_cast<unsigned char>(next() % 4)},
                    {}};
            const unsigned words = 4 + next() % 30;
            for (unsigned w = 0; w < words; ++w) {
                run.text += kWords[next() % std::size(kWords)];
                run.text += ' ';
            }
            // Counted before the move, which leaves run.text with unspecified contents.
            total += run.text.size();
            paragraph.runs.push_back(std::move(run));
        }
        document.push_back(std::move(paragraph));
    }
    return document;
}

// Each step keeps ok on the right of its &&, so an earlier failure does not stop later paragraphs
// or endDocument, yet still makes the result false. Within one step a failed call skips the rest.
bool writeDocument(vel::RTFWriter& writer, const std::vector<Paragraph>& document) {
    bool ok = writer.beginDocument();
    ok = writer.beginFontTable() && writer.writeFontEntry("Times New Roman", 0, 0x10, 2) &&
         writer.endFontTable() && ok;
    for (const Paragraph& paragraph : document) {
        // endParagraph precedes each paragraph's format, the first one's included, and none
        // follows the last; the reference depends on this order.
        ok = writer.writeByte('\n') && writer.endParagraph() &&
             writer.writeParagraphFormat(paragraph.format.data()) && ok;
        for (const Run& run : paragraph.runs) {
            ok = writer.writeCharFormat(run.format.data(), static_cast<uint16_t>(run.text.size())) &&
                 writer.writeBytes(run.text.data(), static_cast<unsigned>(run.text.size())) && ok;
        }
    }
    return writer.endDocument() && ok;
}

// The RTF of the document of 1 or 10 MiB of text.
vel::bench::Reference rtfReference(int64_t mebibytes) {
    // Any size but 1 gets the 10 MiB values, so another Arg needs its own pair here.
    return mebibytes == 1 ? vel::bench::Reference{2058629, 0xc55d5b584971caab}
                          : vel::bench::Reference{20617700, 0xba78b7a8afae225f};
}

void BM_RTFWriterToString(benchmark::State& state) {
    const auto document = makeDocument(static_cast<std::size_t>(state.range(0)) << 20);
    {
        vel::StringOutputStream out;
        vel::RTFWriter writer(out, true, 0, 1252);
        std::string problem = writeDocument(writer, document)
                                  ? vel::bench::compare("the RTF", out.text(), rtfReference(state.range(0)))
                                  : "write failed";
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            return;
        }
    }
    std::size_t written = 0;
    for (auto _ : state) {
        vel::StringOutputStream out;
        vel::RTFWriter writer(out, true, 0, 1252);
        if (!writeDocument(writer, document)) state.SkipWithError("write failed");
        written = out.text().size();
        benchmark::DoNotOptimize(out.text().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
    state.counters["rtf_bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_RTFWriterToString)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_RTFWriterToFile(benchmark::State& state) {
    const auto document = makeDocument(static_cast<std::size_t>(state.range(0)) << 20);
    {
        vel::test::TempDir dir;
        const std::string path = dir.file("check.rtf");
        vel::FileOutputStream out;
        // Stays set unless opening, writing and finishing all succeed; compare then replaces it,
        // with an empty string on a match.
        std::string problem = "write failed";
        if (out.open(path.c_str())) {
            vel::RTFWriter writer(out, true, 0, 1252);
            if (writeDocument(writer, document) && out.finish()) {
                problem = vel::bench::compare("the RTF file", vel::bench::readFile(path), rtfReference(state.range(0)));
            }
        }
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            return;
        }
    }
    std::size_t written = 0;
    for (auto _ : state) {
        vel::FileOutputStream out;
        // The null device discards the bytes, so the figure leaves out disk speed but keeps the
        // stream's own cost.
        if (!out.open("/dev/null")) {
            state.SkipWithError("cannot open the null device");
            break;
        }
        vel::RTFWriter writer(out, true, 0, 1252);
        if (!writeDocument(writer, document) || !out.finish()) state.SkipWithError("write failed");
    }
    {
        // The null device keeps nothing to measure, so the size comes from one more untimed pass
        // into a string. Both streams are checked against the same reference, so it holds for the
        // file too.
        vel::StringOutputStream out;
        vel::RTFWriter writer(out, true, 0, 1252);
        (void)writeDocument(writer, document);
        written = out.text().size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
}
BENCHMARK(BM_RTFWriterToFile)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
