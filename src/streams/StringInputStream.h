#pragma once

#include <cstddef>
#include <string_view>

#include "streams/InputStream.h"

namespace vel {

// Reads text it borrows; the text must outlive the stream. nextBlock hands
// out the rest of the text itself.
class StringInputStream : public InputStream {
public:
    explicit StringInputStream(std::string_view text) : text(text) {}

    int get() override;
    int unget(int b) override;
    int nextBlock(const char** data, int* length) override;
    void rewind() override { position = 0; }
    bool eof() override { return position == text.size(); }

private:
    std::string_view text;  // borrowed
    std::size_t position = 0;
};

}  // namespace vel
