/*
 * Manages the block behind the inline appends: grow must succeed or not return, while reserve is
 * only a hint that may fail quietly.
 */
#include "writer/TextBuffer.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace vel {

TextBuffer::~TextBuffer() { std::free(bytes); }

void TextBuffer::grow(std::size_t more) {
    constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max() / 2;
    constexpr std::size_t kFirst = 4096;
    // Keeps used + more within half the size_t range, so the doubling below cannot overflow. For
    // example, room 4096, used 4000 and more 5000 end at 16384.
    if (more > kLargest - used) {
#if defined(__cpp_exceptions)
        throw std::bad_alloc();
#else
        std::abort();
#endif
    }
    // Doubling keeps the appends' cost linear in the bytes.
    std::size_t wanted = room < kFirst ? kFirst : room;
    while (wanted - used < more) wanted *= 2;
    void* moved = std::realloc(bytes, wanted);
    // A failed realloc leaves the old block valid, so bytes is replaced only after this test.
    if (moved == nullptr) {
#if defined(__cpp_exceptions)
        throw std::bad_alloc();
#else
        std::abort();
#endif
    }
    bytes = static_cast<char*>(moved);
    room = wanted;
}

void TextBuffer::reserve(std::size_t total) {
    if (total <= room) return;
    void* moved = std::realloc(bytes, total);
    if (moved == nullptr) return;  // the appends grow it as they need
    bytes = static_cast<char*>(moved);
    room = total;
}

}  // namespace vel
