#pragma once

// The check each benchmark makes once before timing: the output of one run
// against reference bytes. The outputs are megabytes, so a reference is their
// size and 64-bit FNV-1a hash, which is enough to tell any change. A
// benchmark whose output differs is marked failed (state.SkipWithError) with
// the size and hash it got, so a reviewed change of the output can take them
// as the new reference.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace vel::bench {

struct Reference {
    uint64_t size;
    uint64_t hash;
};

inline uint64_t fnv1a(std::string_view bytes, uint64_t hash = 0xcbf29ce484222325u) {
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3u;
    }
    return hash;
}

// Empty when the bytes are the reference's; else the message for SkipWithError.
inline std::string compare(std::string_view what, std::string_view bytes, Reference expected) {
    const uint64_t hash = fnv1a(bytes);
    if (bytes.size() == expected.size && hash == expected.hash) return {};
    char message[256];
    std::snprintf(message, sizeof message,
                  "%.*s differs from the reference: %zu bytes, hash 0x%016" PRIx64
                  " (the reference: %" PRIu64 " bytes, hash 0x%016" PRIx64 ")",
                  static_cast<int>(what.size()), what.data(), bytes.size(), hash, expected.size,
                  expected.hash);
    return message;
}

// A Palm database with its creation and modification times (header bytes 36
// to 43) set to zero: they are the clock's, the rest is the converter's.
inline std::string withoutDates(std::string database) {
    for (std::size_t i = 36; i < 44 && i < database.size(); ++i) database[i] = 0;
    return database;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vel::bench
