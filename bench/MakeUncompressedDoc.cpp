// make_uncompressed_doc TEXT_FILE OUTPUT_PDB [TITLE]
// Pours a text file into a new document database and writes it uncompressed
// (type "TEXt", creator "REAd"), for timing compress-in-place on large files.
#include <cstdio>

#include "doc/DocOutputStream.h"
#include "doc/DocPDB.h"
#include "streams/FileInputStream.h"
#include "streams/FileOutputStream.h"

int main(int argc, char** argv) {
    using namespace vel;
    if (argc < 3) {
        std::printf("%s TEXT_FILE OUTPUT_PDB [TITLE]\n", argv[0]);
        return 2;
    }
    FileInputStream in;
    if (!in.open(argv[1])) return 2;
    DocPDB pdb(argc > 3 ? argv[3] : "Benchmark text");
    {
        DocOutputStream out(pdb);
        const char* block = nullptr;
        int length = 0;
        while (in.nextBlock(&block, &length) > 0) {
            if (out.writeBytes(block, static_cast<unsigned>(length)) != length) return 4;
        }
    }
    if (!pdb.rebuildHeader()) return 4;
    FileOutputStream file;
    if (!file.open(argv[2])) return 2;
    if (!pdb.write(file) || !file.finish()) return 4;
    return 0;
}
