#pragma once

#include <string>

#include "streams/OutputStream.h"

namespace vel {

// Collects the bytes in a string that only grows.
class StringOutputStream : public OutputStream {
public:
    StringOutputStream() = default;

    // Stores b & 0xFF but answers b as given.
    [[nodiscard]] int put(int b) override {
        collected.push_back(static_cast<char>(b & 0xFF));
        return b;
    }
    [[nodiscard]] int writeString(const char* s) override;
    // Same result as the byte-by-byte base (put never fails here), in one append.
    [[nodiscard]] int writeBytes(const char* buffer, unsigned n) override;
    [[nodiscard]] int flush() override { return 0; }

    std::string& text() { return collected; }
    const std::string& text() const { return collected; }

private:
    std::string collected;
};

}  // namespace vel
