#pragma once

#include <array>
#include <cstdio>

#include "streams/InputStream.h"

namespace vel {

// Reads a file it opens and owns, in blocks of kFileBlockSize bytes.
// A read error is kept apart from the end of input (hadError).
class FileInputStream : public InputStream {
public:
    static constexpr int kFileBlockSize = 65536;

    FileInputStream() = default;
    ~FileInputStream() override;

    int get() override;
    int unget(int b) override;
    int nextBlock(const char** data, int* length) override;
    int read(char* buffer, int n) override;
    int tell() override;
    int seek(int offset, int origin) override;
    void rewind() override;
    bool eof() override;
    virtual int fileSize();

    [[nodiscard]] bool open(const char* path);
    // Reads standard input, which may be a pipe: only as a stream, no seek.
    [[nodiscard]] bool openStandardInput();
    void close();
    bool isOpen() const { return file != nullptr; }
    // True when the file reported a read error (not merely its end).
    bool hadError() const;

private:
    std::FILE* file = nullptr;
    std::array<char, kFileBlockSize> block{};
};

}  // namespace vel
