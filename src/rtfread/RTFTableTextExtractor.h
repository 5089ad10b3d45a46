#pragma once

#include "rtfread/RTFToTextParser.h"

namespace vel {

// The plain text of a table: TAB after every cell, LF after every row, the
// same for the cells and rows of nested tables ("\nestcell", "\nestrow",
// read inside their "{\*\nesttableprops ...}" group). A paragraph mark
// between text of one cell gives one space; the "{\nonesttables ...}" group,
// written for readers without nested tables, is left out.
class RTFTableTextExtractor : public RTFToTextParser {
public:
    using RTFToTextParser::RTFToTextParser;

    bool onText(const char* text, int length) override;
    bool onParagraphBreak() override;

    int handleTableCellEnd(const RTFTokenKeyword& keyword) override;
    int handleTableRowEnd(const RTFTokenKeyword& keyword) override;
    int handleUnknownKeyword(const RTFTokenKeyword& keyword) override;
    int handleIgnorableDestination(const RTFTokenKeyword& keyword) override;

private:
    bool cellHasText = false;  // text since the last cell or row end
    bool spaceWaiting = false;  // a paragraph mark after that text, not yet written
};

}  // namespace vel
