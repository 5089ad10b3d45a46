#include "cli/DocConverter.h"
#include "cli/ErrorCode.h"

namespace vel {

// Not built yet: fails without converting.
bool DocConverter::toRtf() { return setErrorCode(kNotADocument); }

bool convertDocToRtf(const char* input, const char* output, const char* companionDir) {
    DocConverter converter(input, output, companionDir);
    return converter.toRtf();
}

}  // namespace vel
