/*
 * Keeps the current block, the given-back bytes and the given-back ends in step, so that waiting
 * bytes are read first, then waiting ends, then the source's next block.
 */
#include "streams/InputStreamBuffer.h"

namespace vel {

InputStreamBuffer::InputStreamBuffer(InputStream& source) : source(&source) { reset(); }

void InputStreamBuffer::reset() {
    block = nullptr;
    blockLength = 0;
    position = 0;
    stepBackStart = 0;
    givenBack.clear();
    endsGivenBack = 0;
}

int InputStreamBuffer::refill() {
    position = 0;
    stepBackStart = 0;
    blockLength = 0;
    int n = source->nextBlock(&block, &blockLength);
    if (n <= 0) {
        blockLength = 0;
        return 0;
    }
    return n;
}

bool InputStreamBuffer::advance() {
    if (endsGivenBack > 0) {
        --endsGivenBack;
        return false;
    }
    return refill() > 0;
}

int InputStreamBuffer::giveBackByte(int b) {
    if (b < 0) {
        if (!givenBack.empty() || position != blockLength) return -1;
        ++endsGivenBack;
    } else {
        givenBack.push_back(static_cast<char>(b));
    }
    // Marks where stepping back stops: after a byte is given back at position 5 and read again,
    // unget returns it to the store instead of moving to block[4].
    stepBackStart = position;
    return b < 0 ? -1 : b & 0xFF;
}

void InputStreamBuffer::giveBack(std::string_view bytes) {
    if (bytes.empty()) return;
    givenBack.append(bytes.rbegin(), bytes.rend());
    stepBackStart = position;
}

}  // namespace vel
