#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "rtfread/RTFKeywordTable.h"
#include "rtfread/RTFTokenKeyword.h"

namespace vel {

// Open addressing over a power-of-two table. Each slot holds its name
// padded with NULs to a whole number of words, so that a token's name
// (RTFTokenKeyword::kNameRoom readable bytes) is compared a word at a time.
// The lookups are inline: the parser makes one for every control word.
class KeywordIndex {
public:
    // Every name of the keyword lists, with what they are.
    KeywordIndex();

    const KeywordEntry* find(std::string_view name) const {
        if (name.empty() || name.size() > kLongest) return nullptr;
        for (uint32_t i = hash(name) & kMask;; i = (i + 1) & kMask) {
            const Slot& s = slots[i];
            if (s.size == 0) return nullptr;
            if (s.size == name.size() && std::memcmp(s.text, name.data(), name.size()) == 0) return &s.entry;
        }
    }

    // name: kNameRoom readable bytes, the name's first.
    const KeywordEntry* findPadded(const char* name, std::size_t size) const {
        if (size == 0 || size > kLongest) return nullptr;
        for (uint32_t i = hash(std::string_view(name, size)) & kMask;; i = (i + 1) & kMask) {
            const Slot& s = slots[i];
            if (s.size == 0) return nullptr;
            if (s.size == size && samePadded(s.text, name, size)) return &s.entry;
        }
    }

private:
    static constexpr uint32_t kSize = 512;  // well above the ~130 names
    static constexpr uint32_t kMask = kSize - 1;
    static constexpr std::size_t kLongest = RTFTokenKeyword::kMaxNameLength;
    static_assert(RTFTokenKeyword::kNameRoom % 8 == 0 && RTFTokenKeyword::kNameRoom > kLongest);

    struct Slot {
        char text[RTFTokenKeyword::kNameRoom];
        uint8_t size;
        KeywordEntry entry;
    };

    static uint64_t word(const char* p) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    // The first size bytes agree; the bytes after them in b are any.
    static bool samePadded(const char* a, const char* b, std::size_t size) {
        std::size_t i = 0;
        for (; size - i > 8; i += 8) {
            if (word(a + i) != word(b + i)) return false;
        }
        const unsigned tail = static_cast<unsigned>(size - i);  // 1..8
        const uint64_t keep = tail == 8 ? ~uint64_t{0}
                              : std::endian::native == std::endian::little
                                  ? (uint64_t{1} << (8 * tail)) - 1
                                  : ~((~uint64_t{0}) >> (8 * tail));
        return ((word(a + i) ^ word(b + i)) & keep) == 0;
    }

    // Length and three letters tell the known names apart well enough; no
    // loop over the name on the hot path.
    static uint32_t hash(std::string_view name) {
        auto at = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(name[i])); };
        uint32_t h = static_cast<uint32_t>(name.size()) * 0x9E3779B1u;
        h ^= at(0) * 0x85EBCA77u;
        h ^= at(name.size() - 1) * 0xC2B2AE3Du;
        h ^= at(name.size() / 2) * 0x27D4EB2Fu;
        return h ^ (h >> 15);
    }

    Slot& slot(std::string_view name);

    std::array<Slot, kSize> slots{};
};

// Built before main: no guard on the lookups.
extern const KeywordIndex kKeywordIndex;

inline const KeywordEntry* findKeyword(std::string_view name) { return kKeywordIndex.find(name); }

inline const KeywordEntry* findKeyword(const RTFTokenKeyword& token) {
    return kKeywordIndex.findPadded(token.name(), static_cast<std::size_t>(token.nameLength()));
}

}  // namespace vel
