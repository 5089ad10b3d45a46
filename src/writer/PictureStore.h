#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

// The named pictures of one document, in the order they were first stored.
// An entry's position is the index that picture runs carry; entries are never
// reordered or removed.
//
// Matching tries the entries from the last one back, so the most recent equal
// entry wins. A named picture matches on name and data length only; an unnamed
// one on its data bytes.
class PictureStore {
public:
    struct Entry {
        std::string name;           // may be empty
        std::vector<uint8_t> data;  // copied in when the entry is made
    };

    // name may be null (taken as empty); data may be null when length is 0.
    // The index of the matching entry, or of a new entry holding copies.
    size_t findOrAdd(const char* name, const void* data, size_t length);
    bool find(const char* name, const void* data, size_t length, size_t& index) const;
    // Exactly this name, data not looked at; null answers false.
    bool findByName(const char* name, size_t& index) const;

    size_t count() const { return entries.size(); }
    const std::string& name(size_t index) const { return entries[index].name; }
    std::span<const uint8_t> data(size_t index) const { return entries[index].data; }
    size_t dataLength(size_t index) const { return entries[index].data.size(); }

private:
    std::vector<Entry> entries;
};

}  // namespace vel
