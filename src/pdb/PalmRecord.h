#pragma once

#include <cstdint>
#include <vector>

#include "streams/InputStream.h"
#include "streams/OutputStream.h"

namespace vel {

// One record of a Palm database: an attribute byte (flags in the high four
// bits, the category 0..15 in the low four), a 24-bit unique id and the bytes.
class PalmRecord {
public:
    PalmRecord(uint8_t attributes, uint32_t uniqueId) : attributeByte(attributes), id(uniqueId) {}
    virtual ~PalmRecord() = default;
    PalmRecord(const PalmRecord&) = delete;
    PalmRecord& operator=(const PalmRecord&) = delete;

    // Appends a byte; answers b.
    [[nodiscard]] virtual int put(int b);
    // The data bytes on out; false when the stream refuses one.
    [[nodiscard]] virtual bool write(OutputStream& out);
    // Whether write writes bytes() as they are, so that a database may hand
    // them to the stream straight from there; false for a record that makes
    // its bytes as it writes them.
    virtual bool writesHeldBytes() const { return true; }
    // Appends n bytes read from in. n = kReadToEnd reads until the end of
    // input and succeeds there; for any other n the end of input fails.
    [[nodiscard]] virtual bool read(InputStream& in, unsigned n);
    virtual unsigned size() const { return static_cast<unsigned>(contents.size()); }
    virtual uint8_t at(unsigned i) const { return contents[i]; }
    virtual std::vector<uint8_t>& bytes() { return contents; }
    virtual uint8_t* data() { return contents.data(); }
    const std::vector<uint8_t>& bytes() const { return contents; }
    // What put does for the records of this class and of the text records,
    // without a virtual call per byte: for the owners that create them.
    void append(uint8_t b) { contents.push_back(b); }
    void append(const uint8_t* data, std::size_t n) { contents.insert(contents.end(), data, data + n); }
    std::size_t length() const { return contents.size(); }

    static constexpr unsigned kReadToEnd = 0xFFFFFFFFu;

    uint8_t category() const { return attributeByte & 0x0F; }
    // b below 16; the high four attribute bits are kept.
    void setCategory(int b) {
        attributeByte = static_cast<uint8_t>((attributeByte & 0xF0) | (b & 0x0F));
    }
    uint8_t attributes() const { return attributeByte; }
    // Only the low 24 bits are stored in a file.
    uint32_t uniqueId() const { return id; }

protected:
    uint8_t attributeByte;
    uint32_t id;
    std::vector<uint8_t> contents;
};

}  // namespace vel
