// The library's calls on arbitrary bytes, each result checked for what the
// header promises: an error has a message, a failure has no output, and an
// RTF-to-document result converts back. None may crash, hang or overrun.
//
// Byte 0 selects the call and its options; for documentToRtf byte 1 says
// where the rest splits into the document and the companion (per 256).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "velmora/velmora.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

void checkResult(const vel::Result& result, bool outputEmpty) {
    check(result.ok() == result.message.empty());
    if (!result.ok()) check(outputEmpty);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Pictures and notes are kept whole in memory: bound the input.
    if (size < 2 || size > (1u << 20)) return 0;
    const unsigned mode = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (mode % 3) {
        case 0: {
            vel::DocumentOptions options;
            options.title = "Fuzz";
            options.compress = (mode & 0x04) != 0;
            options.keepStyleSheet = (mode & 0x08) != 0;
            options.keepPictures = (mode & 0x10) != 0;
            options.keepSideRecords = (mode & 0x20) != 0;
            const vel::DocumentResult made = vel::rtfToDocument(rest, options);
            checkResult(made, made.document.empty() && made.companion.empty());
            if (made.ok()) {
                const vel::RtfResult back = vel::documentToRtf(made.document, made.companion);
                checkResult(back, back.rtf.empty());
                const vel::CompressResult packed = vel::compressDocument(made.document);
                check(packed.ok());
            }
            break;
        }
        case 1: {
            rest.remove_prefix(1);
            const std::size_t split = rest.size() * data[1] / 256;
            const vel::RtfResult back = vel::documentToRtf(rest.substr(0, split), rest.substr(split));
            checkResult(back, back.rtf.empty());
            break;
        }
        default: {
            const vel::CompressResult packed = vel::compressDocument(rest);
            checkResult(packed, packed.document.empty());
            break;
        }
    }
    return 0;
}
