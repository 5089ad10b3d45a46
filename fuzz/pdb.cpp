// Any bytes read as a Palm database: may fail, must not fault or overrun; what
// was read writes again and reads back with the same records.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pdb/PalmPDB.h"
#include "streams/StringOutputStream.h"
#include "streams/VectorInputStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vel;
    std::vector<uint8_t> input(data, data + size);
    VectorInputStream in(input);
    PalmPDB pdb(nullptr, 0, 0);
    if (!pdb.read(in)) return 0;
    StringOutputStream out;
    if (!pdb.write(out)) return 0;
    std::vector<uint8_t> again(out.text().begin(), out.text().end());
    VectorInputStream in2(again);
    PalmPDB back(nullptr, 0, 0);
    if (!back.read(in2) || back.recordCount() != pdb.recordCount()) std::abort();
    for (unsigned i = 0; i < pdb.recordCount(); ++i) {
        if (back.record(i)->bytes() != pdb.record(i)->bytes()) std::abort();
    }
    return 0;
}
