// Drives the binary writer with an event sequence decoded from the input and
// checks that the body it writes is well formed: every code complete, every
// run as long as it says, nothing left over.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "streams/OutputStream.h"
#include "writer/RichFormat.h"
#include "writer/VelBinWriter.h"

namespace {

using namespace vel;

// Keeps the bytes of category 0 only.
class BodySink : public OutputStream {
public:
    // Bytes of other categories are dropped but answered like stored ones, so the writer can't
    // tell the difference and goes on as with a full stream.
    int put(int b) override {
        if (category() == 0) body.push_back(static_cast<uint8_t>(b));
        return b & 0xFF;
    }
    int flush() override { return 0; }
    std::vector<uint8_t> body;
};

// Decodes the input front to back into arguments for the writer. Reading past the end yields 0
// instead of failing, so an event cut off in the middle still gets all its arguments, and more()
// then ends the loop.
class Events {
public:
    explicit Events(std::span<const uint8_t> in) : in(in) {}
    bool more() const { return pos < in.size(); }
    int byte() { return pos < in.size() ? in[pos++] : 0; }
    int number() {
        // The cast makes the 16 bits signed: two bytes of 0xFF give -1, and an odd third byte
        // turns that into -8. The largest magnitude is 32768 * 8 = 262144.
        int v = static_cast<int16_t>((byte() << 8) | byte());
        return byte() & 1 ? v * 8 : v;  // reaches beyond 16 bits too
    }
    std::string text() {
        size_t n = static_cast<size_t>(byte());
        // A length byte of 255 takes a second byte: 10 there asks for 5000 + 3000 = 8000
        // characters, and 255 for 81500.
        if (n == 255) n = 5000 + static_cast<size_t>(byte()) * 300;  // long texts, cut points
        n = take(n);
        std::string s;
        // The letters repeat from a to z and never include a NUL, so c_str() passes on the full
        // length.
        for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
        // The choice byte is read only for a text that isn't empty; an empty one uses up nothing
        // beyond its length.
        if (!s.empty() && (byte() & 1)) s[0] = '_';
        return s;
    }

    // Caps the text of one input so that memory stays small.
    size_t take(size_t n) {
        // Taking the minimum first keeps the unsigned subtraction from wrapping. With 1000 left, a
        // request for 8000 gets 1000 and later requests get 0.
        n = std::min(n, budget);
        budget -= n;
        return n;
    }

private:
    size_t budget = 2'000'000;
    std::span<const uint8_t> in;
    size_t pos = 0;
};

uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
    // Big-endian. The caller must make sure that at + 3 is inside b; widening before the shift
    // keeps a high byte of 0x80 or more out of the sign bit of int.
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

void check(bool ok) {
    // Aborting makes the fuzzer record the input as a crash, and unlike assert it stays active in
    // builds with NDEBUG.
    if (!ok) std::abort();
}

// Walks the body: statistics, optional font and colour tables, paragraphs and runs.
void checkBody(const std::vector<uint8_t>& b) {
    // The size is tested first, which also covers the two counts read from offsets 2 to 9 below.
    check(b.size() >= 18 && b[0] == kCodeDocumentMark && b[1] == kCodeStatistics);
    uint32_t paragraphs = u32At(b, 2), runs = u32At(b, 6);
    size_t at = 18;
    uint32_t seenParagraphs = 0, seenRuns = 0;
    if (at < b.size() && b[at] == kCodeFontTable) {
        check(at + 3 <= b.size());
        // The length excludes the three bytes of code and length: 0x01 0x02 means 258, so the walk
        // moves on by 261.
        at += 3 + ((b[at + 1] << 8) | b[at + 2]);
    }
    if (at < b.size() && b[at] == kCodeColorTable) {
        check(at + 2 <= b.size() && b[at + 1] == 128);
        at += 130;
    }
    while (at < b.size()) {
        if (b[at] == kCodeParagraph) {
            at += 13;
            ++seenParagraphs;
        } else {
            // Whatever isn't a paragraph has to be a run, and its 7-byte head must be there before
            // the length is read from it. A length of 5 advances by 12.
            check(b[at] == kCodeRun && at + 7 <= b.size());
            at += 7 + ((b[at + 1] << 8) | b[at + 2]);
            ++seenRuns;
        }
        // Ending exactly at the size is right; going past it means the last item claims more bytes
        // than were written.
        check(at <= b.size());
    }
    // The paragraph count must match exactly, while the run count is only an upper bound for the
    // runs found.
    check(seenParagraphs == paragraphs && seenRuns <= runs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Events ev(std::span<const uint8_t>(data, size));
    BodySink doc, companion;
    // The parity of the input size chooses whether pictures stay in the document, without using up
    // an event byte.
    VelBinWriter w(doc, companion, false, (size & 1) != 0);
    w.beginDocument();
    for (int steps = 0; ev.more() && steps < 2000; ++steps) {
        // Values 0 to 30 have their own case and 31 falls to the default. Calls arrive in any
        // order, such as a colour with no table begun, and the body must come out well formed all
        // the same.
        switch (ev.byte() % 32) {
            case 0: w.writeString(ev.text().c_str()); break;
            case 1: w.writeByte(ev.byte()); break;
            case 2: w.endParagraph(); break;
            case 3: w.pageBreak(); break;
            case 4: w.setBold(ev.byte() & 1); break;
            case 5: w.setSuperscript(ev.byte() & 1); break;
            case 6: w.setFontSize(ev.number()); break;
            case 7: w.beginFontTable(); break;
            case 8: w.addFont(ev.text().c_str(), ev.number(), 0, static_cast<uint8_t>(ev.byte()), 1); break;
            case 9: w.setFont(ev.number()); break;
            case 10: w.beginColorTable(); break;
            case 11: w.addColor(1, 2, 3); break;
            case 12: w.endColorTable(); break;
            case 13: w.setTextColor(ev.number()); break;
            case 14: w.setHighlightColor(ev.number()); break;
            case 15: w.setSpaceBefore(ev.number()); break;
            case 16: w.setLeftIndent(ev.number()); break;
            case 17: w.setLineSpacing(ev.number()); break;
            case 18: w.setLineSpacingMultiple(ev.byte() & 1); break;
            case 19: w.setOutlineLevel(ev.number()); break;
            case 20: w.setStyleSheet(ev.text().c_str()); break;
            case 21: w.setStyle(ev.number()); break;
            case 22: w.insertBookmark(ev.text().c_str()); break;
            case 23: w.insertTable(ev.text().c_str(), ev.text().c_str()); break;
            case 24: w.insertFootnote(ev.text().c_str(), ev.text().c_str(), ev.byte() & 1); break;
            case 25: w.insertAnnotation(ev.text().c_str(), ev.text().c_str(), ev.text().c_str()); break;
            case 26: {
                // The declarators are evaluated in order, so name is always decoded before bytes.
                std::string name = ev.text(), bytes = ev.text();
                w.insertPicture(name.c_str(), bytes.data(), static_cast<unsigned>(bytes.size()));
                break;
            }
            case 27: w.setPaperWidth(ev.number()); break;
            case 28: w.setLandscape(ev.byte() & 1); break;
            case 29: w.setPageBreakBefore(ev.byte() & 1); break;
            case 30: {
                // At most 255 * 300 = 76500 bytes, drawn from the same budget as the texts.
                std::string big(ev.take(static_cast<size_t>(ev.byte()) * 300), 'z');
                w.writeBytes(big.data(), static_cast<unsigned>(big.size()));
                break;
            }
            default: w.setAlignment(ev.number()); break;
        }
    }
    // The document must end successfully after any sequence, even an empty one; only then is the
    // body complete enough to walk.
    check(w.endDocument());
    checkBody(doc.body);
    return 0;
}
