#include "rtfread/RTFTableTextExtractor.h"

#include <cstring>
#include <string>

namespace vel {

bool RTFTableTextExtractor::onText(const char* text, int length) {
    if (length <= 0) return true;
    if (spaceWaiting && output.put(' ') == -1) return false;
    spaceWaiting = false;
    cellHasText = true;
    return RTFToTextParser::onText(text, length);
}

// Marks at the start or end of a cell give nothing: only text they separate
// gets its space, once however many marks there are.
bool RTFTableTextExtractor::onParagraphBreak() {
    spaceWaiting = cellHasText;
    return true;
}

int RTFTableTextExtractor::handleTableCellEnd(const RTFTokenKeyword& /*keyword*/) {
    cellHasText = spaceWaiting = false;
    (void)output.put('\t');
    return kRtfOk;
}

int RTFTableTextExtractor::handleTableRowEnd(const RTFTokenKeyword& /*keyword*/) {
    cellHasText = spaceWaiting = false;
    (void)output.put('\n');
    return kRtfOk;
}

int RTFTableTextExtractor::handleUnknownKeyword(const RTFTokenKeyword& keyword) {
    if (keyword.is("nestcell")) return handleTableCellEnd(keyword);
    if (keyword.is("nestrow")) return handleTableRowEnd(keyword);
    if (keyword.is("nonesttables")) skipping = 1;
    return kRtfOk;
}

// The nested row's properties group holds its "\nestrow": it is read. Any
// other starred group is given back its word and handled as the parser does.
int RTFTableTextExtractor::handleIgnorableDestination(const RTFTokenKeyword& keyword) {
    int ch = input.get();
    if (ch == -1) return kRtfEndOfInput;
    if (ch != '\\') {
        input.unget(ch);
        return RTFToTextParser::handleIgnorableDestination(keyword);
    }
    RTFTokenKeyword word;
    if (!readKeyword(word)) return kRtfSyntax;
    if (word.is("nesttableprops")) return kRtfOk;
    input.giveBack(word.text());
    return RTFToTextParser::handleIgnorableDestination(keyword);
}

}  // namespace vel
