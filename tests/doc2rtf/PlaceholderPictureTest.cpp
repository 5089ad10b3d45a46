/*
 * Walks the chunks of the built-in placeholder PNG and checks the CRCs, the picture's size and its
 * pixel format, using a number reader and a CRC of its own.
 */
#include "doc2rtf/PlaceholderPicture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vel {
namespace {

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint32_t crc32(const uint8_t* data, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // The term 0u - (crc & 1u) is all ones for an odd crc and zero for an even one, so the
        // polynomial is mixed in only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A well-formed PNG of exactly the size the picture group was laid out for:
// 120 x 120, 8-bit RGB, every chunk's CRC right, IEND last.
TEST(PlaceholderPicture, IsA120By120RgbPngOf1245Bytes) {
    const uint8_t* png = kPlaceholderPng.data();
    ASSERT_EQ(kPlaceholderPng.size(), 1245u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(png), 8), "\x89PNG\r\n\x1a\n");

    size_t at = 8;
    std::string kinds;
    // Length, kind and CRC take 12 bytes besides the data: IHDR with 13 data bytes moves the
    // offset from 8 to 33.
    while (at + 12 <= kPlaceholderPng.size()) {
        uint32_t length = be32(png + at);
        ASSERT_LE(at + 12 + length, kPlaceholderPng.size());
        std::string kind(reinterpret_cast<const char*>(png + at + 4), 4);
        // A chunk's CRC covers its kind and data, not its length.
        EXPECT_EQ(be32(png + at + 8 + length), crc32(png + at + 4, length + 4)) << kind;
        if (kind == "IHDR") {
            EXPECT_EQ(be32(png + at + 8), 120u);
            EXPECT_EQ(be32(png + at + 12), 120u);
            EXPECT_EQ(png[at + 16], 8);  // bit depth
            EXPECT_EQ(png[at + 17], 2);  // RGB
        }
        kinds += kind + " ";
        at += 12 + length;
    }
    EXPECT_EQ(at, kPlaceholderPng.size());
    EXPECT_EQ(kinds.substr(0, 5), "IHDR ");
    EXPECT_NE(kinds.find("IDAT "), std::string::npos);
    EXPECT_EQ(kinds.substr(kinds.size() - 5), "IEND ");
}

}  // namespace
}  // namespace vel
