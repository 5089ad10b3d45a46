#include "writer/TextBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace vel {
namespace {

TEST(TextBuffer, EmptyBufferHasReadableData) {
    TextBuffer buffer;
    EXPECT_EQ(buffer.size(), 0u);
    ASSERT_NE(buffer.data(), nullptr);
    buffer.append("", 0);
    EXPECT_EQ(buffer.size(), 0u);
}

// Appends of every size, many across a growth of the block, keep every byte
// in order: what a realloc moves is what was written.
TEST(TextBuffer, AppendsAcrossGrowthKeepEveryByte) {
    TextBuffer buffer;
    std::string expected;
    for (std::size_t n = 1; expected.size() < (std::size_t{3} << 20); n = n * 3 % 70001 + 1) {
        std::string piece(n, static_cast<char>('a' + n % 26));
        piece.back() = static_cast<char>(n & 0xFF);
        buffer.append(piece);
        expected += piece;
        ASSERT_EQ(buffer.size(), expected.size());
    }
    EXPECT_EQ(std::string(buffer.data(), buffer.size()), expected);
}

}  // namespace
}  // namespace vel
