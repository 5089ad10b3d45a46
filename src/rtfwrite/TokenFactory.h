#pragma once

#include <cstdint>

namespace vel {

class Token;

// Spells the keywords of a keyword-based text format for TokenWriter.
// Every operation answers either a NUL-terminated text or a token whose text
// the caller fetches at once with toString(). A factory may reuse one token
// and one text buffer for every call, so neither pointer is valid beyond the
// next call.
class TokenFactory {
public:
    TokenFactory() = default;
    virtual ~TokenFactory() = default;
    TokenFactory(const TokenFactory&) = delete;
    TokenFactory& operator=(const TokenFactory&) = delete;

    // --- document frame and settings ---
    virtual const char* documentStart() = 0;
    virtual const char* documentEnd() = 0;
    virtual Token* defaultLanguageToken(int language) = 0;
    virtual Token* viewKindToken(int kind) = 0;
    virtual Token* paperWidthToken(int twips) = 0;
    virtual Token* paperHeightToken(int twips) = 0;
    virtual Token* leftMarginToken(int twips) = 0;
    virtual Token* rightMarginToken(int twips) = 0;
    virtual Token* topMarginToken(int twips) = 0;
    virtual Token* bottomMarginToken(int twips) = 0;
    virtual Token* gutterToken(int twips) = 0;
    virtual Token* pageNumberStartToken(int number) = 0;
    virtual Token* facingPagesToken(bool on) = 0;
    virtual Token* mirrorMarginsToken(bool on) = 0;
    virtual Token* landscapeToken(bool on) = 0;
    virtual Token* widowControlToken(bool on) = 0;

    // --- font and colour tables ---
    virtual const char* fontTableStart() = 0;
    virtual const char* fontTableEnd() = 0;
    virtual const char* fontEntry(const char* name, uint8_t charset, uint8_t family,
                                  uint8_t pitch) = 0;
    virtual const char* colorTableStart() = 0;
    virtual const char* colorTableEnd() = 0;
    virtual const char* colorEntry(uint8_t red, uint8_t green, uint8_t blue) = 0;

    // --- character formatting ---
    virtual Token* plainToken() = 0;
    virtual Token* boldToken(bool on) = 0;
    virtual Token* italicToken(bool on) = 0;
    virtual Token* underlineToken(bool on) = 0;
    virtual Token* strikeoutToken(bool on) = 0;
    virtual Token* superscriptToken(bool on) = 0;
    virtual Token* subscriptToken(bool on) = 0;
    virtual Token* noSuperSubToken() = 0;
    virtual Token* fontSizeToken(int halfPoints) = 0;
    virtual Token* fontToken(int fontNumber) = 0;
    virtual Token* textColorToken(int colorNumber) = 0;
    virtual Token* highlightToken(int colorNumber) = 0;

    // --- paragraphs ---
    virtual Token* paragraphEndToken() = 0;
    virtual Token* blankToken() = 0;  // no writer uses it
    virtual Token* paragraphResetToken() = 0;
    virtual Token* styleToken(int styleNumber) = 0;
    virtual Token* alignmentToken(int alignment) = 0;
    virtual Token* spaceBeforeToken(int twips) = 0;
    virtual Token* spaceAfterToken(int twips) = 0;
    virtual Token* leftIndentToken(int twips) = 0;
    virtual Token* rightIndentToken(int twips) = 0;
    virtual Token* firstLineIndentToken(int twips) = 0;
    virtual Token* pageBreakBeforeToken(bool on) = 0;
    virtual Token* keepTogetherToken(bool on) = 0;
    virtual Token* keepWithNextToken(bool on) = 0;
    virtual Token* lineSpacingToken(int twips) = 0;
    virtual Token* lineSpacingMultipleToken(int flag) = 0;
    virtual Token* outlineLevelToken(int level) = 0;
    virtual Token* pageBreakToken() = 0;
};

}  // namespace vel
