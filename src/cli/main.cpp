/*
 * Sets up the process, runs the command line and returns its status.
 */
#include <cstdio>

#include "cli/CommandLine.h"

int main(int argc, char** argv) {
    vel::configureAllocator();
    vel::leaveToProcessEnd();
    int status = vel::runCommandLine(argc, argv, vel::defaultJobs(), stdout, stderr);
    std::fflush(stdout);
    return status;
}
