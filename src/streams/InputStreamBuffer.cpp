#include "streams/InputStreamBuffer.h"

namespace vel {

InputStreamBuffer::InputStreamBuffer(InputStream& source) : source(&source) { reset(); }

void InputStreamBuffer::reset() {
    block = nullptr;
    blockLength = 0;
    position = 0;
    pushBackCount = 0;
}

int InputStreamBuffer::refill() {
    position = 0;
    blockLength = 0;
    int n = source->nextBlock(&block, &blockLength);
    if (n <= 0) {
        blockLength = 0;
        return 0;
    }
    return n;
}

int InputStreamBuffer::unget(int b) {
    if (position > 0) {
        --position;
        return static_cast<unsigned char>(block[position]);
    }
    if (pushBackCount == kPushBackDepth) return -1;
    pushBack[pushBackCount++] = b;
    return b;
}

int InputStreamBuffer::putBack(int b) {
    if (position > 0) {
        --position;
        // The block belongs to the source stream: this changes its storage.
        const_cast<char*>(block)[position] = static_cast<char>(b);
        return static_cast<unsigned char>(block[position]);
    }
    if (pushBackCount == kPushBackDepth) return -1;
    pushBack[pushBackCount++] = b;
    return b;
}

}  // namespace vel
