/*
 * Text goes to the borrowed stream unchanged; an empty run succeeds without a write, a short write
 * returns false.
 */
#include "rtfread/RTFToTextParser.h"

namespace vel {

RTFToTextParser::RTFToTextParser(InputStreamBuffer& input, OutputStream& output)
    : RTFParser(input, true, true), output(output) {}

bool RTFToTextParser::onText(const char* text, int length) {
    if (length <= 0) return true;
    return output.writeBytes(text, static_cast<unsigned>(length)) == length;
}

}  // namespace vel
