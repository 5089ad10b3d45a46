#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vel {

// The 128-bit message digest used to name pictures that carry no blip id:
// word processors take the same digest of the picture bytes as the blip id,
// so a picture gets the name its writer would have given it.
class Md5 {
public:
    using Digest = std::array<uint8_t, 16>;

    Md5();
    // Feeds bytes; may be called any number of times before digest.
    void update(std::span<const uint8_t> bytes);
    // Pads and finishes; the object must not be fed afterwards.
    Digest digest();

    // The digest of bytes as 32 lowercase hex digits.
    static std::string hexDigest(std::span<const uint8_t> bytes);

private:
    void transform(const uint8_t* block);

    std::array<uint32_t, 4> state;
    std::array<uint8_t, 64> buffer{};
    uint64_t totalBytes = 0;
};

}  // namespace vel
