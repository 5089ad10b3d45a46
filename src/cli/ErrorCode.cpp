/*
 * Holds one job code per process; each store overwrites the last.
 */
#include "cli/ErrorCode.h"

namespace vel {

namespace {
int processErrorCode = 0;
}

bool setErrorCode(int code) {
    processErrorCode = code;
    return code == 0;
}

int errorCode() { return processErrorCode; }

}  // namespace vel
