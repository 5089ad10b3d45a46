#pragma once

#include <array>

#include "rtfread/AbstractParser.h"
#include "streams/InputStreamBuffer.h"

namespace vel {

// Event-driven parser base: the input, the text run buffer and the document
// events. A translator overrides the events it cares about. Distances are in
// twips, font sizes in half-points, as in RTF.
class Parser : public AbstractParser {
public:
    // Longest text run handed to onText; the buffer holds one more for the NUL.
    static constexpr int kMaxTextRun = 4095;

    explicit Parser(InputStreamBuffer& input) : input(input) {}

    // --- page and document settings ---
    virtual bool onDefaultLanguage(int /*language*/) { return true; }
    virtual bool onViewKind(int /*kind*/) { return true; }
    virtual bool onPaperWidth(int /*twips*/) { return true; }
    virtual bool onPaperHeight(int /*twips*/) { return true; }
    virtual bool onMarginLeft(int /*twips*/) { return true; }
    virtual bool onMarginRight(int /*twips*/) { return true; }
    virtual bool onMarginTop(int /*twips*/) { return true; }
    virtual bool onMarginBottom(int /*twips*/) { return true; }
    virtual bool onGutter(int /*twips*/) { return true; }
    virtual bool onPageNumberStart(int /*number*/) { return true; }
    virtual bool onFacingPages(bool /*on*/) { return true; }
    virtual bool onMirrorMargins(bool /*on*/) { return true; }
    virtual bool onLandscape(bool /*on*/) { return true; }
    virtual bool onWidowControl(bool /*on*/) { return true; }
    // --- text ---
    // text is NUL-terminated after length characters; valid during the call.
    virtual bool onText(const char* /*text*/, int /*length*/) { return true; }
    // A piece of a run: first on its first piece, remaining = run bytes after this piece.
    virtual bool onTextPart(const char* /*data*/, int /*length*/, bool /*first*/, int /*remaining*/) {
        return true;
    }
    // --- character formatting ---
    virtual void onBold(bool /*on*/) {}
    virtual void onUnderline(bool /*on*/) {}
    virtual void onItalic(bool /*on*/) {}
    virtual void onStrikeout(bool /*on*/) {}
    virtual void onSuperscript(bool /*on*/) {}
    virtual void onSubscript(bool /*on*/) {}
    virtual void onTextColor(int /*colorNumber*/) {}
    virtual void onHighlight(int /*colorNumber*/) {}
    virtual void onFontSize(int /*halfPoints*/) {}
    virtual void onFont(int /*fontNumber*/) {}
    // --- paragraphs ---
    virtual bool onParagraphBreak() { return true; }
    virtual bool onParagraphEnd() { return true; }
    virtual void onStyle(int /*styleNumber*/) {}
    // 0 left, 1 centre, 2 right, 3 justified.
    virtual void onAlignment(int /*alignment*/) {}
    virtual void onLeftIndent(int /*twips*/) {}
    virtual void onRightIndent(int /*twips*/) {}
    virtual void onFirstLineIndent(int /*twips*/) {}
    virtual void onPageBreakBefore(bool /*on*/) {}
    virtual void onKeepTogether(bool /*on*/) {}
    virtual void onKeepWithNext(bool /*on*/) {}
    virtual void onLineSpacing(int /*twips*/) {}
    virtual void onLineSpacingMultiple(int /*flag*/) {}
    // --- objects (NUL-terminated texts, valid during the call) ---
    virtual bool onTable(const char* /*tableRtf*/, const char* /*tableText*/) { return true; }
    // Refused unless a subclass stores pictures.
    virtual bool onPicture(const char* /*name*/, const char* /*data*/, int /*length*/) { return false; }
    virtual bool onBookmark(const char* /*name*/) { return true; }
    virtual bool onFootnote(const char* /*noteRtf*/, const char* /*noteText*/, bool /*endnote*/) {
        return true;
    }
    virtual bool onAnnotation(const char* /*author*/, const char* /*annotationRtf*/,
                              const char* /*annotationText*/) {
        return true;
    }
    virtual void onColorTableEntry(int /*red*/, int /*green*/, int /*blue*/) {}
    // --- blocks of the binary format (payload copies, freed after the call) ---
    virtual void onFontTable(const char* /*data*/, int /*length*/, int /*code*/) {}
    virtual void onColorTable(const unsigned char* /*data*/, int /*length*/) {}
    virtual void onSideBlock(int /*subtype*/, const char* /*data*/, int /*length*/) {}

    // Adds one character to the run; NUL is dropped. The run is delivered as
    // it reaches kMaxTextRun characters: then the answer is onText's.
    bool appendChar(int ch) {
        if (ch == 0) return true;
        textBuffer[textLength++] = static_cast<char>(ch);
        if (textLength == kMaxTextRun) return flushText();
        return true;
    }
    // Delivers the run (if any) through onText and empties it.
    bool flushText();

protected:
    InputStreamBuffer& input;  // borrowed
    std::array<char, kMaxTextRun + 1> textBuffer{};
    int textLength = 0;
};

}  // namespace vel
