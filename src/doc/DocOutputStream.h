#pragma once

#include "streams/OutputStream.h"

namespace vel {

class DocPDB;

// Pours a byte stream into the text records of a document database. The
// stream's category is the category of the records being filled; changing it
// starts a new record unless the current one is still empty.
class DocOutputStream : public OutputStream {
public:
    // Creates the database's first text record.
    explicit DocOutputStream(DocPDB& database);
    ~DocOutputStream() override = default;

    // The database's put: -1 when it has no current record.
    [[nodiscard]] int put(int b) override;
    // In pieces up to each record boundary, cut exactly as by put: n, or -1
    // when the database has no current record.
    [[nodiscard]] int writeBytes(const char* buffer, unsigned n) override;
    [[nodiscard]] int flush() override { return 0; }
    // False for b above 15, or when no new record can be made.
    [[nodiscard]] bool setCategory(int b) override;

private:
    DocPDB* database;  // borrowed
};

}  // namespace vel
