#pragma once

#include "rtfread/RTFToTextParser.h"

namespace vel {

// The plain text of a table: TAB after every cell, LF after every row;
// paragraph marks inside cells give nothing.
class RTFTableTextExtractor : public RTFToTextParser {
public:
    using RTFToTextParser::RTFToTextParser;

    int handleTableCellEnd(const RTFTokenKeyword& keyword) override;
    int handleTableRowEnd(const RTFTokenKeyword& keyword) override;
};

}  // namespace vel
