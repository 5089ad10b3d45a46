/*
 * Moves bytes from a descriptor through fill into one block, from which get, read and nextBlock
 * take them once the given-back bytes are used up. position is the descriptor's offset, so it
 * belongs to the block's end and not to the reader's place; tell and seek work out the reader's
 * place from it. Both ways of opening close the old descriptor first and finish in start, which
 * resets the state. The end of input and a read error are kept apart, and either one stops fill
 * from reading again.
 */
#include "streams/FileInputStream.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vel {

FileInputStream::~FileInputStream() { close(); }

void FileInputStream::start(int descriptor, bool atStart) {
    fd = descriptor;
    // A file just opened is at its start; whether it can seek is asked when it matters.
    seekable = -1;
    position = 0;
    if (!atStart) {
        // An inherited descriptor may already be partly read, so counting starts at its real
        // offset. A pipe fails here and counts from 0.
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        seekable = at >= 0 ? 1 : 0;
        if (at > 0) position = static_cast<long long>(at);
    }
    begin = end = 0;
    atEnd = failed = false;
    givenBack.clear();
}

bool FileInputStream::open(const char* path) {
    close();
    if (path == nullptr) return false;
    int descriptor;
    do {
        descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return false;
    start(descriptor, true);
    return true;
}

bool FileInputStream::openStandardInput() {
    close();
    // A copy of the descriptor: close() leaves standard input open.
    int copy = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    start(copy, false);
    return true;
}

void FileInputStream::close() {
    if (fd >= 0) {
        // The errno of a failed open stays for the caller's message.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        fd = -1;
    }
    givenBack.clear();
    givenBlock.clear();
    begin = end = 0;
}

// The end is kept once found, as a stdio stream keeps it: no further call.
bool FileInputStream::fill() {
    if (fd < 0 || failed || atEnd) return false;
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        if (n > 0) {
            begin = 0;
            end = static_cast<int>(n);
            position += n;
            return true;
        }
        if (n == 0) {
            atEnd = true;
            return false;
        }
        // A read interrupted by a signal is tried again; any other error is remembered, and later
        // fills fail at once.
        if (errno != EINTR) {
            failed = true;
            return false;
        }
    }
}

int FileInputStream::get() {
    if (fd < 0) return -1;
    if (!givenBack.empty()) {
        const int b = static_cast<unsigned char>(givenBack.back());
        givenBack.pop_back();
        return b;
    }
    if (begin == end && !fill()) return -1;
    return static_cast<unsigned char>(block[static_cast<std::size_t>(begin++)]);
}

int FileInputStream::unget(int b) {
    if (fd < 0 || b < 0) return -1;
    // eof must not answer true while a byte waits to be read again.
    atEnd = false;
    // The block itself is never changed: a seek back into it reads the file's bytes.
    if (givenBack.empty() && begin > 0 && block[static_cast<std::size_t>(begin - 1)] == static_cast<char>(b)) {
        --begin;
    } else {
        givenBack.push_back(static_cast<char>(b));
    }
    return b & 0xFF;
}

int FileInputStream::nextBlock(const char** data, int* length) {
    if (fd < 0) return 0;
    if (!givenBack.empty()) {
        // The store keeps the next byte last, so it is reversed here: \"cba\" goes out as \"abc\".
        // The copy lets the store be emptied while the caller still reads the block.
        givenBlock.assign(givenBack.rbegin(), givenBack.rend());
        givenBack.clear();
        *data = givenBlock.data();
        *length = static_cast<int>(givenBlock.size());
        return *length;
    }
    if (begin == end && !fill()) {
        *data = block.data();
        *length = 0;
        return 0;
    }
    *data = block.data() + begin;
    *length = end - begin;
    begin = end;
    return *length;
}

int FileInputStream::read(char* buffer, int n) {
    if (fd < 0 || n <= 0) return 0;
    int count = 0;
    while (count < n && !givenBack.empty()) {
        buffer[count++] = givenBack.back();
        givenBack.pop_back();
    }
    while (count < n) {
        // A short count means the end or an error, since a short block only leads to another fill.
        if (begin == end && !fill()) break;
        const int take = end - begin < n - count ? end - begin : n - count;
        std::memcpy(buffer + count, block.data() + begin, static_cast<std::size_t>(take));
        begin += take;
        count += take;
    }
    return count;
}

// Offsets beyond the int range cannot be answered truthfully: report failure.
bool FileInputStream::canSeek() {
    if (seekable < 0) seekable = ::lseek(fd, 0, SEEK_CUR) >= 0 ? 1 : 0;
    return seekable == 1;
}

int FileInputStream::tell() {
    if (fd < 0 || !canSeek()) return -1;
    // With 65536 bytes read, begin at 100 and two bytes in the store, this gives 65536 - 65436 - 2
    // = 98.
    const long long p = position - (end - begin) - static_cast<long long>(givenBack.size());
    if (p < 0 || p > INT_MAX) return -1;
    return static_cast<int>(p);
}

int FileInputStream::seek(int offset, int origin) {
    if (fd < 0 || !canSeek()) return -1;
    // Taken before the store is emptied, because tell counts the bytes waiting there.
    const int here = tell();
    givenBack.clear();
    atEnd = false;
    if (origin == 2) {
        const off_t at = ::lseek(fd, static_cast<off_t>(offset), SEEK_END);
        if (at < 0) return -1;
        position = static_cast<long long>(at);
        // The descriptor has moved, so the old block no longer ends at position and must not be
        // served.
        begin = end = 0;
        return 0;
    }
    if (origin == 1 && here < 0) return -1;
    const long long target = origin == 1 ? here + static_cast<long long>(offset) : offset;
    if (target < 0) return -1;
    // Within the block read last: no call.
    const long long blockStart = position - end;
    // With position 131072 and end 65536 the block covers offsets from 65536, so a target of 70000
    // only sets begin to 4464.
    if (target >= blockStart && target <= position) {
        begin = static_cast<int>(target - blockStart);
        return 0;
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(target), SEEK_SET);
    if (at < 0) return -1;
    position = static_cast<long long>(at);
    begin = end = 0;
    return 0;
}

void FileInputStream::rewind() {
    if (fd < 0) return;
    // seek leaves this flag set, so without clearing it fill would go on refusing after an error.
    failed = false;
    (void)seek(0, 0);
}

bool FileInputStream::eof() { return fd < 0 || atEnd; }

int FileInputStream::fileSize() {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT_MAX) return -1;
    return static_cast<int>(st.st_size);
}

}  // namespace vel
