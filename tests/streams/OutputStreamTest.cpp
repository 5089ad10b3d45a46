/*
 * Checks how the number, byte and part writers of OutputStream rest on put, and what the string,
 * file and block streams answer on success and refusal. FailingStream sets the exact byte at which
 * a refusal happens and counts those accepted before it. File and block streams can accept bytes
 * that are refused later, so their tests also look at finish or flush.
 */
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "TempDir.h"
#include "streams/BlockOutputStream.h"
#include "streams/FileOutputStream.h"
#include "streams/StringOutputStream.h"

namespace vel {
namespace {

// Accepts `accept` bytes, then fails every put.
class FailingStream : public OutputStream {
public:
    explicit FailingStream(int accept) : accept(accept) {}
    // written grows only for accepted bytes, so it stops at accept. The mask makes 0xFF answer
    // 255, apart from the -1 of a refusal.
    int put(int b) override { return written < accept ? (++written, b & 0xFF) : -1; }
    int flush() override { return 0; }
    int accept;
    int written = 0;
};

TEST(OutputStream, BigEndianNumbers) {
    StringOutputStream out;
    EXPECT_TRUE(out.writeU32(258));
    EXPECT_TRUE(out.writeU16(258));
    // 258 is 0x0102. The length 6 is needed because the text starts with a zero byte, which would
    // end a plain C string.
    EXPECT_EQ(out.text(), std::string("\x00\x00\x01\x02\x01\x02", 6));
}

TEST(OutputStream, WriteBytesAnswersFailingIndexMinusOne) {
    struct Case { int accept; int expected; };
    // With 2 bytes accepted, index 2 fails and the answer is 1. With 1 accepted it is 0, so only
    // an answer equal to the length means success.
    for (Case c : {Case{0, -1}, Case{1, 0}, Case{2, 1}, Case{3, 3}}) {
        FailingStream out(c.accept);
        EXPECT_EQ(out.writeBytes("abc", 3), c.expected) << "accepting " << c.accept;
    }
    FailingStream u16(1);
    EXPECT_FALSE(u16.writeU16(1));
    FailingStream u32(3);
    EXPECT_FALSE(u32.writeU32(1));
}

// Parts are written in order as by writeBytes; a refused byte fails them.
TEST(OutputStream, PartsAreWrittenInOrderUntilOneFails) {
    const uint8_t ab[] = {'a', 'b'};
    const uint8_t c[] = {'c'};
    // The empty part in the middle must neither write a byte nor end the run.
    const std::span<const uint8_t> parts[] = {ab, {}, c};
    StringOutputStream out;
    EXPECT_TRUE(out.writeParts(parts));
    EXPECT_EQ(out.text(), "abc");
    FailingStream refusing(2);
    EXPECT_FALSE(refusing.writeParts(parts));
    EXPECT_EQ(refusing.written, 2);
}

TEST(StringOutputStream, PutMasksStoredByteButAnswersValue) {
    StringOutputStream out;
    // 0x141 & 0xFF is 0x41, 'A'. The answer keeps the full value, where the file and block streams
    // answer the masked byte.
    EXPECT_EQ(out.put(0x141), 0x141);
    EXPECT_EQ(out.writeString("bc"), 2);
    EXPECT_EQ(out.text(), "Abc");
    EXPECT_EQ(out.flush(), 0);
}

TEST(FileOutputStream, WritesMaskedBytesAndKeepsCategoryOutOfFile) {
    test::TempDir dir;
    std::string path = dir.file("out");
    FileOutputStream out;
    ASSERT_TRUE(out.open(path.c_str()));
    // The masked answer 255 can't be mistaken for the -1 of a failure.
    EXPECT_EQ(out.put(0x1FF), 255);
    EXPECT_TRUE(out.setCategory(5));
    EXPECT_EQ(out.category(), 5);
    EXPECT_EQ(out.writeBytes("xy", 2), 2);
    EXPECT_EQ(out.flush(), 0);
    EXPECT_TRUE(out.finish());
    EXPECT_EQ(test::readFile(path), "\xFFxy");
    EXPECT_EQ(out.put('a'), -1);  // closed
}

TEST(FileOutputStream, FullDeviceFailsOnFinish) {
    FileOutputStream out;
    // This device opens normally but refuses data for lack of space. Buffered bytes may meet that
    // only later, so the result of the write is ignored and finish has to report it.
    if (!out.open("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    std::string block(10000, 'a');
    (void)out.writeBytes(block.data(), static_cast<unsigned>(block.size()));
    EXPECT_FALSE(out.finish());
    EXPECT_TRUE(out.hadError());
}

TEST(BlockOutputStream, HoldsBytesUntilABlockIsFullOrFlushed) {
    StringOutputStream target;
    BlockOutputStream out(target);
    const std::size_t block = BlockOutputStream::kBlockSize;
    EXPECT_EQ(out.put(0x141), 0x41);
    EXPECT_EQ(out.writeString("bc"), 2);
    EXPECT_EQ(target.text(), "") << "nothing before a block is full";
    // Three bytes are held already, so this fills the block exactly.
    std::string fill(block - 3, 'f');
    EXPECT_EQ(out.writeBytes(fill.data(), static_cast<unsigned>(fill.size())), static_cast<int>(fill.size()));
    EXPECT_EQ(target.text(), "") << "exactly one block is still held";
    EXPECT_EQ(out.put('z'), 'z');
    EXPECT_EQ(target.text().size(), block) << "the next byte sends the full block";
    // A write of a block or more passes the bytes held first, then goes straight through.
    std::string big(block, 'g');
    EXPECT_EQ(out.writeBytes(big.data(), static_cast<unsigned>(big.size())), static_cast<int>(block));
    // One full block, the held 'z' and the big write: 2 * block + 1.
    EXPECT_EQ(target.text().size(), 2 * block + 1);
    EXPECT_EQ(out.writeString("end"), 3);
    EXPECT_EQ(out.flush(), 0);
    EXPECT_EQ(target.text(), "Abc" + fill + "z" + big + "end");
}

TEST(BlockOutputStream, RefusedBlockFailsTheWriteThatSendsItOrTheFlush) {
    const std::size_t block = BlockOutputStream::kBlockSize;
    std::string full(block, 'x');
    {
        // Each case has its own pair of streams, so no held bytes carry over into the next.
        FailingStream target(0);
        BlockOutputStream out(target);
        EXPECT_EQ(out.writeBytes(full.data(), static_cast<unsigned>(block - 1)), static_cast<int>(block - 1));
        EXPECT_EQ(out.put('x'), 'x') << "the block is full, still held";
        // The block is sent when 'y' needs room, so the refusal shows here and not at the 'x' that
        // filled it.
        EXPECT_EQ(out.put('y'), -1);
    }
    {
        FailingStream target(0);
        BlockOutputStream out(target);
        EXPECT_EQ(out.writeString("held"), 4);
        EXPECT_EQ(out.flush(), -1);
    }
    {
        FailingStream target(0);
        BlockOutputStream out(target);
        EXPECT_EQ(out.writeBytes(full.data(), static_cast<unsigned>(block)), -1) << "straight through";
    }
}

}  // namespace
}  // namespace vel
