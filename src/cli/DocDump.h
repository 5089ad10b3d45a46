#pragma once

#include <cstdio>

namespace vel {

// What veldump does: lists a document database (and its companion ".dat"
// when present) down to the codes of its rich text, or, with checkOnly, only
// validates it and prints one line per problem. Answers the exit status:
// 0 fine, 1 problems found, 2 the file cannot be opened, 3 not a readable
// document database.
int dumpDocument(const char* path, bool checkOnly, std::FILE* out);

}  // namespace vel
