// The binary writer on the events an RTF document of a given size produces:
// per paragraph a few paragraph settings, then runs of prose with character
// format changes, now and then a bookmark or a footnote. The figure is text
// bytes taken per second, from the first event to the end of endDocument.
// Before timing, each benchmark checks what one run writes against the
// reference.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BenchCheck.h"
#include "doc/DocOutputStream.h"
#include "doc/DocPDB.h"
#include "streams/OutputStream.h"
#include "streams/StringOutputStream.h"
#include "writer/VelBinWriter.h"

namespace {

using namespace vel;

// Takes whole pieces, as a bulk-writing stream does, so that the figure is
// the writer's own cost.
class NullStream : public OutputStream {
public:
    int put(int b) override { return b & 0xFF; }
    int writeBytes(const char*, unsigned n) override { return static_cast<int>(n); }
    int flush() override { return 0; }
};

// Deterministic words of prose; about 600 bytes per paragraph, 1,650
// paragraphs per MB as in word-processor output.
struct Source {
    uint32_t seed = 12345;
    uint32_t next() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    }
    std::string word() {
        static const char* const kWords[] = {"the", "document", "converter", "writes", "each",
                                             "paragraph", "with", "its", "format", "and", "runs",
                                             "of", "text", "caf\xE9", "plain", "longer"};
        return std::string(kWords[next() % 16]) + ' ';
    }
};

// Run texts of about 60 bytes, made once so that the loop times the writer.
const std::vector<std::string>& runTexts() {
    static const std::vector<std::string> texts = [] {
        Source src;
        std::vector<std::string> out(4096);
        for (std::string& text : out)
            while (text.size() < 60) text += src.word();
        return out;
    }();
    return texts;
}

size_t feed(VelBinWriter& w, size_t textBytes) {
    Source src;
    const auto& texts = runTexts();
    w.beginDocument();
    w.beginFontTable();
    for (int f = 0; f < 6; ++f) w.addFont("Times New Roman", f, 0, 0x10, 2);
    w.endFontTable();
    w.beginColorTable();
    for (int c = 0; c < 8; ++c) w.addColor(static_cast<uint8_t>(c * 30), 0, 0);
    w.endColorTable();
    size_t written = 0, paragraph = 0;
    while (written < textBytes) {
        w.setSpaceAfter(120);
        w.setLeftIndent(static_cast<int>(src.next() % 720));
        w.setAlignment(static_cast<int>(src.next() % 4));
        if (paragraph % 40 == 0) w.insertBookmark(("_Toc" + std::to_string(paragraph)).c_str());
        for (int run = 0; run < 10; ++run) {
            const std::string& text = texts[src.next() % texts.size()];
            w.writeString(text.c_str());
            written += text.size();
            switch (src.next() % 5) {
                case 0: w.setBold(run % 2 == 0); break;
                case 1: w.setItalic(run % 2 == 0); break;
                case 2: w.setFont(static_cast<int>(src.next() % 6)); break;
                case 3: w.setTextColor(static_cast<int>(src.next() % 9)); break;
                default: break;
            }
        }
        if (paragraph % 25 == 0) w.insertFootnote("{\\footnote note}", "note", false);
        w.endParagraph();
        ++paragraph;
    }
    return written;
}

// What one run writes for 1 or 10 MB of text: the rich stream and the
// companion's stream; and the two databases, their dates set to zero.
struct Outputs {
    vel::bench::Reference document;
    vel::bench::Reference companion;
};
Outputs streamReference(int64_t textBytes) {
    // No pictures: the companion's stream stays empty.
    const vel::bench::Reference empty{0, vel::bench::fnv1a({})};
    return textBytes == 1'000'000 ? Outputs{{1115267, 0xbb7b796f14cedf18}, empty}
                                  : Outputs{{11149953, 0x13b9c684a731cd57}, empty};
}
Outputs databaseReference(int64_t textBytes) {
    return textBytes == 1'000'000 ? Outputs{{1118680, 0x042902fe447dbaf9}, {114, 0x5d2f0dab6d9abd34}}
                                  : Outputs{{11182993, 0xf3fccb7f537af059}, {114, 0x5d2f0dab6d9abd34}};
}

// Empty when both outputs are the reference's; else the message.
std::string compareOutputs(const std::string& document, const std::string& companion, const Outputs& expected) {
    std::string problem = vel::bench::compare("the document", document, expected.document);
    return problem.empty() ? vel::bench::compare("the companion", companion, expected.companion) : problem;
}

void BM_VelBinWriterToNullStream(benchmark::State& state) {
    {
        StringOutputStream doc, companion;
        VelBinWriter w(doc, companion, false, false);
        feed(w, static_cast<size_t>(state.range(0)));
        std::string problem = w.endDocument()
                                  ? compareOutputs(doc.text(), companion.text(), streamReference(state.range(0)))
                                  : "endDocument failed";
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            return;
        }
    }
    size_t bytes = 0;
    for (auto _ : state) {
        NullStream doc, companion;
        VelBinWriter w(doc, companion, false, false);
        bytes += feed(w, static_cast<size_t>(state.range(0)));
        if (!w.endDocument()) state.SkipWithError("endDocument failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_VelBinWriterToNullStream)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

void BM_VelBinWriterToDocumentDatabase(benchmark::State& state) {
    {
        DocPDB main("main"), companionDb("companion");
        DocOutputStream doc(main), companion(companionDb);
        VelBinWriter w(doc, companion, false, false);
        feed(w, static_cast<size_t>(state.range(0)));
        StringOutputStream mainBytes, companionBytes;
        std::string problem = "writing the databases failed";
        if (w.endDocument() && main.write(mainBytes) && companionDb.write(companionBytes)) {
            problem = compareOutputs(vel::bench::withoutDates(mainBytes.text()),
                                     vel::bench::withoutDates(companionBytes.text()),
                                     databaseReference(state.range(0)));
        }
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            return;
        }
    }
    size_t bytes = 0;
    for (auto _ : state) {
        DocPDB main("main"), companionDb("companion");
        DocOutputStream doc(main), companion(companionDb);
        VelBinWriter w(doc, companion, false, false);
        bytes += feed(w, static_cast<size_t>(state.range(0)));
        if (!w.endDocument()) state.SkipWithError("endDocument failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_VelBinWriterToDocumentDatabase)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
