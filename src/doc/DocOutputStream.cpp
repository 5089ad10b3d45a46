#include "doc/DocOutputStream.h"

#include "doc/DocPDB.h"

namespace vel {

DocOutputStream::DocOutputStream(DocPDB& database) : OutputStream(0), database(&database) {
    database.newRecord(0, 0);
}

int DocOutputStream::put(int b) { return database->put(b); }

bool DocOutputStream::setCategory(int b) {
    b &= 0xFF;
    if (b > 15) return false;
    if (b == category()) return true;
    PalmRecord* current = database->currentRecord();
    // An empty current record takes the new category itself.
    if (current == nullptr || current->size() > 0) {
        current = database->newRecord(0, 0);
        if (current == nullptr) return false;
    }
    current->setCategory(b);
    return OutputStream::setCategory(b);
}

}  // namespace vel
