#include "streams/FileOutputStream.h"

#include <climits>

namespace vel {

// Whoever needs to know whether every byte arrived calls finish.
FileOutputStream::~FileOutputStream() { (void)close(); }

bool FileOutputStream::open(const char* path) {
    (void)close();  // a file still open is given up, not reported
    failed = false;
    if (path == nullptr) return false;
    file = std::fopen(path, "wb");
    return file != nullptr;
}

int FileOutputStream::put(int b) {
    if (file == nullptr) return -1;
    int c = std::fputc(b & 0xFF, file);
    if (c == EOF) {
        failed = true;
        return -1;
    }
    return c;
}

int FileOutputStream::writeBytes(const char* buffer, unsigned n) {
    if (file == nullptr) return n == 0 ? 0 : -1;
    std::size_t written = std::fwrite(buffer, 1, n, file);
    if (written != n) failed = true;
    // A count above INT_MAX cannot be answered as int: report the failure.
    if (written > static_cast<std::size_t>(INT_MAX)) return -1;
    return static_cast<int>(written);
}

int FileOutputStream::flush() {
    if (file == nullptr) return -1;
    if (std::fflush(file) != 0) {
        failed = true;
        return -1;
    }
    return 0;
}

bool FileOutputStream::close() {
    if (file != nullptr) {
        if (std::fclose(file) != 0) failed = true;
        file = nullptr;
    }
    return true;
}

bool FileOutputStream::finish() {
    if (file == nullptr) return false;
    bool ok = std::fflush(file) == 0 && std::ferror(file) == 0;
    if (std::fclose(file) != 0) ok = false;
    file = nullptr;
    if (!ok) failed = true;
    return ok && !failed;
}

}  // namespace vel
