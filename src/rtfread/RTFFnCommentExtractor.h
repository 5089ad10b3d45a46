#pragma once

#include "rtfread/RTFToTextParser.h"

namespace vel {

// The plain text of a footnote or annotation: LF for every paragraph mark;
// footnote and annotation groups are read, other starred destinations
// skipped (RTFParser::handleStarredWord).
class RTFFnCommentExtractor : public RTFToTextParser {
public:
    using RTFToTextParser::RTFToTextParser;

    int handleParagraphEnd(const RTFTokenKeyword& keyword) override;
    int handleFootnote(const RTFTokenKeyword& keyword) override;
    int handleIgnorableDestination(const RTFTokenKeyword& keyword) override;
};

}  // namespace vel
