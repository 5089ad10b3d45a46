#pragma once

#include <string>

#include "rtfread/RTFTokenKeyword.h"
#include "rtfwrite/TokenFactory.h"

namespace vel {

// Spells every RTF keyword and the composed font and colour table texts that
// the RTF writer emits through the generic writer operations. One keyword
// token and one text buffer are reused by every call.
class RTFTokenFactory : public TokenFactory {
public:
    RTFTokenFactory() = default;
    ~RTFTokenFactory() override = default;

    // --- document frame and settings ---
    const char* documentStart() override { return "{\\rtf1"; }
    const char* documentEnd() override { return " }"; }
    Token* defaultLanguageToken(int language) override { return keyword("deflang", language); }
    Token* viewKindToken(int kind) override { return keyword("viewkind", kind); }
    Token* paperWidthToken(int twips) override { return keyword("paperw", twips); }
    Token* paperHeightToken(int twips) override { return keyword("paperh", twips); }
    Token* leftMarginToken(int twips) override { return keyword("margl", twips); }
    Token* rightMarginToken(int twips) override { return keyword("margr", twips); }
    Token* topMarginToken(int twips) override { return keyword("margt", twips); }
    Token* bottomMarginToken(int twips) override { return keyword("margb", twips); }
    Token* gutterToken(int twips) override { return keyword("gutter", twips); }
    Token* pageNumberStartToken(int number) override { return keyword("pgnstart", number); }
    // An off flag gives a token with an empty name, whose text is empty.
    Token* facingPagesToken(bool on) override { return keyword(on ? "facingp" : ""); }
    Token* mirrorMarginsToken(bool on) override { return keyword(on ? "margmirror" : ""); }
    Token* landscapeToken(bool on) override { return keyword(on ? "landscape" : ""); }
    Token* widowControlToken(bool on) override { return keyword(on ? "widowctrl" : ""); }

    // --- font and colour tables ---
    const char* fontTableStart() override;
    const char* fontTableEnd() override { return "}"; }
    // "{\f<n>\<family>\fcharset<c>\fprq<p> <name>;}", n counting entries from 0.
    const char* fontEntry(const char* name, uint8_t charset, uint8_t family,
                          uint8_t pitch) override;
    const char* colorTableStart() override;
    const char* colorTableEnd() override { return "}"; }
    const char* colorEntry(uint8_t red, uint8_t green, uint8_t blue) override;

    // --- character formatting; off flags give the parameter "0" ---
    Token* plainToken() override { return keyword("plain"); }
    Token* boldToken(bool on) override { return flagKeyword("b", on); }
    Token* italicToken(bool on) override { return flagKeyword("i", on); }
    Token* underlineToken(bool on) override { return flagKeyword("ul", on); }
    Token* strikeoutToken(bool on) override { return flagKeyword("strike", on); }
    Token* superscriptToken(bool on) override { return keyword(on ? "super" : "nosupersub"); }
    Token* subscriptToken(bool on) override { return keyword(on ? "sub" : "nosupersub"); }
    Token* noSuperSubToken() override { return keyword("nosupersub"); }
    Token* fontSizeToken(int halfPoints) override { return keyword("fs", halfPoints); }
    Token* fontToken(int fontNumber) override { return keyword("f", fontNumber); }
    Token* textColorToken(int colorNumber) override { return keyword("cf", colorNumber); }
    // Colour 8 of the written table is the inserted white, so highlight
    // numbers from 8 on move up by one.
    Token* highlightToken(int colorNumber) override {
        return keyword("highlight", colorNumber > 7 ? colorNumber + 1 : colorNumber);
    }

    // --- paragraphs ---
    Token* paragraphEndToken() override { return keyword("par"); }
    Token* blankToken() override { return keyword(" "); }
    Token* paragraphResetToken() override { return keyword("pard"); }
    Token* styleToken(int styleNumber) override { return keyword("s", styleNumber); }
    // 0 left (and any unknown value), 1 centred, 2 right, 3 justified.
    Token* alignmentToken(int alignment) override;
    Token* spaceBeforeToken(int twips) override { return keyword("sb", twips); }
    Token* spaceAfterToken(int twips) override { return keyword("sa", twips); }
    Token* leftIndentToken(int twips) override { return keyword("li", twips); }
    Token* rightIndentToken(int twips) override { return keyword("ri", twips); }
    Token* firstLineIndentToken(int twips) override { return keyword("fi", twips); }
    Token* pageBreakBeforeToken(bool) override { return keyword("pagebb"); }
    Token* keepTogetherToken(bool) override { return keyword("keep"); }
    Token* keepWithNextToken(bool) override { return keyword("keepn"); }
    Token* lineSpacingToken(int twips) override { return keyword("sl", twips); }
    Token* lineSpacingMultipleToken(int flag) override { return keyword("slmult", flag); }
    Token* outlineLevelToken(int level) override { return keyword("outlinelevel", level); }
    Token* pageBreakToken() override { return keyword("page"); }

    // --- used directly by the RTF writer when it opens a document ---
    // "mac" for 77, "ansi" for every other value.
    Token* charsetToken(int charset) { return keyword(charset == 77 ? "mac" : "ansi"); }
    Token* codePageToken(int codePage) { return keyword("ansicpg", codePage); }

private:
    Token* keyword(const char* name);
    Token* keyword(const char* name, int parameter);
    Token* flagKeyword(const char* name, bool on);
    // The token text of name with the parameter, less its trailing blank.
    void appendWithoutBlank(const char* name, int parameter);

    RTFTokenKeyword token;  // overwritten by every token operation
    int nextFontNumber = 0;
    std::string text;       // the composed texts; overwritten by each
};

}  // namespace vel
