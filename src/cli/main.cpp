#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "cli/CommandLine.h"

int main(int argc, char** argv) {
#if defined(M_ARENA_MAX)
    // Each thread that allocates would otherwise get its own heap, reserving
    // 64 MiB of address space apiece and keeping what it frees: the workers
    // allocate little (a record at a time), so a few shared heaps serve them.
    mallopt(M_ARENA_MAX, 4);
#endif
    int status = vel::runCommandLine(argc, argv, vel::defaultJobs(), stdout, stderr);
    std::fflush(stdout);
    return status;
}
