#include "rtf2doc/PendingInputStream.h"

namespace vel {

int PendingInputStream::nextBlock(const char** data, int* length) {
    if (holding) {
        *length = 0;
        return 0;
    }
    if (!queued.empty()) {
        // The buffer has left the previous served block: it may be replaced.
        served.swap(queued);
        queued.clear();
        *data = served.data();
        *length = static_cast<int>(served.size());
        return *length;
    }
    return source.nextBlock(data, length);
}

void PendingInputStream::rewind() {
    queued.clear();
    served.clear();
    source.rewind();
}

void PendingInputStream::prepend(InputStreamBuffer& buffer, std::string_view bytes) {
    std::string next(bytes);
    // While holding, the buffer sees the end of its current block as the end
    // of input, so draining it takes exactly what it still holds.
    holding = true;
    for (int ch = buffer.get(); ch != -1; ch = buffer.get()) next.push_back(static_cast<char>(ch));
    holding = false;
    next += queued;
    queued.swap(next);
}

bool giveBack(InputStreamBuffer& buffer, PendingInputStream* pending, std::string_view bytes) {
    for (std::size_t i = bytes.size(); i > 0; --i) {
        if (buffer.putBack(static_cast<unsigned char>(bytes[i - 1])) == -1) {
            if (pending == nullptr) return false;
            pending->prepend(buffer, bytes.substr(0, i));
            return true;
        }
    }
    return true;
}

}  // namespace vel
