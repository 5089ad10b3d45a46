// Any bytes read as a document database and decompressed, the way the
// document-to-RTF and compress-in-place jobs do: may fail, must not fault.
#include <cstdint>
#include <vector>

#include "doc/DocInputStream.h"
#include "doc/DocPDB.h"
#include "streams/InputStreamBuffer.h"
#include "streams/StringOutputStream.h"
#include "streams/VectorInputStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vel;
    std::vector<uint8_t> input(data, data + size);
    VectorInputStream in(input);
    DocPDB pdb("");
    if (!pdb.read(in)) return 0;
    (void)pdb.isRich();
    (void)pdb.isRtfText();
    (void)pdb.bookmarkAt(0);
    if (!pdb.decompress()) return 0;
    DocInputStream text(pdb);
    InputStreamBuffer buffer(text);
    while (buffer.get() != -1) {
    }
    if (pdb.compress()) {
        StringOutputStream out;
        (void)pdb.write(out);
    }
    return 0;
}
