#pragma once

#include "streams/InputStream.h"

namespace vel {

class DocPDB;

// Hands out the text records of a (decompressed) document database, one whole
// record per block, side records included. There is no byte-by-byte access.
class DocInputStream : public InputStream {
public:
    explicit DocInputStream(DocPDB& database) : database(&database) {}
    ~DocInputStream() override = default;

    int get() override { return -1; }
    int unget(int /*b*/) override { return -1; }
    // The next non-empty text record; 0 (data untouched) when none is left.
    // The block points into the record and stays valid while the database is
    // unchanged.
    int nextBlock(const char** data, int* length) override;
    void rewind() override { index = 0; }
    bool eof() override;
    // The category of the record last handed out; 0 before the first.
    int category() const { return blockCategory; }

private:
    DocPDB* database;  // borrowed
    unsigned index = 0;  // text index of the next block
    int blockCategory = 0;
};

}  // namespace vel
