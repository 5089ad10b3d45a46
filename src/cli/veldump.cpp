// veldump: shows what a Velmora document holds, or checks it.
#include <cstdio>
#include <cstring>

#include "cli/DocDump.h"

int main(int argc, char** argv) {
    bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 + (check ? 1 : 0) || (!check && argv[1][0] == '-')) {
        std::printf("%s [--check] <document.pdb>\n", argc > 0 ? argv[0] : "veldump");
        std::printf("\tlists a Velmora document (and its companion .dat) code by code;\n");
        std::printf("\t--check only validates it, one line per problem\n");
        return 2;
    }
    int status = vel::dumpDocument(argv[argc - 1], check, stdout);
    std::fflush(stdout);
    return status;
}
