/*
 * Checks the digest in two ways: against known hex strings through hexDigest, and by feeding one
 * text in pieces through update and digest. The pieces must give the result of the single call, so
 * a failure there alone points at what is carried from one update to the next.
 */
#include "writer/Md5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vel {
namespace {

// The span only points into s, so the string must outlive its use.
std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

struct DigestCase {
    const char* name;
    std::string input;
    const char* hex;
    // Shows the case's name in test output instead of the raw bytes of the struct.
    friend void PrintTo(const DigestCase& c, std::ostream* os) { *os << c.name; }
};

// The reference test suite of the digest, plus lengths around the padding edges.
const DigestCase kCases[] = {
    {"Empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
    {"OneLetter", "a", "0cc175b9c0f1b6a831c399e269772661"},
    {"Abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"MessageDigest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"Alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"AlphaNumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"EightyDigits",
     "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {"FiftyFiveBytes", std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
    {"FiftySixBytes", std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
    {"SixtyFourBytes", std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
};

class Md5Digest : public testing::TestWithParam<DigestCase> {};

// Padding adds one byte and an 8-byte length: 55 + 9 fills a 64-byte block exactly, 56 needs a
// second one, and 64 gets a whole block of padding.
TEST_P(Md5Digest, MatchesReferenceDigest) {
    EXPECT_EQ(Md5::hexDigest(bytesOf(GetParam().input)), GetParam().hex);
}

// The names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Md5, Md5Digest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Md5, PiecesGiveTheDigestOfTheWhole) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text.push_back(static_cast<char>(i * 7));
    const std::string whole = Md5::hexDigest(bytesOf(text));
    // The steps lie around the 64-byte block: 63 and 65 leave partial blocks behind, 200 spans
    // several in one update.
    for (std::size_t step : {1u, 3u, 63u, 64u, 65u, 200u}) {
        Md5 md5;
        for (std::size_t pos = 0; pos < text.size(); pos += step) {
            // The last piece may be shorter: with step 63, 15 pieces cover 945 bytes and 55
            // remain.
            md5.update(bytesOf(text).subspan(pos, std::min(step, text.size() - pos)));
        }
        std::string hex;
        for (uint8_t b : md5.digest()) {
            static constexpr char kHex[] = "0123456789abcdef";
            hex += kHex[b >> 4];
            hex += kHex[b & 15];
        }
        EXPECT_EQ(hex, whole) << step;
    }
}

}  // namespace
}  // namespace vel
