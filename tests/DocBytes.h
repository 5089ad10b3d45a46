#pragma once

// Builders of document databases as raw bytes, for tests that need files no
// writer of the project would make (broken counts, offsets, codes).
#include <cstdint>
#include <string>
#include <vector>

namespace vel::test::docbytes {

using Bytes = std::string;


inline void u16(Bytes& b, unsigned v) {
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
    b.push_back(static_cast<char>(v & 0xFF));
}
inline void u32(Bytes& b, uint32_t v) {
    u16(b, v >> 16);
    u16(b, v & 0xFFFF);
}

struct Record {
    uint8_t attributes;
    Bytes data;
};

// A Palm database with the given records laid out back to back; `patch` may
// rewrite the finished bytes (offsets, counts) to break the structure.
inline Bytes pdb(const std::vector<Record>& records, const char* type = "Vrch", const char* creator = "Velm") {
    Bytes b("Hostile");
    b.resize(32, '\0');
    u16(b, 0);
    u16(b, 0);
    for (int i = 0; i < 3; ++i) u32(b, 0xB0000000u);
    u32(b, 0);
    u32(b, 0);
    u32(b, 0);
    b.append(type, 4);
    b.append(creator, 4);
    u32(b, 0);
    u32(b, 0);
    u16(b, static_cast<unsigned>(records.size()));
    uint32_t offset = static_cast<uint32_t>(80 + 8 * records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        u32(b, offset);
        b.push_back(static_cast<char>(records[i].attributes));
        u16(b, 0);
        b.push_back(static_cast<char>(i));
        offset += static_cast<uint32_t>(records[i].data.size());
    }
    u16(b, 0);
    for (const auto& r : records) b += r.data;
    return b;
}

// Header record of an uncompressed rich document over these text records.
inline Bytes header(unsigned version, const std::vector<Bytes>& texts, unsigned claimedCount = ~0u) {
    Bytes h;
    uint32_t total = 0;
    for (const auto& t : texts) total += static_cast<uint32_t>(t.size());
    unsigned count = claimedCount == ~0u ? static_cast<unsigned>(texts.size()) : claimedCount;
    u16(h, version);
    u16(h, 0);
    u32(h, total);
    u16(h, count);
    u16(h, 4096);
    u32(h, 0);
    for (unsigned i = 0; i < count; ++i) u16(h, i < texts.size() ? static_cast<unsigned>(texts[i].size()) : 4096);
    return h;
}

inline Bytes richDocument(const std::vector<Bytes>& texts, unsigned claimedCount = ~0u) {
    std::vector<Record> records{{0, header(5, texts, claimedCount)}};
    for (const auto& t : texts) records.push_back({0, t});
    return pdb(records);
}

// Body prologue: document mark and statistics.
inline Bytes prologue(uint32_t paragraphs = 1, uint32_t runs = 1) {
    Bytes b;
    b.push_back(0x02);
    b.push_back(0x04);
    u32(b, paragraphs);
    u32(b, runs);
    u32(b, 0);
    u32(b, 0);
    return b;
}

inline Bytes paragraph() { return Bytes("\x05", 1) + Bytes(12, '\0'); }

inline Bytes runOf(const Bytes& text) {
    Bytes b("\x01", 1);
    u16(b, static_cast<unsigned>(text.size()));
    b += Bytes("\x00\x18\x00\x00", 4);
    return b + text;
}

// A special run: kind in byte 3, object index little-endian in bytes 0-1.
inline Bytes specialRun(uint8_t kind, unsigned index, const Bytes& text) {
    Bytes b("\x01", 1);
    u16(b, static_cast<unsigned>(text.size()));
    b.push_back(static_cast<char>(index & 0xFF));
    b.push_back(static_cast<char>((index >> 8) & 0xFF));
    b.push_back('\0');
    b.push_back(static_cast<char>(kind));
    return b + text;
}

inline Bytes sideBlock(uint8_t subtype, const Bytes& data) {
    Bytes b("\x06", 1);
    b.push_back(static_cast<char>(subtype));
    u32(b, static_cast<uint32_t>(data.size()));
    return b + data;
}

inline Bytes simpleBody() { return prologue() + paragraph() + runOf("Hello, handheld."); }

}  // namespace vel::test::docbytes
