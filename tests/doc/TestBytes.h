/*
 * Turns text or a whole file into a byte vector and builds paths below the directory that
 * VEL_CORPUS_DIR names.
 */
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace vel::test {

using Bytes = std::vector<uint8_t>;

inline Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline Bytes readBytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string corpusFile(std::string_view name) {
    return std::string(VEL_CORPUS_DIR) + "/" + std::string(name);
}

}  // namespace vel::test
