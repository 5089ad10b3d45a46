#include "pdb/PalmRecord.h"

#include <algorithm>
#include <climits>

namespace vel {

int PalmRecord::put(int b) {
    contents.push_back(static_cast<uint8_t>(b));
    return b;
}

bool PalmRecord::write(OutputStream& out) {
    // One block write: a stream that can write blocks (a file) does it in one call.
    std::size_t done = 0;
    while (done < contents.size()) {
        unsigned n = static_cast<unsigned>(std::min<std::size_t>(contents.size() - done, INT_MAX));
        int written = out.writeBytes(reinterpret_cast<const char*>(contents.data() + done), n);
        if (written < 0 || static_cast<unsigned>(written) != n) return false;
        done += n;
    }
    return true;
}

bool PalmRecord::read(InputStream& in, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        int b = in.get();
        if (b < 0) return n == kReadToEnd;
        contents.push_back(static_cast<uint8_t>(b));
    }
    return true;
}

}  // namespace vel
