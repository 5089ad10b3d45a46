// The round trip as a property: whatever document the document-to-RTF
// conversion accepts, the RTF it writes converts back to a document without
// an error. Bytes that are no document, or that the conversion refuses, are
// no finding; a refusal of our own RTF aborts with the reason and the RTF.
//
// Bytes 0-1: the companion's size, big-endian (at most the rest); the rest is
// the document followed by the companion. A plain document whose text starts
// as RTF is passed through as it is, not written by us: it is left out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "doc/DocInputStream.h"
#include "doc/DocOutputStream.h"
#include "doc/DocPDB.h"
#include "doc/DocHeaderRecord.h"
#include "doc/DocTextRecord.h"
#include "doc2rtf/DocPDBToRtf.h"
#include "rtf2doc/RTFToDocParser.h"
#include "streams/InputStreamBuffer.h"
#include "streams/StringInputStream.h"
#include "streams/StringOutputStream.h"
#include "streams/VectorInputStream.h"
#include "writer/VelBinWriter.h"

namespace {

[[noreturn]] void refused(const char* what, int code, const std::string& rtf) {
    std::fprintf(stderr, "round trip: %s (parse error %d); the RTF written (%zu bytes):\n", what, code, rtf.size());
    // Written as bytes: the RTF may hold a zero byte, which is itself a finding.
    std::fwrite(rtf.data(), 1, std::min<std::size_t>(rtf.size(), 4000), stderr);
    std::fputc('\n', stderr);
    std::abort();
}

// RTF to a document as the command line does it, in memory.
void toDocument(const std::string& rtf) {
    using namespace vel;
    if (!startsAsRtf(rtf)) refused("the RTF does not start as RTF", 0, rtf);
    DocPDB main("Round trip");
    main.header()->setVersion(5);
    DocOutputStream mainStream(main);
    DocPDB companion("Round trip");
    companion.header()->setVersion(5);
    DocOutputStream companionStream(companion);
    VelBinWriter writer(mainStream, companionStream, false, false);
    StringInputStream source(rtf);
    InputStreamBuffer buffer(source);
    RTFToDocParser parser(buffer, writer);
    if (!parser.parse()) refused("the RTF is refused", parser.parseError(), rtf);
    if (writer.tooLarge()) refused("the RTF is too large for a document", 0, rtf);
    if (!main.compress()) refused("the document does not compress", 0, rtf);
    StringOutputStream mainFile;
    if (!main.write(mainFile)) refused("the document cannot be written", 0, rtf);
    if (companion.sideDataSize() != 0) {
        if (!companion.compress()) refused("the companion does not compress", 0, rtf);
        StringOutputStream companionFile;
        if (!companion.write(companionFile)) refused("the companion cannot be written", 0, rtf);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vel;
    // The RTF of a document is several times its size: bound the input.
    if (size < 2 || size > (1u << 18)) return 0;
    const uint8_t* rest = data + 2;
    size_t restSize = size - 2;
    size_t split = std::min<size_t>(restSize, static_cast<size_t>(data[0] << 8 | data[1]));
    std::vector<uint8_t> mainBytes(rest, rest + restSize - split);
    std::vector<uint8_t> sideBytes(rest + restSize - split, rest + restSize);

    VectorInputStream mainFile(mainBytes), sideFile(sideBytes);
    DocPDB document("");
    if (!document.read(mainFile) || !document.decompress()) return 0;
    if (!document.isRich() && document.textRecordCount() > 0) {
        const std::vector<uint8_t>& first = document.textRecord(0)->bytes();
        if (startsAsRtf(std::string_view(reinterpret_cast<const char*>(first.data()), first.size()))) return 0;
    }
    DocPDB companion("");
    DocInputStream companionStream(companion);
    bool usable = !sideBytes.empty() && companion.read(sideFile) && companion.decompress();
    StringOutputStream rtf;
    if (!toRtfStream(document, rtf, usable ? &companionStream : nullptr, 0, 1252)) return 0;
    toDocument(rtf.text());
    return 0;
}
