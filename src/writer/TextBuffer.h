#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace vel {

// Bytes that only ever grow at the end, such as every run text of a
// document. Held in one block of the C allocator and grown with realloc: a
// large block is moved by remapping its pages, not copied and touched again.
class TextBuffer {
public:
    TextBuffer() = default;
    ~TextBuffer();
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    std::size_t size() const { return used; }
    const char* data() const { return bytes != nullptr ? bytes : ""; }
    void append(const char* text, std::size_t length) {
        if (length > room - used) grow(length);
        if (length > 0) std::memcpy(bytes + used, text, length);
        used += length;
    }
    void append(std::string_view text) { append(text.data(), text.size()); }
    // Room for at least `total` bytes in all, taken at once: no growth, and
    // no copy, until the text passes it.
    void reserve(std::size_t total);

private:
    // Room for at least `more` bytes beyond size(); std::bad_alloc (or an
    // abort without exceptions) when there is no memory.
    void grow(std::size_t more);

    char* bytes = nullptr;
    std::size_t used = 0;
    std::size_t room = 0;
};

}  // namespace vel
