// A program outside the project using the installed library.
#include <cstdio>

#include "cli/DocConverter.h"
#include "streams/StringOutputStream.h"

int main() {
    vel::StringOutputStream out;
    if (out.writeString(vel::companionPath("docs/out.pdb", nullptr).c_str()) < 0) return 1;
    std::printf("%s\n", out.text().c_str());
    return out.text() == "docs/out.dat" ? 0 : 1;
}
