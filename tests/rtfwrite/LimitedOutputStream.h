#pragma once

#include <cstddef>
#include <string>

#include "streams/OutputStream.h"

namespace vel::test {

// Takes the first `limit` bytes, then fails every put, as a full disk would.
class LimitedOutputStream : public OutputStream {
public:
    explicit LimitedOutputStream(std::size_t limit) : limit(limit) {}

    int put(int b) override {
        if (collected.size() >= limit) return -1;
        collected.push_back(static_cast<char>(b & 0xFF));
        return b & 0xFF;
    }
    int flush() override { return collected.size() >= limit ? -1 : 0; }

    const std::string& text() const { return collected; }

private:
    std::size_t limit;
    std::string collected;
};

}  // namespace vel::test
