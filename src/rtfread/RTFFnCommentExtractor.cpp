#include "rtfread/RTFFnCommentExtractor.h"

#include <cstring>

namespace vel {

int RTFFnCommentExtractor::handleParagraphEnd(const RTFTokenKeyword& /*keyword*/) {
    (void)output.put('\n');
    return kRtfOk;
}

// The note's own text is wanted: the group is read, not skipped.
int RTFFnCommentExtractor::handleFootnote(const RTFTokenKeyword& /*keyword*/) { return kRtfOk; }

// Reads the word after "\*": an annotation's text is kept, the other words
// go to handleStarredWord.
int RTFFnCommentExtractor::handleIgnorableDestination(const RTFTokenKeyword& /*keyword*/) {
    int ch = input.get();
    if (ch == '\\') {
        RTFTokenKeyword word;
        if (!readKeyword(word)) return kRtfSyntax;
        if (word.is("annotation")) return kRtfOk;
        return handleStarredWord(word);
    }
    input.unget(ch);
    skipping = 1;
    return kRtfOk;
}

}  // namespace vel
