/*
 * Pins down how the vector, string and file byte sources answer at their edges, and how
 * InputStreamBuffer serves single bytes out of the blocks a source hands over. The calls in a test
 * share one stream, so an expectation depends on the cursor left by the calls before it and lines
 * can't be reordered freely. Since get answers -1 both at the end and on failure, the file tests
 * also ask eof and hadError. Bytes given back form a second source in front of the blocks, and
 * several tests check which of the two is read first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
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
    // get and unget refuse everything, so a byte that a buffer delivers from this source must have
    // come through nextBlock.
    int get() override { return -1; }
    int unget(int) override { return -1; }
    int nextBlock(const char** data, int* length) override {
        // An empty string in the list answers 0 as well, yet moves next on, so a caller that asked
        // again would get the block behind it.
        if (next == blocks.size()) return 0;
        // A reference, because the pointer handed out must aim into the stored string; a local
        // copy would be gone on return.
        std::string& b = blocks[next++];
        *data = b.data();
        *length = static_cast<int>(b.size());
        return *length;
    }
    void rewind() override { next = 0; }
    // Public so that a test can check that the buffer on top left the source's bytes as they were.
    std::vector<std::string> blocks;
    std::size_t next = 0;
};

TEST(VectorInputStream, ByteFFIsNotEndAndUngetAtStartFails) {
    std::vector<uint8_t> bytes{0xFF, 0x00};
    VectorInputStream in(bytes);
    EXPECT_EQ(in.unget('x'), -1);
    // As a signed char 0xFF would be -1, the mark for the end, so it has to come back as 255.
    EXPECT_EQ(in.peek(), 255);
    EXPECT_EQ(in.get(), 255);
    EXPECT_EQ(in.get(), 0);
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(in.get(), -1);
    EXPECT_EQ(in.size(), -1);
    // With null targets the call must answer 0 without storing anything.
    EXPECT_EQ(in.nextBlock(nullptr, nullptr), 0);
    in.rewind();
    char buffer[4];
    // Asking for more than is left answers the short count, here 2 of 4.
    EXPECT_EQ(in.read(buffer, 4), 2);
    EXPECT_EQ(static_cast<unsigned char>(buffer[0]), 0xFF);
}

TEST(StringInputStream, NextBlockHandsOutRestOnce) {
    const std::string text("abc");
    StringInputStream in(text);
    // One byte is read first to show that the block starts at the cursor, not at the start of the
    // text.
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

TEST(StringInputStream, EmptyTextReadsAsEnd) {
    // A default string_view has a null data pointer, so the stream has to go by the length alone.
    StringInputStream in(std::string_view{});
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
    // Asked in the middle of reading: the get after it must still answer '1', so finding the size
    // may not move the position.
    EXPECT_EQ(in.size(), 10);
    EXPECT_EQ(in.fileSize(), 10);
    EXPECT_EQ(in.get(), '1');
    // The byte given back differs from the '1' just read, and the next get must answer the new
    // one.
    EXPECT_EQ(in.unget('Z'), 'Z');
    EXPECT_EQ(in.get(), 'Z');
    EXPECT_FALSE(in.eof());
    char rest[16];
    // '0' and '1' are used up, 'Z' having taken the place of '1', so 8 of the 10 bytes remain.
    EXPECT_EQ(in.read(rest, 16), 8);
    EXPECT_EQ(in.get(), -1);
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(in.hadError());
    in.rewind();
    EXPECT_FALSE(in.eof());
    EXPECT_EQ(in.get(), '0');

    // Reading a directory fails with an error, not a quiet end of input.
    FileInputStream folder;
    // Where opening a directory already fails there is nothing to check; where it works, the error
    // first shows on the read.
    if (folder.open(dir.path().c_str())) {
        EXPECT_EQ(folder.get(), -1);
        EXPECT_TRUE(folder.hadError());
    }
}

// Seeks inside the block read last move in it, others go to the file; bytes
// given back come first, by get and by nextBlock alike, and a seek drops them.
TEST(FileInputStream, SeeksAndGivenBackBytesKeepTheFilesOrder) {
    TempDir dir;
    std::string bytes(3 * FileInputStream::kFileBlockSize / 2, '\0');
    // i * 7 alone repeats every 256 bytes, so a read from the wrong block could go unnoticed. The
    // second term shifts the pattern: byte 0 is 0, while byte 65536 is 261 & 0xFF = 5.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    writeFile(dir.file("f"), bytes);
    // The detour over unsigned char gives 0 to 255 as get does, where a plain char may be
    // negative.
    auto at = [&](long i) { return static_cast<int>(static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)])); };
    FileInputStream in;
    ASSERT_TRUE(in.open(dir.file("f").c_str()));
    EXPECT_EQ(in.get(), at(0));
    EXPECT_EQ(in.get(), at(1));
    // The XOR makes the value differ from the file's byte and keeps it within 0 to 255.
    const int other = at(1) ^ 0x55;
    EXPECT_EQ(in.unget(other), other);
    EXPECT_EQ(in.tell(), 1);
    // The position is 1 already, so skipping a seek that moves nothing would leave the given-back
    // byte in front.
    ASSERT_EQ(in.seek(1, 0), 0) << "inside the block";
    EXPECT_EQ(in.get(), at(1)) << "the file's byte, not the one given back";
    struct Seek {
        int offset;
        int origin;
        long expected;  // the position after it; origin 1 counts from after the last row's get
    };
    const int size = static_cast<int>(bytes.size());
    // The order of the rows matters, as the get after each seek moves one further: 40000 becomes
    // 40001, and -39991 from there is 10. Likewise 65535 becomes 65536, and 1 more is 65537.
    const Seek seeks[] = {{40000, 0, 40000}, {-39991, 1, 10}, {70000, 0, 70000}, {-1, 2, size - 1L},
                          {-size, 2, 0L}, {65535, 0, 65535}, {1, 1, 65537}};
    for (const Seek& s : seeks) {
        ASSERT_EQ(in.seek(s.offset, s.origin), 0) << s.offset << " " << s.origin;
        EXPECT_EQ(in.tell(), s.expected) << s.offset << " " << s.origin;
        EXPECT_EQ(in.get(), at(s.expected)) << s.offset << " " << s.origin;
    }
    EXPECT_EQ(in.seek(-1, 0), -1);

    ASSERT_EQ(in.seek(0, 0), 0);
    // Bytes can be given back even at position 0. The last one given back is read first, and
    // nextBlock hands out both as a block of their own before the file's bytes.
    EXPECT_EQ(in.unget('B'), 'B');
    EXPECT_EQ(in.unget('A'), 'A');
    const char* data = nullptr;
    int length = 0;
    ASSERT_EQ(in.nextBlock(&data, &length), 2);
    EXPECT_EQ(std::string(data, 2), "AB");
    std::string rest;
    while (in.nextBlock(&data, &length) > 0) rest.append(data, static_cast<std::size_t>(length));
    EXPECT_TRUE(rest == bytes);
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(in.nextBlock(&data, &length), 0);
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
    // The pattern holds 0xFF bytes too; were one read as -1, the loop below would stop early.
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

TEST(InputStreamBuffer, UngetAtBlockStartGivesTheByteBack) {
    BlockStream source({"ab", "cd"});
    InputStreamBuffer buffer(source);
    EXPECT_EQ(buffer.get(), 'a');
    EXPECT_EQ(buffer.unget('a'), 'a');  // inside the block: the block's own byte
    EXPECT_EQ(buffer.get(), 'a');
    EXPECT_EQ(buffer.get(), 'b');
    EXPECT_EQ(buffer.get(), 'c');  // block change
    // The cursor stands behind 'c' in "cd", so it steps back over the block's byte and answers
    // that, whatever was passed.
    EXPECT_EQ(buffer.unget('Q'), 'c');
    EXPECT_EQ(buffer.unget('x'), 'x');  // at the block start: given back
    EXPECT_EQ(buffer.unget('y'), 'y');
    EXPECT_EQ(buffer.get(), 'y');  // last pushed, first read
    EXPECT_EQ(buffer.get(), 'x');
    EXPECT_EQ(buffer.get(), 'c');
    EXPECT_EQ(buffer.get(), 'd');
    EXPECT_EQ(buffer.get(), -1);
}

TEST(InputStreamBuffer, PutBackLeavesTheBlockAloneAndTheStoreHasNoLimit) {
    BlockStream source({"abc"});
    InputStreamBuffer buffer(source);
    EXPECT_EQ(buffer.get(), 'a');
    EXPECT_EQ(buffer.get(), 'b');
    // unget would step back over 'b' here; putBack stores its byte apart from the block instead.
    EXPECT_EQ(buffer.putBack('Z'), 'Z');
    EXPECT_EQ(source.blocks[0], "abc");
    EXPECT_EQ(buffer.get(), 'Z');
    EXPECT_EQ(buffer.unget('Z'), 'Z');  // a given-back byte is stepped back over as given
    EXPECT_EQ(buffer.get(), 'Z');
    EXPECT_EQ(buffer.get(), 'c');
    EXPECT_EQ(buffer.unget('c'), 'c');
    EXPECT_EQ(buffer.get(), 'c');
    EXPECT_EQ(buffer.get(), -1);

    constexpr int kMany = 100000;
    BlockStream fresh({"q"});
    InputStreamBuffer stack(fresh);
    // No get has run yet, so the bytes pile up before a block is loaded, and 'q' must still come
    // after them all.
    for (int i = 0; i < kMany; ++i) EXPECT_EQ(stack.putBack(i & 0xFF), i & 0xFF);
    EXPECT_EQ(stack.unget(99), 99);
    EXPECT_EQ(stack.get(), 99);
    // Read back in reverse order. ASSERT stops at the first mismatch, since one lost byte would
    // shift all those after it.
    for (int i = kMany - 1; i >= 0; --i) ASSERT_EQ(stack.get(), i & 0xFF);
    EXPECT_EQ(stack.get(), 'q');
}

TEST(InputStreamBuffer, GiveBackComesFirstInOrderAndAcrossBlocks) {
    BlockStream source({"abcd", "ef"});
    InputStreamBuffer buffer(source);
    EXPECT_EQ(buffer.get(), 'a');
    EXPECT_EQ(buffer.get(), 'b');
    // Unlike two putBack calls, this keeps the text's order: 'X' is read before 'Y'. The empty
    // call after it must change nothing.
    buffer.giveBack("XY");
    buffer.giveBack("");
    EXPECT_EQ(buffer.unread(), "");  // the given-back bytes come first
    std::string got;
    for (int b; (b = buffer.get()) != -1;) got.push_back(static_cast<char>(b));
    EXPECT_EQ(got, "XYcdef");
    EXPECT_EQ(source.blocks[0], "abcd");

    // At the end of the input: the end itself is given back and read again,
    // after the bytes given back behind it.
    EXPECT_EQ(buffer.unget(-1), -1);
    buffer.giveBack("ghi");
    got.clear();
    for (int b; (b = buffer.get()) != -1;) got.push_back(static_cast<char>(b));
    EXPECT_EQ(got, "ghi");
    EXPECT_EQ(buffer.unget('z'), 'z');
    EXPECT_EQ(buffer.unget(-1), -1);  // not where it was read: refused
    EXPECT_EQ(buffer.get(), 'z');
    EXPECT_EQ(buffer.get(), -1);
}

TEST(InputStreamBuffer, UnreadShowsTheBlockRestButNotWhileGivenBackBytesWait) {
    BlockStream source({"abcd", "ef"});
    InputStreamBuffer buffer(source);
    EXPECT_EQ(buffer.unread(), "");  // no block yet
    EXPECT_EQ(buffer.get(), 'a');
    EXPECT_EQ(buffer.unread(), "bcd");
    // skip moves the cursor within the rest that unread showed: "bcd" less 2 bytes is "d".
    buffer.skip(2);
    EXPECT_EQ(buffer.unread(), "d");
    EXPECT_EQ(buffer.get(), 'd');
    // A used-up block shows as empty; unread doesn't fetch the next one, get does.
    EXPECT_EQ(buffer.unread(), "");
    EXPECT_EQ(buffer.get(), 'e');  // block change
    EXPECT_EQ(buffer.unget('e'), 'e');
    EXPECT_EQ(buffer.unget('x'), 'x');  // given back: it comes first
    EXPECT_EQ(buffer.unread(), "");
    EXPECT_EQ(buffer.get(), 'x');
    EXPECT_EQ(buffer.unread(), "ef");
}

TEST(InputStreamBuffer, EmptyBlockEndsInput) {
    // The "b" must stay unread, because a block of length 0 counts as the end and not as a gap.
    BlockStream source({"a", "", "b"});
    InputStreamBuffer buffer(source);
    EXPECT_EQ(buffer.get(), 'a');
    EXPECT_EQ(buffer.get(), -1);
}

}  // namespace
}  // namespace vel
