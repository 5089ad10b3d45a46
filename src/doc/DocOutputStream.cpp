/*
 * Forwards bytes to the database's current text record, and starts another record when the
 * category changes after text was written.
 */
#include "doc/DocOutputStream.h"

#include "doc/DocPDB.h"

namespace vel {

DocOutputStream::DocOutputStream(DocPDB& database) : OutputStream(0), database(&database) {
    database.newRecord(0, 0);
}

int DocOutputStream::put(int b) { return database->put(b); }

int DocOutputStream::writeBytes(const char* buffer, unsigned n) {
    if (n == 0) return 0;
    if (!database->putBytes(reinterpret_cast<const uint8_t*>(buffer), n)) return -1;
    return static_cast<int>(n);
}

bool DocOutputStream::setCategory(int b) {
    // -1 becomes 255 and is refused below.
    b &= 0xFF;
    if (b > 15) return false;
    if (b == category()) return true;
    PalmRecord* current = database->currentRecord();
    // An empty current record takes the new category itself.
    if (current == nullptr || current->size() > 0) {
        current = database->newRecord(0, 0);
        if (current == nullptr) return false;
    }
    // Set before more bytes arrive: the database's put hands this record's attributes to the one
    // that follows when it is full.
    current->setCategory(b);
    return OutputStream::setCategory(b);
}

}  // namespace vel
