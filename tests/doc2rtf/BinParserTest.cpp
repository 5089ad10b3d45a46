/*
 * Runs BinParser over hand-built byte streams and checks its events, its result and its error
 * code. parseChunks lays a ChunkInputStream under an InputStreamBuffer, lets a TraceParser on top
 * turn handler calls into lines of text, and returns those lines with the outcome. allCodes
 * supplies one stream that several tests decode whole, cut at chunk boundaries or break off early.
 * A separate table pairs damaged streams with the error expected of them.
 */
#include "doc2rtf/BinParser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "doc2rtf/ChunkInputStream.h"
#include "streams/InputStreamBuffer.h"

namespace vel {
namespace {

using test::bytes;
using test::ChunkInputStream;

// Two lower-case digits per byte and no separator: 0x05 0x18 gives 0518.
std::string hex(const uint8_t* data, size_t n) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", data[i]);
        s += buf;
    }
    return s;
}

// Records one line per event, with the formats the parser holds at the time.
class TraceParser : public BinParser {
public:
    using BinParser::BinParser;

    std::vector<std::string> trace;
    int failTextAfter = -1;  // answer false to the n-th text piece

    bool onParagraphBreak() override {
        trace.push_back("para " + hex(paragraphFormat.data(), kParagraphFormatSize));
        return true;
    }
    // The piece is copied by its length, so a NUL inside it stays in the trace. The number at the
    // end is what the run still has to deliver.
    bool onTextPart(const char* data, int length, bool first, int remaining) override {
        trace.push_back("text " + hex(charFormat.data(), kCharFormatSize) + " '" +
                        std::string(data, static_cast<size_t>(length)) + "' " +
                        (first ? "first " : "") + std::to_string(remaining));
        // The counter is compared before it is lowered: 0 refuses the first piece, 1 the second,
        // and the default -1 moves away from zero and refuses none.
        return failTextAfter-- != 0;
    }
    void onFontTable(const char* data, int length, int code) override {
        trace.push_back("fonts " + std::to_string(code) + " " +
                        hex(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(length)));
    }
    void onColorTable(const unsigned char* data, int length) override {
        // Only four bytes are shown, so the table must hold at least four; the length stands for
        // the rest.
        trace.push_back("colors " + std::to_string(length) + " " + hex(data, 4));
    }
    void onSideBlock(int subtype, const char* data, int length) override {
        trace.push_back("side " + std::to_string(subtype) + " " +
                        std::string(data, static_cast<size_t>(length)));
    }
    CharFormat currentCharFormat() const { return charFormat; }
};

struct Parsed {
    std::vector<std::string> trace;
    bool ok;
    int error;
    CharFormat charFormat;
};

// Stream, buffer and parser end with this call, so the result holds copies of the trace and of the
// last format.
Parsed parseChunks(std::vector<std::string> chunks, int failTextAfter = -1) {
    ChunkInputStream stream(std::move(chunks));
    InputStreamBuffer buffer(stream);
    TraceParser parser(buffer);
    parser.failTextAfter = failTextAfter;
    bool ok = parser.parse();
    return {parser.trace, ok, parser.parseError(), parser.currentCharFormat()};
}

Parsed parseBytes(const std::string& data) { return parseChunks({data}); }

// Every code the format defines, in one stream.
std::string allCodes() {
    std::string s = bytes({0x02, 0x04});
    s += std::string(16, '\x01');
    // The two length bytes are big-endian and count the payload alone: 5 for 00 10 'A' 'b' 00.
    s += bytes({0x80, 0x00, 0x05, 0x00, 0x10}) + std::string("Ab") + std::string(1, '\0');
    s += bytes({0x03, 0x00, 0x02, 'C', 0x00});
    s += bytes({0x40, 0x80}) + std::string(128, '\x07');
    s += bytes({0x06, 0x03, 0x00, 0x00, 0x00, 0x04}) + "note";
    s += bytes({0x05, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    s += bytes({0x01, 0x00, 0x0A, 0x05, 0x18, 0x23, 0x01}) + "0123456789";
    // This code and the next two raise no event. Their length fields are one, two and four bytes
    // wide and announce 3, 1 and 2 bytes to skip.
    s += bytes({0x41, 0x03, 'x', 'y', 'z'});
    s += bytes({0x81, 0x00, 0x01, 'q'});
    s += bytes({0xC5, 0x00, 0x00, 0x00, 0x02, 'r', 's'});
    s += bytes({0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x81}) + std::string("B") + std::string(1, '\0');
    // The short paragraph form carries six bytes. The trace expects zeros in the other six, not
    // the 07 to 0c left by the earlier paragraph.
    s += bytes({0x00, 9, 9, 9, 9, 9, 9});
    // A run of length 0 is still reported, in one call with no text.
    s += bytes({0x01, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00});
    return s;
}

// Input that ends where a code could start is a success, even when nothing came before.
TEST(BinParser, EmptyInputSucceedsWithoutEvents) {
    Parsed r = parseChunks({});
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.trace.empty());
}

TEST(BinParser, DecodesEveryCode) {
    Parsed r = parseBytes(allCodes());
    ASSERT_TRUE(r.ok) << r.error;
    // Fourteen codes give nine lines: 0x02, 0x04, 0x41, 0x81 and 0xC5 leave none.
    std::vector<std::string> expected = {
        "fonts 128 0010416200",
        "fonts 3 4300",
        "colors 128 07070707",
        "side 3 note",
        "para 0102030405060708090a0b0c",
        "text 05182301 '0123456789' first 0",
        std::string("text 00000081 'B") + '\0' + "' first 0",
        "para 090909090909000000000000",
        "text 00180000 '' first 0",
    };
    EXPECT_EQ(r.trace, expected);
}

TEST(BinParser, SpecialRunResetsCharFormatAndOrdinaryRunKeepsIt) {
    // The two streams differ in the top bit of the last format byte, 0x84 against 0x04, and that
    // bit decides whether the format is kept.
    Parsed special = parseBytes(bytes({0x01, 0x00, 0x01, 0x07, 0x09, 0x01, 0x84, 'x'}));
    ASSERT_TRUE(special.ok);
    EXPECT_EQ(special.charFormat, kDefaultCharFormat);
    Parsed plain = parseBytes(bytes({0x01, 0x00, 0x01, 0x07, 0x09, 0x01, 0x04, 'x'}));
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.charFormat.bytes, (std::array<uint8_t, 4>{0x07, 0x09, 0x01, 0x04}));
}

TEST(BinParser, RunSplitAcrossChunksIsDeliveredInPiecesWithoutEmptyCalls) {
    std::string run = bytes({0x01, 0x00, 0x0A, 0x00, 0x18, 0x00, 0x00}) + "abcdefghij";
    // Code, length and format take seven bytes, so a cut at 10 leaves three characters in the
    // first chunk and seven to come.
    Parsed r = parseChunks(ChunkInputStream::split(run, {10}));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.trace, (std::vector<std::string>{"text 00180000 'abc' first 7",
                                                 "text 00180000 'defghij' 0"}));
    // A boundary right after the format bytes: the first piece comes from the next chunk.
    Parsed atFormat = parseChunks(ChunkInputStream::split(run, {7, 12}));
    ASSERT_TRUE(atFormat.ok);
    EXPECT_EQ(atFormat.trace, (std::vector<std::string>{"text 00180000 'abcde' first 5",
                                                        "text 00180000 'fghij' 0"}));
}

// Wherever the chunk boundaries fall, the events are those of the whole
// stream once the pieces of each run are joined.
TEST(BinParser, SameEventsWhereverChunksAreCut) {
    std::string data = allCodes();
    auto joined = [](const std::vector<std::string>& trace) {
        std::vector<std::string> out;
        for (const std::string& line : trace) {
            // Only the first piece of a run carries the word "first"; a text line without it
            // continues the line before.
            bool continuation = line.rfind("text ", 0) == 0 && line.find(" first ") == std::string::npos;
            if (continuation && !out.empty()) {
                // "text FMT 'piece' N": append the piece to the previous run.
                size_t open = line.find('\'');
                size_t close = line.rfind('\'');
                std::string piece = line.substr(open + 1, close - open - 1);
                std::string& prev = out.back();
                size_t prevClose = prev.rfind('\'');
                // The newer count replaces the old one: 'abc' first 7 followed by 'defghij' 0
                // becomes 'abcdefghij' first 0. The +2 steps over the quote and the blank.
                prev = prev.substr(0, prevClose) + piece + "' first " + line.substr(close + 2);
            } else {
                out.push_back(line);
            }
        }
        return out;
    };
    std::vector<std::string> whole = parseBytes(data).trace;
    for (size_t a = 1; a < data.size(); ++a) {
        // The middle chunk is 1, 5 or 130 bytes long, the last being the color table with its code
        // and length byte. A second cut beyond the end does no harm, as split takes only what is
        // there.
        for (size_t b : {a + 1, a + 5, a + 130}) {
            Parsed r = parseChunks(ChunkInputStream::split(data, {a, b}));
            ASSERT_TRUE(r.ok) << "cut at " << a << ", " << b;
            ASSERT_EQ(joined(r.trace), whole) << "cut at " << a << ", " << b;
        }
    }
}

TEST(BinParser, EveryProperPrefixEndsCleanly) {
    std::string data = allCodes();
    // A prefix that ends at a code boundary succeeds; any other is refused
    // as cut short.
    int refused = 0;
    for (size_t n = 0; n < data.size(); ++n) {
        // The cut in the middle makes the input end in a second chunk for prefixes of two bytes
        // and more.
        Parsed r = parseChunks(ChunkInputStream::split(data.substr(0, n), {n / 2}));
        if (!r.ok) {
            EXPECT_EQ(r.error, kBinTruncated) << "prefix " << n;
            ++refused;
        }
    }
    // Without this the test would also pass if the parser accepted each cut-off stream.
    EXPECT_GT(refused, 0);
}

// googletest finds PrintTo by argument lookup and prints the case's name instead of its raw bytes.
struct FailureCase {
    const char* name;
    std::string data;
    int error;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class BinParserFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(BinParserFailure, StopsWithItsCode) {
    Parsed r = parseBytes(GetParam().data);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, GetParam().error);
}

// RunTextCut announces five characters and holds one. ColorTableLength7F has its 127 bytes in
// full, so it is the length that is refused, not a cut. The length in LargeSideBlockCut,
// 0x7FFFFFF0, still fits a positive 32-bit int, while the one in HugeSideBlock does not.
const FailureCase kFailures[] = {
    {"RunLengthCut", bytes({0x01, 0x00}), kBinTruncated},
    {"RunTextCut", bytes({0x01, 0x00, 0x05, 0, 0x18, 0, 0, 'a'}), kBinTruncated},
    {"ParagraphCut", bytes({0x05, 1, 2, 3}), kBinTruncated},
    {"ColorTableLength7F", bytes({0x40, 0x7F}) + std::string(127, '\0'), kBinBadColorTable},
    {"InvalidCode3F", bytes({0x3F}), kBinInvalidCode},
    {"InvalidCode07", bytes({0x07}), kBinInvalidCode},
    {"EmptyFontTable", bytes({0x80, 0x00, 0x00}), kBinEmptyBlock},
    {"EmptySideBlock", bytes({0x06, 0x01, 0, 0, 0, 0}), kBinEmptyBlock},
    // 4 GiB announced by a 12-byte input: refused without allocating it.
    {"HugeSideBlock", bytes({0x06, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f'}),
     kBinTruncated},
    {"LargeSideBlockCut", bytes({0x06, 0x02, 0x7F, 0xFF, 0xFF, 0xF0, 'a', 'b', 'c', 'd', 'e', 'f'}),
     kBinTruncated},
    {"SkippedPayloadCut", bytes({0xC0, 0x10, 0x00, 0x00, 0x00, 'a'}), kBinTruncated},
    {"StatisticsCut", bytes({0x04, 0, 0, 0}), kBinTruncated},
};
// The names become parts of test names, so they must differ and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Codes, BinParserFailure, testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BinParser, UnknownCodesAreSkipped) {
    // The paragraph at the end is reached only when each skipped length is read at its right
    // width: one byte for 0x41 and 0x7F, two for 0xBF, four for 0xFF.
    Parsed r = parseBytes(bytes({0x41, 0x03, 'a', 'b', 'c', 0x7F, 0x00, 0xBF, 0x00, 0x00, 0xFF, 0, 0, 0,
                              0, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.trace.size(), 1u);
}

TEST(BinParser, HandlerFailureStopsTheParse) {
    Parsed r = parseChunks({bytes({0x01, 0x00, 0x01, 0, 0x18, 0, 0, 'a', 0x01, 0x00, 0x01, 0, 0x18, 0, 0,
                                'b'})},
                        0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, kBinHandlerFailed);
    // The refused piece is logged before it is refused; the second run leaves no line.
    EXPECT_EQ(r.trace.size(), 1u);
}

TEST(BinParser, SideBlockOverThreeChunksArrivesWhole) {
    std::string data = bytes({0x06, 0x04, 0x00, 0x00, 0x00, 0x0C}) + "abcdefghijkl";
    // The first cut falls inside the four-byte length, and the payload arrives as 3, 4 and 5
    // bytes. Unlike a run's text, it must reach the handler in one call.
    Parsed r = parseChunks(ChunkInputStream::split(data, {3, 9, 13}));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.trace, (std::vector<std::string>{"side 4 abcdefghijkl"}));
}

}  // namespace
}  // namespace vel
