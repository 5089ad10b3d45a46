#pragma once

#include <cstdint>

#include "rtfwrite/TokenFactory.h"
#include "writer/AbstractWriter.h"

namespace vel {

class Token;

// A writer for a keyword-based text format: every writer operation that has a
// keyword asks the factory for its text and writes it to the stream at once.
// It knows in which order the binary format records turn into keywords, but
// not how a keyword is spelled.
class TokenWriter : public AbstractWriter {
public:
    // factory is borrowed and may not be constructed yet: it is only stored here.
    TokenWriter(OutputStream& out, TokenFactory& factory, int charSet, uint16_t codePage);
    ~TokenWriter() override = default;

    // --- document frame and settings ---
    bool writeDocumentHeader(uint32_t, uint32_t, uint32_t, uint32_t) override;
    [[nodiscard]] bool endDocument() override;
    bool setDefaultLanguage(int language) override;
    bool setPaperWidth(int twips) override;
    bool setPaperHeight(int twips) override;
    bool setLeftMargin(int twips) override;
    bool setRightMargin(int twips) override;
    bool setTopMargin(int twips) override;
    bool setBottomMargin(int twips) override;
    bool setGutter(int twips) override;
    bool setPageNumberStart(int number) override;
    bool setFacingPages(bool on) override;
    bool setMirrorMargins(bool on) override;
    bool setLandscape(bool on) override;
    bool setWidowControl(bool on) override;
    bool setViewKind(int kind) override;

    // --- font table, style sheet, information, colour table ---
    bool beginFontTable() override;
    bool endFontTable() override;
    bool writeFontTableBlock(const void*, uint16_t) override { return true; }
    bool setStyleSheet(const char*) override { return true; }
    bool setDocumentInfo(const char*) override { return true; }
    bool beginColorTable() override;
    bool endColorTable() override;
    bool addColor(uint8_t red, uint8_t green, uint8_t blue) override;
    // table is the 128-byte colour table block: 16 text colours, then 16
    // highlight colours, each a palette byte then red, green, blue. Writes 31
    // entries: highlights 1-7, white, highlights 8-15, text colours 1-15.
    bool writeColorTableBlock(const unsigned char* table, uint16_t length) override;

    // --- character formatting ---
    bool resetCharFormat() override;
    bool setBold(bool on) override;
    bool setItalic(bool on) override;
    bool setUnderline(bool on) override;
    bool setStrikeout(bool on) override;
    bool setSuperscript(bool on) override;
    bool setSubscript(bool on) override;
    bool setTextColor(int colorNumber) override;
    bool setHighlightColor(int colorNumber) override;
    bool setFontAndSize(int, int) override { return true; }
    bool setFontSize(int halfPoints) override;
    bool setFont(int fontNumber) override;

    // --- paragraphs ---
    bool endParagraph() override;
    bool writeLineEnd(bool) override { return true; }
    bool resetParagraphFormat() override;
    bool setStyle(int styleNumber) override;
    bool setAlignment(int alignment) override;
    bool setSpaceBefore(int twips) override;
    bool setSpaceAfter(int twips) override;
    bool setLeftIndent(int twips) override;
    bool setRightIndent(int twips) override;
    bool setFirstLineIndent(int twips) override;
    // These three write their keyword whatever the flag.
    bool setPageBreakBefore(bool on) override;
    bool setKeepTogether(bool on) override;
    bool setKeepWithNext(bool on) override;
    bool setLineSpacing(int twips) override;
    bool setLineSpacingMultiple(bool on) override;
    bool setOutlineLevel(int level) override;
    bool pageBreak() override;

    // --- objects in the text ---
    bool insertBookmark(const char*) override { return true; }

    // --- encoded records of the binary format ---
    // format: font index, size in half-points, colours (text low nibble,
    // highlight high nibble), flags. The font keyword is left out while no font
    // entry has been written. textLength is not used.
    bool writeCharFormat(const unsigned char* format, uint16_t textLength) override;
    // format: the 12-byte paragraph record (space in points, indents in units
    // of 36 twips, flags, style, line spacing, outline level).
    bool writeParagraphFormat(const unsigned char* format) override;

    // --- added by the token writer ---
    // One font table entry, numbered by the factory in call order.
    virtual bool writeFontEntry(const char* name, uint8_t charset, uint8_t family, uint8_t pitch);
    // The bytes unchanged; false when the stream does not take all of them.
    virtual bool writeRawBytes(const char* data, unsigned length);
    // The NUL-terminated text unchanged; false when the stream does not take all of it.
    virtual bool writeToken(const char* text);

protected:
    // Writes the text of a token the factory just produced.
    bool writeTokenText(Token* token);

    int fontCount = 0;      // font entries written; no font keyword while 0
    TokenFactory& factory;  // borrowed
};

}  // namespace vel
