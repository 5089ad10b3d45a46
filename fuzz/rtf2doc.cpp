// The whole RTF-to-document conversion in memory: RTF bytes in, the document
// and companion databases written to strings. Any input may be refused; none
// may crash, hang or overrun.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "doc/DocHeaderRecord.h"
#include "doc/DocOutputStream.h"
#include "doc/DocPDB.h"
#include "rtf2doc/RTFToDocParser.h"
#include "streams/InputStreamBuffer.h"
#include "streams/StringOutputStream.h"
#include "writer/VelBinWriter.h"

namespace {

// Hands the input out in small blocks, so that text given back after a table
// often reaches across a block start.
class BlockStream : public vel::InputStream {
public:
    static constexpr std::size_t kBlockSize = 512;

    explicit BlockStream(std::string_view bytes) : bytes(bytes) {}
    int get() override { return -1; }
    int unget(int) override { return -1; }
    int nextBlock(const char** data, int* length) override {
        std::size_t n = std::min(kBlockSize, bytes.size() - position);
        *data = bytes.data() + position;
        *length = static_cast<int>(n);
        position += n;
        return *length;
    }
    void rewind() override { position = 0; }

private:
    std::string_view bytes;  // borrowed
    std::size_t position = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vel;
    // Pictures and notes are kept whole in memory: bound the input.
    if (size > (1u << 20)) return 0;
    DocPDB main("Fuzz");
    main.header()->setVersion(5);
    DocOutputStream mainStream(main);
    DocPDB companion("Fuzz");
    companion.header()->setVersion(5);
    DocOutputStream companionStream(companion);
    VelBinWriter writer(mainStream, companionStream, size % 2 == 0, size % 3 == 0);

    BlockStream source(std::string_view(reinterpret_cast<const char*>(data), size));
    InputStreamBuffer buffer(source);
    RTFToDocParser parser(buffer, writer);
    if (!parser.parse()) return 0;

    if (!main.compress()) return 0;
    main.setType(kVelmoraType);
    main.setCreator(kVelmoraCreator);
    StringOutputStream mainFile;
    (void)main.write(mainFile);
    if (companion.sideDataSize() != 0 && companion.compress()) {
        companion.setType(kVelmoraType);
        companion.setCreator(kVelmoraCreator);
        StringOutputStream companionFile;
        (void)companion.write(companionFile);
    }
    return 0;
}
