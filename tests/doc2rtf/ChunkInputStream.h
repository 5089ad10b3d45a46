#pragma once

// A stream that hands out the given chunks one by one, as a document's text
// records are handed out, so that tests choose where the boundaries fall.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "streams/InputStream.h"

namespace vel::test {

class ChunkInputStream : public InputStream {
public:
    explicit ChunkInputStream(std::vector<std::string> chunks) : chunks(std::move(chunks)) {}

    // Cuts bytes into chunks that end at the given offsets (increasing).
    static std::vector<std::string> split(const std::string& bytes, std::vector<size_t> cuts) {
        std::vector<std::string> out;
        size_t from = 0;
        cuts.push_back(bytes.size());
        for (size_t cut : cuts) {
            if (cut > from) out.push_back(bytes.substr(from, cut - from));
            from = std::max(from, cut);
        }
        return out;
    }

    int get() override { return -1; }
    int unget(int) override { return -1; }
    int nextBlock(const char** data, int* length) override {
        if (next == chunks.size()) return 0;
        *data = chunks[next].data();
        *length = static_cast<int>(chunks[next].size());
        ++next;
        return *length;
    }
    void rewind() override { next = 0; }
    bool eof() override { return next == chunks.size(); }

private:
    std::vector<std::string> chunks;
    size_t next = 0;
};

// Bytes from a list of values 0..255, for fixtures written as byte tables.
inline std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

}  // namespace vel::test
