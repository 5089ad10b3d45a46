#include "doc/DocInputStream.h"

#include "doc/DocPDB.h"

namespace vel {

int DocInputStream::nextBlock(const char** data, int* length) {
    // Empty records are skipped: a block of length 0 ends the input of a reader.
    const unsigned count = database->textRecordCount();
    while (index < count) {
        DocTextRecord* r = database->textRecord(index++);
        if (r->size() > 0) {
            blockCategory = r->category();
            *data = reinterpret_cast<const char*>(r->data());
            *length = static_cast<int>(r->size());
            return *length;
        }
    }
    *length = 0;
    return 0;
}

bool DocInputStream::eof() {
    unsigned count = database->textRecordCount();
    return count == 0 || index >= count;
}

}  // namespace vel
