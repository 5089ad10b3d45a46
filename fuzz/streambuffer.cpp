// InputStreamBuffer over arbitrary bytes: the first byte picks a block size,
// the rest is served in blocks of that size while the input drives get, unget,
// putBack and giveBack; every answer must stay a byte or -1.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "streams/InputStreamBuffer.h"

namespace {

class ChunkStream : public vel::InputStream {
public:
    ChunkStream(std::string_view bytes, std::size_t chunk) : bytes(bytes), chunk(chunk) {}
    int get() override { return -1; }
    int unget(int) override { return -1; }
    int nextBlock(const char** data, int* length) override {
        if (offset >= bytes.size()) return 0;
        std::size_t n = std::min(chunk, bytes.size() - offset);
        *data = bytes.data() + offset;
        *length = static_cast<int>(n);
        offset += n;
        return *length;
    }
    void rewind() override { offset = 0; }

private:
    std::string_view bytes;  // borrowed
    std::size_t chunk;
    std::size_t offset = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::size_t chunk = 1 + data[0] % 17;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    ChunkStream source(bytes, chunk);
    vel::InputStreamBuffer buffer(source);
    for (std::size_t i = 0; i < size * 2; ++i) {
        uint8_t op = data[i % size];
        int r;
        if (op < 200) r = buffer.get();
        else if (op < 230) r = buffer.unget(op);
        else if (op < 250) r = buffer.putBack(op);
        else {
            const std::size_t at = i % bytes.size();
            buffer.giveBack(bytes.substr(at, op - 249u));
            r = 0;
        }
        if (r < -1 || r > 255) __builtin_trap();
    }
    return 0;
}
