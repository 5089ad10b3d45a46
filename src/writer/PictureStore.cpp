/*
 * Stores pictures once and hands out their positions as indexes. findOrAdd asks find first and
 * appends a copy only when nothing matches, so repeated pictures share an index.
 */
#include "writer/PictureStore.h"

#include <cstring>

namespace vel {

namespace {

std::string_view nameOf(const char* name) { return name ? std::string_view(name) : std::string_view(); }

}  // namespace

bool PictureStore::find(const char* name, const void* data, size_t length, size_t& index) const {
    std::string_view wanted = nameOf(name);
    for (size_t i = entries.size(); i-- > 0;) {
        const Entry& e = entries[i];
        if (e.name != wanted || e.data.size() != length) continue;
        // A named picture is known by name and length; an unnamed one by its bytes.
        if (!wanted.empty() || length == 0 || std::memcmp(e.data.data(), data, length) == 0) {
            index = i;
            return true;
        }
    }
    return false;
}

size_t PictureStore::findOrAdd(const char* name, const void* data, size_t length) {
    size_t index = 0;
    if (find(name, data, length, index)) return index;
    Entry entry;
    entry.name = nameOf(name);
    if (length > 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        entry.data.assign(bytes, bytes + length);
    }
    entries.push_back(std::move(entry));
    return entries.size() - 1;
}

bool PictureStore::findByName(const char* name, size_t& index) const {
    if (!name) return false;
    std::string_view wanted(name);
    for (size_t i = entries.size(); i-- > 0;) {
        // An empty name, unlike a null one, is searched for and finds the latest unnamed entry.
        if (entries[i].name == wanted) {
            index = i;
            return true;
        }
    }
    return false;
}

}  // namespace vel
