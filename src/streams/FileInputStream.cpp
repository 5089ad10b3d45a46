#include "streams/FileInputStream.h"

#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace vel {

FileInputStream::~FileInputStream() { close(); }

bool FileInputStream::open(const char* path) {
    close();
    if (path == nullptr) return false;
    file = std::fopen(path, "rb");
    return file != nullptr;
}

bool FileInputStream::openStandardInput() {
    close();
    // A copy of the descriptor: close() leaves standard input open.
    int copy = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    file = ::fdopen(copy, "rb");
    if (file == nullptr) ::close(copy);
    return file != nullptr;
}

void FileInputStream::close() {
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
}

bool FileInputStream::hadError() const { return file != nullptr && std::ferror(file) != 0; }

int FileInputStream::get() {
    if (file == nullptr) return -1;
    int c = std::fgetc(file);
    return c == EOF ? -1 : c;
}

int FileInputStream::unget(int b) {
    if (file == nullptr || b < 0) return -1;
    return std::ungetc(b, file) == EOF ? -1 : (b & 0xFF);
}

int FileInputStream::nextBlock(const char** data, int* length) {
    if (file == nullptr) return 0;
    std::size_t n = std::fread(block.data(), 1, block.size(), file);
    *data = block.data();
    *length = static_cast<int>(n);
    return static_cast<int>(n);
}

int FileInputStream::read(char* buffer, int n) {
    if (file == nullptr || n <= 0) return 0;
    return static_cast<int>(std::fread(buffer, 1, static_cast<std::size_t>(n), file));
}

// Offsets beyond the int range cannot be answered truthfully: report failure.
int FileInputStream::tell() {
    if (file == nullptr) return -1;
    long p = std::ftell(file);
    if (p < 0 || p > INT_MAX) return -1;
    return static_cast<int>(p);
}

int FileInputStream::seek(int offset, int origin) {
    if (file == nullptr) return -1;
    int whence = origin == 2 ? SEEK_END : origin == 1 ? SEEK_CUR : SEEK_SET;
    return std::fseek(file, offset, whence) == 0 ? 0 : -1;
}

void FileInputStream::rewind() {
    if (file != nullptr) std::rewind(file);
}

bool FileInputStream::eof() { return file == nullptr || std::feof(file) != 0; }

int FileInputStream::fileSize() {
    int remembered = tell();
    seek(0, 2);
    int s = tell();
    seek(remembered, 0);
    return s;
}

}  // namespace vel
