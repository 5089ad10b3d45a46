#pragma once

#include <array>
#include <string>

#include "streams/InputStream.h"

namespace vel {

// Reads a file it opens and owns, in blocks of kFileBlockSize bytes, with the
// system's calls on a descriptor of its own: no stdio stream, whose opening and
// closing take a lock of the whole process that the threads of a batch would
// share. A read error is kept apart from the end of input (hadError).
class FileInputStream : public InputStream {
public:
    static constexpr int kFileBlockSize = 65536;

    FileInputStream() = default;
    ~FileInputStream() override;

    int get() override;
    // Any number of bytes can be given back; a seek drops them.
    int unget(int b) override;
    int nextBlock(const char** data, int* length) override;
    int read(char* buffer, int n) override;
    int tell() override;
    int seek(int offset, int origin) override;
    void rewind() override;
    // True once a read found the end, until a seek or an unget.
    bool eof() override;
    // The size of a regular file, -1 for anything else.
    virtual int fileSize();

    [[nodiscard]] bool open(const char* path);
    // Reads standard input, which may be a pipe: only as a stream, no seek.
    [[nodiscard]] bool openStandardInput();
    void close();
    bool isOpen() const { return fd >= 0; }
    // True when the file reported a read error (not merely its end).
    bool hadError() const { return fd >= 0 && failed; }

private:
    // Reads the next block into block; false at the end or on an error.
    bool fill();
    // atStart: a file just opened, at offset 0.
    void start(int descriptor, bool atStart);
    bool canSeek();

    int fd = -1;
    int seekable = -1;        // 1 yes, 0 no (a pipe), -1 not asked yet
    long long position = 0;   // the descriptor's offset
    int begin = 0;            // block[begin, end) is read and not handed out
    int end = 0;
    bool atEnd = false;
    bool failed = false;
    std::string givenBack;    // given back before the block's start: the next byte last
    std::string givenBlock;   // those bytes, in order, as nextBlock hands them out
    std::array<char, kFileBlockSize> block{};
};

}  // namespace vel
