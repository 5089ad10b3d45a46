#include "doc/PalmDocCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "PalmDocOracle.h"
#include "TestBytes.h"

namespace vel {
namespace {

using test::Bytes;
using test::bytes;

Bytes pack(const Bytes& plain) {
    Bytes packed(palmDocCompressBound(plain.size()));
    packed.resize(palmDocCompress(plain, packed));
    return packed;
}

Bytes unpack(const Bytes& packed, std::size_t capacity = kMaxRecordSize) {
    Bytes plain(capacity);
    plain.resize(palmDocDecompress(packed, plain));
    return plain;
}

// Decodes into exactly the capacity, and again into a buffer with the
// decoder's slack after it: the answers and the plain bytes must agree.
std::size_t decodeBoth(const Bytes& packed, std::size_t capacity, Bytes& out) {
    out.assign(capacity, 0);
    const std::size_t n = palmDocDecompress(packed, out);
    Bytes roomy(capacity + kPalmDocDecompressSlack);
    const std::size_t withSlack = palmDocDecompress(packed, roomy, capacity);
    EXPECT_EQ(withSlack, n);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(n, withSlack)),
                           roomy.begin()));
    // A byte short of the slack: decoded as without it.
    roomy.resize(capacity + kPalmDocDecompressSlack - 1);
    EXPECT_EQ(palmDocDecompress(packed, roomy, capacity), n);
    return n;
}

struct CodecCase {
    const char* name;
    Bytes plain;
    Bytes packed;
    friend void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }
};

const CodecCase kCases[] = {
    {"RepeatAtDistanceThree", bytes("abcabcabc"), {0x61, 0x62, 0x63, 0x80, 0x1A, 0x63}},
    {"SpaceJoinsNextLetter", bytes("a b"), {0x61, 0xE2}},
    {"TwoSpacesThenLetter", bytes("  x"), {0x20, 0x20, 0x78}},
    {"SingleSpace", bytes(" "), {0x20}},
    {"TrailingSpace", bytes("x "), {0x78, 0x20}},
    {"PendingSpaceBeforeMatchIsPlain", bytes("Hello, Hello, Hello!"),
     {0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x2C, 0x20, 0x80, 0x3F, 0x6C, 0x6F, 0x21}},
    {"RepeatedWords", bytes("abc abc abc abc"), {0x61, 0x62, 0x63, 0x20, 0x80, 0x27, 0x63}},
    {"TwentyLettersLeftmostMatch", Bytes(20, 'a'), {0x61, 0x80, 0x0F, 0x80, 0x5D, 0x61}},
    {"HighBytesEscapedAsRun", {0x80, 0x81, 0x82}, {0x03, 0x80, 0x81, 0x82}},
    {"LowControlBytesEscaped", {0x00, 0x01, 0x02}, {0x00, 0x02, 0x01, 0x02}},
    {"RunHoldsAtMostEight", {0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98},
     {0x08, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x01, 0x98}},
    {"NineHighBytesSame", Bytes(9, 0x90), {0x01, 0x90, 0x80, 0x0C, 0x01, 0x90}},
};

class PalmDocCodec : public testing::TestWithParam<CodecCase> {};

TEST_P(PalmDocCodec, CompressesToExactBytesAndBack) {
    const CodecCase& c = GetParam();
    EXPECT_EQ(pack(c.plain), c.packed);
    EXPECT_EQ(test::oracleCompress(c.plain), c.packed);
    EXPECT_EQ(unpack(c.packed), c.plain);
}

INSTANTIATE_TEST_SUITE_P(Golden, PalmDocCodec, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PalmDocCompress, RefusesEmptyInputAndShortWorkArea) {
    Bytes out(16);
    EXPECT_EQ(palmDocCompress({}, out), 0u);
    Bytes plain = bytes("abcdefghi");
    Bytes small(palmDocCompressBound(plain.size()) - 1);
    EXPECT_EQ(palmDocCompress(plain, small), 0u);
}

struct BadCase {
    const char* name;
    Bytes packed;
    std::size_t capacity;
};

TEST(PalmDocDecompress, FailsOnMalformedInput) {
    const BadCase cases[] = {
        {"RunPastEndOfSource", {0x03, 0x41, 0x42}, 4096},
        {"MatchCodeIsLastByte", {0x41, 0x42, 0x43, 0x80}, 4096},
        {"DistanceZero", {0x41, 0x42, 0x43, 0x80, 0x00}, 4096},
        {"DistanceBeforeStart", {0x41, 0x80, 0x10}, 4096},  // distance 2 after 1 byte
        {"OutputPastCapacity", {0x41, 0x42, 0x43}, 2},
        {"MatchCrossesCapacity", {0x41, 0x80, 0x0F}, 5},    // 1 + 10 bytes
        {"SpacePairCrossesCapacity", {0x41, 0xE2}, 2},
        {"RunCrossesCapacity", {0x41, 0x03, 0x80, 0x81, 0x82}, 3},
    };
    for (const BadCase& c : cases) {
        Bytes out;
        EXPECT_EQ(decodeBoth(c.packed, c.capacity, out), 0u) << c.name;
    }
}

TEST(PalmDocDecompress, OverlappingMatchAndExactCapacity) {
    // "a" then a 10-byte copy from distance 1: eleven bytes, exactly the capacity.
    Bytes packed = {0x61, 0x80, 0x0F};
    EXPECT_EQ(unpack(packed, 11), Bytes(11, 'a'));
    // A copy at distance 8..9 whose source overlaps what it writes.
    Bytes plain = bytes("12345678901234567890123456");
    EXPECT_EQ(unpack(pack(plain)), plain);
}

TEST(PalmDocDecompress, MatchesFromTenToSixteenBackInsideWholeRecords) {
    // Fresh random letters, each piece followed by a 10-byte repeat of its
    // start, so the only long match is 10..16 bytes back, far from both ends:
    // there a wide copy's source and destination overlap.
    std::mt19937 rng(7);
    for (std::size_t distance = 10; distance <= 16; ++distance) {
        Bytes plain;
        while (plain.size() + distance + 10 <= kMaxRecordSize) {
            std::size_t start = plain.size();
            for (std::size_t k = 0; k < distance; ++k) plain.push_back(static_cast<uint8_t>('a' + rng() % 26));
            for (std::size_t k = 0; k < 10; ++k) plain.push_back(plain[start + k]);
        }
        Bytes packed = pack(plain);
        bool ok = false;
        EXPECT_EQ(test::oracleDecompress(packed, kMaxRecordSize, ok), plain) << "distance " << distance;
        EXPECT_EQ(unpack(packed), plain) << "distance " << distance;
    }
}

TEST(PalmDocDecompress, MatchesReferenceOnRandomTokenStreams) {
    // Streams of every kind of token, valid and not, against the plain decoder.
    std::mt19937 rng(3);
    for (int round = 0; round < 3000; ++round) {
        Bytes packed;
        std::size_t produced = 0;
        const std::size_t tokens = 1 + rng() % 1200;
        for (std::size_t k = 0; k < tokens; ++k) {
            switch (rng() % 6) {
                case 0: {
                    uint8_t run = static_cast<uint8_t>(1 + rng() % 8);
                    packed.push_back(run);
                    for (int b = 0; b < run; ++b) packed.push_back(static_cast<uint8_t>(rng()));
                    produced += run;
                    break;
                }
                case 1:
                case 2: {
                    // Mostly valid distances, near ones included; sometimes too far.
                    std::size_t maxDist = std::min<std::size_t>(produced + (rng() % 50 == 0 ? 5 : 0), 2047);
                    std::size_t dist = maxDist == 0 ? 1 : 1 + rng() % (rng() % 2 ? std::min<std::size_t>(maxDist, 12) : maxDist);
                    std::size_t x = dist * 8 + rng() % 8;
                    packed.push_back(static_cast<uint8_t>(0x80 + (x >> 8)));
                    packed.push_back(static_cast<uint8_t>(x & 0xFF));
                    produced += (x & 7) + 3;
                    break;
                }
                case 3: packed.push_back(static_cast<uint8_t>(0xC0 + rng() % 64)); produced += 2; break;
                default: packed.push_back(static_cast<uint8_t>(rng() % 2 ? 0x09 + rng() % 0x77 : 0)); produced += 1; break;
            }
        }
        if (rng() % 10 == 0) packed.resize(rng() % (packed.size() + 1));  // cut anywhere
        const std::size_t capacity = rng() % 4 == 0 ? 1 + rng() % 4096 : 4096;
        bool ok = false;
        Bytes expected = test::oracleDecompress(packed, capacity, ok);
        Bytes out;
        std::size_t n = decodeBoth(packed, capacity, out);
        if (!ok || expected.empty()) {
            ASSERT_EQ(n, 0u) << "round " << round;
        } else {
            out.resize(n);
            ASSERT_EQ(out, expected) << "round " << round;
        }
    }
}

TEST(PalmDocDecompress, MatchesReferenceNearBothEndsOfWholeRecords) {
    // Whole records decode in wide steps; near the end of the output and of
    // the source the steps shrink. Every capacity around the plain length and
    // every cut of the last stretch of the stream must agree with the plain
    // decoder, with runs and near matches at every offset of a step.
    Bytes text = test::readBytes(test::corpusFile("palmdoc/gpl2.txt"));
    text.resize(kMaxRecordSize);
    for (std::size_t i = 700; i < 1300; i += 37) text[i] = static_cast<uint8_t>(0x80 + i % 7);
    for (std::size_t i = 2000; i < 2030; ++i) text[i] = 'q';
    const Bytes packed = pack(text);
    ASSERT_EQ(unpack(packed), text);
    for (std::size_t capacity = kMaxRecordSize - 400; capacity <= kMaxRecordSize; ++capacity) {
        bool ok = false;
        Bytes expected = test::oracleDecompress(packed, capacity, ok);
        Bytes out;
        std::size_t n = decodeBoth(packed, capacity, out);
        ASSERT_EQ(n, ok ? expected.size() : 0u) << "capacity " << capacity;
    }
    for (std::size_t cut = packed.size() - 200; cut < packed.size(); ++cut) {
        Bytes part(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
        bool ok = false;
        Bytes expected = test::oracleDecompress(part, kMaxRecordSize, ok);
        Bytes out(kMaxRecordSize);
        out.resize(palmDocDecompress(part, out));
        ASSERT_EQ(out, ok ? expected : Bytes{}) << "cut " << cut;
    }
}

// Shapes of data the fast encoder must agree with the reference on.
Bytes shaped(const std::string& shape, std::size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    if (shape == "oneByte") {
        std::fill(b.begin(), b.end(), 'z');
    } else if (shape == "spaces") {
        for (std::size_t i = 0; i < n; ++i) b[i] = (rng() % 7 == 0) ? 'a' + rng() % 26 : ' ';
    } else if (shape == "high") {
        for (auto& x : b) x = static_cast<uint8_t>(0x80 + rng() % 128);
    } else if (shape == "random") {
        for (auto& x : b) x = static_cast<uint8_t>(rng());
    } else if (shape == "period") {
        std::size_t p = 1 + seed % 13;
        for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>("a b\x01\x90xyz\n "[i % p % 10]);
    } else if (shape == "smallAlphabet") {
        for (auto& x : b) x = static_cast<uint8_t>("ab "[rng() % 3]);
    } else if (shape == "codes") {
        // Rich-text-like: short binary codes with varying arguments between words.
        for (std::size_t i = 0; i < n;) {
            uint8_t code[] = {0x02, 0x10, static_cast<uint8_t>(rng() % 4), 0x00,
                              static_cast<uint8_t>(rng() % 256), 'w', 'o', 'r', 'd', ' '};
            for (uint8_t x : code) {
                if (i < n) b[i++] = x;
            }
        }
    }
    return b;
}

TEST(PalmDocCompress, MatchesReferenceOnManyShapes) {
    const char* shapes[] = {"oneByte", "spaces", "high", "random", "period", "smallAlphabet", "codes"};
    for (const char* shape : shapes) {
        for (uint32_t seed = 0; seed < 14; ++seed) {
            for (std::size_t n : {std::size_t{1}, std::size_t{5}, std::size_t{300}, std::size_t{4096}}) {
                Bytes plain = shaped(shape, n, seed);
                Bytes expected = test::oracleCompress(plain);
                ASSERT_EQ(pack(plain), expected) << shape << " seed " << seed << " n " << n;
                ASSERT_EQ(unpack(expected), plain) << shape << " seed " << seed << " n " << n;
            }
        }
    }
}

// The decoder takes whole records in blocks of source bytes; runs inside a
// block (whose bytes may look like match codes), matches less than 10 back
// and the ends of the source come at every offset of a block here. Every cut
// of each stream agrees with the plain decoder.
TEST(PalmDocDecompress, MatchesReferenceOnEveryCutOfManyShapes) {
    for (const char* shape : {"codes", "random", "high", "period", "spaces"}) {
        const Bytes plain = shaped(shape, kMaxRecordSize, 5);
        const Bytes packed = pack(plain);
        ASSERT_EQ(unpack(packed), plain) << shape;
        for (std::size_t cut = 0; cut < packed.size(); ++cut) {
            const Bytes part(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
            bool ok = false;
            const Bytes expected = test::oracleDecompress(part, kMaxRecordSize, ok);
            Bytes out;
            out.resize(decodeBoth(part, kMaxRecordSize, out));
            ASSERT_EQ(out, ok ? expected : Bytes{}) << shape << " cut " << cut;
        }
    }
}

// Inputs longer than a record take wider chain positions: the same bytes.
TEST(PalmDocCompress, MatchesReferenceBeyondOneRecord) {
    for (const char* shape : {"spaces", "random", "period", "codes"}) {
        Bytes plain = shaped(shape, 6000, 3);
        Bytes expected = test::oracleCompress(plain);
        ASSERT_EQ(pack(plain), expected) << shape;
        ASSERT_EQ(unpack(expected, plain.size()), plain) << shape;
    }
}

TEST(PalmDocCompress, MatchesReferenceOnEveryLengthUpToARecord) {
    // Prefixes of a mixed record: text, spaces, high bytes and repeats.
    Bytes mixed = test::readBytes(test::corpusFile("palmdoc/gpl2.txt"));
    mixed.resize(kMaxRecordSize);
    for (std::size_t i = 1000; i < 1400; ++i) mixed[i] = static_cast<uint8_t>(0x80 + i % 5);
    for (std::size_t i = 2000; i < 2100; ++i) mixed[i] = ' ';
    for (std::size_t n = 0; n <= kMaxRecordSize; ++n) {
        Bytes plain(mixed.begin(), mixed.begin() + static_cast<std::ptrdiff_t>(n));
        ASSERT_EQ(pack(plain), test::oracleCompress(plain)) << "length " << n;
    }
}

TEST(PalmDocCompress, MatchesReferenceOnCorpusRecords) {
    const char* files[] = {"palmdoc/wap_excerpt_cp1252.txt", "palmdoc/gpl2_cal.txt",
                           "pandoc_formatting.rtf", "gen_abiword_image.rtf"};
    for (const char* f : files) {
        Bytes all = test::readBytes(test::corpusFile(f));
        ASSERT_FALSE(all.empty()) << f;
        for (std::size_t at = 0; at < all.size(); at += kMaxRecordSize) {
            std::size_t n = std::min(kMaxRecordSize, all.size() - at);
            Bytes plain(all.begin() + static_cast<std::ptrdiff_t>(at),
                        all.begin() + static_cast<std::ptrdiff_t>(at + n));
            Bytes packed = pack(plain);
            ASSERT_EQ(packed, test::oracleCompress(plain)) << f << " at " << at;
            ASSERT_EQ(unpack(packed), plain) << f << " at " << at;
        }
    }
}

}  // namespace
}  // namespace vel
