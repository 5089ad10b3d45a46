#include "rtfread/RTFTableTextExtractor.h"

namespace vel {

int RTFTableTextExtractor::handleTableCellEnd(const RTFTokenKeyword& /*keyword*/) {
    (void)output.put('\t');
    return kRtfOk;
}

int RTFTableTextExtractor::handleTableRowEnd(const RTFTokenKeyword& /*keyword*/) {
    (void)output.put('\n');
    return kRtfOk;
}

}  // namespace vel
