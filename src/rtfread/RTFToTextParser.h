#pragma once

#include "rtfread/RTFParser.h"
#include "streams/OutputStream.h"

namespace vel {

// Collects the plain text of an RTF fragment into an output stream;
// formatting is dropped, destinations are skipped.
class RTFToTextParser : public RTFParser {
public:
    RTFToTextParser(InputStreamBuffer& input, OutputStream& output);

    bool onText(const char* text, int length) override;

protected:
    OutputStream& output;  // borrowed
};

}  // namespace vel
