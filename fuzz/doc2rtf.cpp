// Converts arbitrary bytes to RTF as a document does: either as rich text
// straight into the translator (cut into chunks where the input says), or as
// a document file with a companion file. Any input may fail; none may crash,
// hang or read out of bounds.
//
// Byte 0: bit 0 clear = rich text mode, set = file mode. Byte 1: where the
// rest splits into the main part and the companion part (per 256).
// Rich text mode: byte 2 is the chunk size (1..256) of the main part.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "doc/DocInputStream.h"
#include "doc/DocPDB.h"
#include "doc2rtf/DocPDBToRtf.h"
#include "doc2rtf/VelBinToRTFParser.h"
#include "streams/InputStream.h"
#include "streams/InputStreamBuffer.h"
#include "streams/StringOutputStream.h"
#include "streams/VectorInputStream.h"

namespace {

class Chunks : public vel::InputStream {
public:
    Chunks(const uint8_t* data, size_t size, size_t chunk) : data(data), size(size), chunk(chunk) {}
    int get() override { return -1; }
    int unget(int) override { return -1; }
    int nextBlock(const char** block, int* length) override {
        if (at >= size) return 0;
        size_t n = std::min(chunk, size - at);
        *block = reinterpret_cast<const char*>(data + at);
        *length = static_cast<int>(n);
        at += n;
        return *length;
    }
    void rewind() override { at = 0; }

private:
    const uint8_t* data;
    size_t size;
    size_t chunk;
    size_t at = 0;
};

void richText(const uint8_t* main, size_t mainSize, size_t chunk, const uint8_t* side, size_t sideSize) {
    Chunks companionStream(side, sideSize, 4096);
    vel::InputStreamBuffer companionBuffer(companionStream);
    vel::StringOutputStream discarded;
    vel::VelBinToRTFParser companion(companionBuffer, discarded, nullptr);

    Chunks stream(main, mainSize, chunk);
    vel::InputStreamBuffer buffer(stream);
    vel::StringOutputStream out;
    vel::VelBinToRTFParser parser(buffer, out, sideSize > 0 ? &companion : nullptr);
    (void)parser.parse();
}

void files(const uint8_t* main, size_t mainSize, const uint8_t* side, size_t sideSize) {
    std::vector<uint8_t> mainBytes(main, main + mainSize), sideBytes(side, side + sideSize);
    vel::VectorInputStream mainFile(mainBytes), sideFile(sideBytes);
    vel::DocPDB document("");
    if (!document.read(mainFile)) return;
    vel::DocPDB companion("");
    vel::DocInputStream companionStream(companion);
    bool usable = companion.read(sideFile) && companion.decompress();
    vel::StringOutputStream out;
    (void)vel::toRtfStream(document, out, usable ? &companionStream : nullptr, 0, 1252);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    bool fileMode = (data[0] & 1) != 0;
    const uint8_t* rest = data + 3;
    size_t restSize = size - 3;
    size_t split = restSize * data[1] / 256;
    if (fileMode) {
        files(rest, restSize - split, rest + restSize - split, split);
    } else {
        richText(rest, restSize - split, static_cast<size_t>(data[2]) + 1, rest + restSize - split, split);
    }
    return 0;
}
