#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TempDir.h"
#include "streams/FileInputStream.h"
#include "streams/InputStreamBuffer.h"
#include "streams/StringInputStream.h"
#include "streams/VectorInputStream.h"

namespace vel {
namespace {

using test::TempDir;
using test::writeFile;

// Hands out a fixed list of blocks, so block boundaries fall where a test wants them.
class BlockStream : public InputStream {
public:
    explicit BlockStream(std::vector<std::string> blocks) : blocks(std::move(blocks)) {}
    int get() override { return -1; }
    int unget(int) override { return -1; }
    int nextBlock(const char** data, int* length) override {
        if (next == blocks.size()) return 0;
        std::string& b = blocks[next++];
        *data = b.data();
        *length = static_cast<int>(b.size());
        return *length;
    }
    void rewind() override { next = 0; }
    std::vector<std::string> blocks;
    std::size_t next = 0;
};

TEST(VectorInputStream, ByteFFIsNotEndAndUngetAtStartFails) {
    std::vector<uint8_t> bytes{0xFF, 0x00};
    VectorInputStream in(bytes);
    EXPECT_EQ(in.unget('x'), -1);
    EXPECT_EQ(in.peek(), 255);
    EXPECT_EQ(in.get(), 255);
    EXPECT_EQ(in.get(), 0);
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(in.get(), -1);
    EXPECT_EQ(in.size(), -1);
    EXPECT_EQ(in.nextBlock(nullptr, nullptr), 0);
    in.rewind();
    char buffer[4];
    EXPECT_EQ(in.read(buffer, 4), 2);
    EXPECT_EQ(static_cast<unsigned char>(buffer[0]), 0xFF);
}

TEST(StringInputStream, NextBlockHandsOutRestOnce) {
    char text[] = "abc";
    StringInputStream in(text);
    EXPECT_EQ(in.get(), 'a');
    const char* data = nullptr;
    int length = 0;
    EXPECT_EQ(in.nextBlock(&data, &length), 2);
    EXPECT_EQ(std::string(data, length), "bc");
    EXPECT_EQ(in.nextBlock(&data, &length), 0);
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(in.unget(0), 'c');  // answers the byte now under the cursor
    in.rewind();
    EXPECT_EQ(in.unget(0), -1);
}

TEST(StringInputStream, NullStringBehavesAsEmpty) {
    StringInputStream in(nullptr);
    const char* data = nullptr;
    int length = 0;
    EXPECT_EQ(in.get(), -1);
    EXPECT_EQ(in.unget('a'), -1);
    EXPECT_EQ(in.nextBlock(&data, &length), 0);
    EXPECT_TRUE(in.eof());
    InputStreamBuffer buffer(in);
    EXPECT_EQ(buffer.get(), -1);
}

TEST(FileInputStream, SizeKeepsPositionAndReadErrorIsNotEnd) {
    TempDir dir;
    writeFile(dir.file("ten"), "0123456789");
    FileInputStream in;
    ASSERT_TRUE(in.open(dir.file("ten").c_str()));
    EXPECT_EQ(in.get(), '0');
    EXPECT_EQ(in.size(), 10);
    EXPECT_EQ(in.fileSize(), 10);
    EXPECT_EQ(in.get(), '1');
    EXPECT_EQ(in.unget('Z'), 'Z');
    EXPECT_EQ(in.get(), 'Z');
    EXPECT_FALSE(in.eof());
    char rest[16];
    EXPECT_EQ(in.read(rest, 16), 8);
    EXPECT_EQ(in.get(), -1);
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.hadError());
    in.rewind();
    EXPECT_FALSE(in.eof());
    EXPECT_EQ(in.get(), '0');

    // Reading a directory fails with an error, not a quiet end of input.
    FileInputStream folder;
    if (folder.open(dir.path().c_str())) {
        EXPECT_EQ(folder.get(), -1);
        EXPECT_TRUE(folder.hadError());
    }
}

TEST(FileInputStream, MissingFileStaysClosedAndReadsAsEnd) {
    FileInputStream in;
    EXPECT_FALSE(in.open("no/such/file"));
    EXPECT_EQ(in.get(), -1);
    EXPECT_TRUE(in.eof());
    const char* data = nullptr;
    int length = 0;
    EXPECT_EQ(in.nextBlock(&data, &length), 0);
}

TEST(InputStreamBuffer, ReadsFileAcrossTwoBlocks) {
    TempDir dir;
    std::string bytes(65537, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    bytes[65535] = '\xFF';
    writeFile(dir.file("big"), bytes);
    writeFile(dir.file("empty"), "");

    FileInputStream in;
    ASSERT_TRUE(in.open(dir.file("big").c_str()));
    InputStreamBuffer buffer(in);
    std::string got;
    for (int b; (b = buffer.get()) != -1;) got.push_back(static_cast<char>(b));
    EXPECT_EQ(got, bytes);

    FileInputStream empty;
    ASSERT_TRUE(empty.open(dir.file("empty").c_str()));
    InputStreamBuffer emptyBuffer(empty);
    EXPECT_EQ(emptyBuffer.get(), -1);
}

TEST(InputStreamBuffer, UngetAtBlockStartUsesPushBackStack) {
    BlockStream source({"ab", "cd"});
    InputStreamBuffer buffer(source);
    EXPECT_EQ(buffer.get(), 'a');
    EXPECT_EQ(buffer.unget('a'), 'a');  // inside the block: the block's own byte
    EXPECT_EQ(buffer.get(), 'a');
    EXPECT_EQ(buffer.get(), 'b');
    EXPECT_EQ(buffer.get(), 'c');  // block change
    EXPECT_EQ(buffer.unget('Q'), 'c');
    EXPECT_EQ(buffer.unget('x'), 'x');  // at the block start: pushed
    EXPECT_EQ(buffer.unget('y'), 'y');
    EXPECT_EQ(buffer.get(), 'y');  // last pushed, first read
    EXPECT_EQ(buffer.get(), 'x');
    EXPECT_EQ(buffer.get(), 'c');
    EXPECT_EQ(buffer.get(), 'd');
    EXPECT_EQ(buffer.get(), -1);
}

TEST(InputStreamBuffer, PutBackWritesTheBlockAndStackHoldsSixtyFour) {
    BlockStream source({"abc"});
    InputStreamBuffer buffer(source);
    EXPECT_EQ(buffer.get(), 'a');
    EXPECT_EQ(buffer.get(), 'b');
    EXPECT_EQ(buffer.putBack('Z'), 'Z');
    EXPECT_EQ(source.blocks[0], "aZc");
    EXPECT_EQ(buffer.get(), 'Z');

    BlockStream fresh({"q"});
    InputStreamBuffer stack(fresh);
    for (int i = 0; i < InputStreamBuffer::kPushBackDepth; ++i) EXPECT_EQ(stack.putBack(i), i);
    EXPECT_EQ(stack.putBack(99), -1);
    EXPECT_EQ(stack.unget(99), -1);
    for (int i = InputStreamBuffer::kPushBackDepth - 1; i >= 0; --i) EXPECT_EQ(stack.get(), i);
    EXPECT_EQ(stack.get(), 'q');
}

TEST(InputStreamBuffer, UnreadShowsTheBlockRestButNotWhilePushedBytesWait) {
    BlockStream source({"abcd", "ef"});
    InputStreamBuffer buffer(source);
    EXPECT_EQ(buffer.unread(), "");  // no block yet
    EXPECT_EQ(buffer.get(), 'a');
    EXPECT_EQ(buffer.unread(), "bcd");
    buffer.skip(2);
    EXPECT_EQ(buffer.unread(), "d");
    EXPECT_EQ(buffer.get(), 'd');
    EXPECT_EQ(buffer.unread(), "");
    EXPECT_EQ(buffer.get(), 'e');  // block change
    EXPECT_EQ(buffer.unget('e'), 'e');
    EXPECT_EQ(buffer.unget('x'), 'x');  // pushed: it comes first
    EXPECT_EQ(buffer.unread(), "");
    EXPECT_EQ(buffer.get(), 'x');
    EXPECT_EQ(buffer.unread(), "ef");
}

TEST(InputStreamBuffer, EmptyBlockEndsInput) {
    BlockStream source({"a", "", "b"});
    InputStreamBuffer buffer(source);
    EXPECT_EQ(buffer.get(), 'a');
    EXPECT_EQ(buffer.get(), -1);
}

}  // namespace
}  // namespace vel
