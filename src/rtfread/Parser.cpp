/*
 * Delivers the pending run through onText, with textLength already zero; empty runs succeed
 * silently.
 */
#include "rtfread/Parser.h"

namespace vel {

bool Parser::flushText() {
    if (textLength == 0) return true;
    textBuffer[textLength] = '\0';
    int length = textLength;
    textLength = 0;
    return onText(textBuffer.data(), length);
}

}  // namespace vel
