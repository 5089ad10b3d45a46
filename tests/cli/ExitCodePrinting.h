#pragma once

#include <ostream>

#include "cli/ExitCode.h"

namespace vel {

// Test failures show the exit status, not the enum's bytes.
inline void PrintTo(ExitCode code, std::ostream* os) { *os << "exit code " << exitStatus(code); }

}  // namespace vel
