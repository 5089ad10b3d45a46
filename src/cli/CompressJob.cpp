#include "cli/DocConverter.h"
#include "cli/ErrorCode.h"

namespace vel {

// Not built yet: fails without touching the file.
bool compressDocFile(const char* /*path*/) { return setErrorCode(kCannotOpen); }

}  // namespace vel
