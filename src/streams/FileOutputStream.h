#pragma once

#include <cstdio>

#include "streams/OutputStream.h"

namespace vel {

// Writes a file it opens ("wb", created or truncated) and owns.
class FileOutputStream : public OutputStream {
public:
    FileOutputStream() = default;
    ~FileOutputStream() override;

    int put(int b) override;
    int writeBytes(const char* buffer, unsigned n) override;
    int flush() override;
    bool close() override;

    [[nodiscard]] bool open(const char* path);
    bool isOpen() const { return file != nullptr; }
    // Flushes and closes, answering whether every write, the flush and the
    // close succeeded. close() itself does not report file-system failures.
    [[nodiscard]] bool finish();
    // True once any write to the file has failed.
    bool hadError() const { return failed; }

private:
    std::FILE* file = nullptr;
    bool failed = false;
};

}  // namespace vel
