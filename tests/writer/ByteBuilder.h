/*
 * Builds expected output for writer tests piece by piece, so a test can compare whole byte
 * sequences. Text and big-endian number helpers feed the record helpers, which join the pieces
 * behind a tag byte.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace vel::test {

using Bytes = std::vector<uint8_t>;

// Concatenates pieces of expected output.
inline Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        for (uint8_t b : p) out.push_back(b);
    return out;
}
inline Bytes str(std::string_view s) { return Bytes(s.begin(), s.end()); }
// Higher bits are cut off silently: u16(0x10203) gives 02 03.
inline Bytes u16(unsigned v) { return {uint8_t(v >> 8), uint8_t(v)}; }
inline Bytes u32(unsigned v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// 0x02, 0x04 and the statistics.
inline Bytes header(unsigned paragraphs, unsigned runs, unsigned text, unsigned tables) {
    return join({{0x02, 0x04}, u32(paragraphs), u32(runs), u32(text), u32(tables)});
}
// 0x05 with the given leading format bytes, the rest zero.
inline Bytes para(std::initializer_list<uint8_t> lead = {}) {
    // The tag plus 12 format bytes; lead fills indexes 1 to 12, so it may hold at most 12 bytes.
    Bytes out(13, 0);
    out[0] = 0x05;
    size_t i = 1;
    for (uint8_t b : lead) out[i++] = b;
    return out;
}
// length is passed apart from text, so a test can state a count other than text.size().
inline Bytes run(Bytes format, Bytes text, unsigned length) {
    return join({{0x01}, u16(length), format, text});
}
inline Bytes run(Bytes format, std::string_view text) {
    return run(std::move(format), str(text), static_cast<unsigned>(text.size()));
}
inline Bytes block(uint8_t subtype, Bytes data) {
    return join({{0x06, subtype}, u32(static_cast<unsigned>(data.size())), data});
}
inline const Bytes kPlain{0x00, 0x18, 0x00, 0x00};
// Comes out as 06 06, 00 00 00 04, 04 09 04 00.
inline const Bytes kSettingsBlock = block(6, {0x04, 0x09, 0x04, 0x00});

}  // namespace vel::test
