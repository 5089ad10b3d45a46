#pragma once

#include <cstdio>

#include "streams/OutputStream.h"

namespace vel {

// Writes a file it opens ("wb", created or truncated) and owns.
class FileOutputStream : public OutputStream {
public:
    FileOutputStream() = default;
    ~FileOutputStream() override;

    [[nodiscard]] int put(int b) override;
    [[nodiscard]] int writeBytes(const char* buffer, unsigned n) override;
    [[nodiscard]] int flush() override;
    // Always true; a failure of the close shows in hadError().
    [[nodiscard]] bool close() override;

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
