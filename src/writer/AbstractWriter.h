#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "streams/OutputStream.h"
#include "writer/PendingText.h"

namespace vel {

// The document events between every reader and every writer. Readers call the
// operations in document order; a writer overrides what its format needs and
// accepts the rest. The order of the operations is fixed.
//
// Units: distances in twips (1/1440 inch), font sizes in half-points, colour
// and font numbers as numbered by the source tables. Every operation answers
// true = done, except the three mapping queries at the end, which answer a
// number. A false answer stops nothing by itself: the caller decides.
class AbstractWriter {
public:
    // charSet: 0 = ANSI, 77 = Macintosh.
    AbstractWriter(OutputStream& out, int charSet, uint16_t codePage)
        : outputStream(out), charSet(charSet), codePage(codePage) {}
    virtual ~AbstractWriter() = default;
    AbstractWriter(const AbstractWriter&) = delete;
    AbstractWriter& operator=(const AbstractWriter&) = delete;

    // --- basic output: the only defaults that touch the stream ---
    virtual bool close() { return outputStream.close(); }
    virtual bool writeByte(int byte) { return outputStream.put(byte) != -1; }
    // True only when the whole text was written: the stream answers a partial
    // count (not -1) when a later byte fails.
    virtual bool writeString(const char* text) {
        return outputStream.writeString(text) == static_cast<int>(std::strlen(text));
    }
    virtual bool writeBytes(const void* data, unsigned length) {
        return outputStream.writeBytes(static_cast<const char*>(data), length) ==
               static_cast<int>(length);
    }
    // High byte first, through writeByte so a writer that redirects bytes sees both.
    virtual bool writeWord(uint16_t value) {
        return writeByte(value >> 8) && writeByte(value & 0xFF);
    }
    virtual bool flush() { return outputStream.flush() != -1; }

    // --- document frame ---
    virtual bool beginDocument() { return true; }
    virtual bool writeDocumentHeader(uint32_t /*paragraphCount*/, uint32_t /*runCount*/,
                                     uint32_t /*textLength*/, uint32_t /*tableBytes*/) {
        return true;
    }
    // Completes the document; false means it must not be used.
    [[nodiscard]] virtual bool endDocument() { return true; }

    // --- document settings ---
    virtual bool setDefaultLanguage(int /*languageId*/) { return true; }
    virtual bool setPaperWidth(int /*twips*/) { return true; }
    virtual bool setPaperHeight(int /*twips*/) { return true; }
    virtual bool setLeftMargin(int /*twips*/) { return true; }
    virtual bool setRightMargin(int /*twips*/) { return true; }
    virtual bool setTopMargin(int /*twips*/) { return true; }
    virtual bool setBottomMargin(int /*twips*/) { return true; }
    virtual bool setGutter(int /*twips*/) { return true; }
    virtual bool setPageNumberStart(int /*firstPage*/) { return true; }
    virtual bool setFacingPages(bool /*on*/) { return true; }
    virtual bool setMirrorMargins(bool /*on*/) { return true; }
    virtual bool setLandscape(bool /*on*/) { return true; }
    virtual bool setWidowControl(bool /*on*/) { return true; }
    virtual bool setViewKind(int /*viewKind*/) { return true; }

    // --- font table, style sheet, information, colour table ---
    virtual bool beginFontTable() { return true; }
    virtual bool endFontTable() { return true; }
    // family: 0x00, 0x10 ... 0x70 (high nibble); pitch: 0, 1 or 2 (low nibble).
    virtual bool addFont(const char* /*name*/, int /*fontNumber*/, uint8_t /*charset*/,
                         uint8_t /*family*/, uint8_t /*pitch*/) {
        return true;
    }
    // An encoded font table: the payload of code 0x80.
    virtual bool writeFontTableBlock(const void* /*data*/, uint16_t /*length*/) { return true; }
    virtual bool setStyleSheet(const char* /*rtfText*/) { return true; }
    virtual bool setDocumentInfo(const char* /*rtfText*/) { return true; }
    virtual bool beginColorTable() { return true; }
    virtual bool endColorTable() { return true; }
    virtual bool addColor(uint8_t /*red*/, uint8_t /*green*/, uint8_t /*blue*/) { return true; }
    // An encoded colour table: the 128-byte payload of code 0x40.
    virtual bool writeColorTableBlock(const unsigned char* /*table*/, uint16_t /*length*/) {
        return true;
    }

    // --- character formatting: applies to the text that follows ---
    virtual bool resetCharFormat() { return true; }
    virtual bool setBold(bool /*on*/) { return true; }
    virtual bool setItalic(bool /*on*/) { return true; }
    virtual bool setUnderline(bool /*on*/) { return true; }
    virtual bool setStrikeout(bool /*on*/) { return true; }
    virtual bool setSuperscript(bool /*on*/) { return true; }
    virtual bool setSubscript(bool /*on*/) { return true; }
    virtual bool setTextColor(int /*colorNumber*/) { return true; }
    virtual bool setHighlightColor(int /*colorNumber*/) { return true; }
    virtual bool setFontAndSize(int /*fontNumber*/, int /*halfPoints*/) { return true; }
    virtual bool setFontSize(int /*halfPoints*/) { return true; }
    virtual bool setFont(int /*fontNumber*/) { return true; }

    // --- paragraphs ---
    virtual bool endParagraph() { return true; }
    virtual bool writeLineEnd(bool /*flag*/) { return true; }
    virtual bool resetParagraphFormat() { return true; }
    virtual bool setStyle(int /*styleNumber*/) { return true; }
    // 0 left, 1 centred, 2 right, 3 justified.
    virtual bool setAlignment(int /*alignment*/) { return true; }
    virtual bool setSpaceBefore(int /*twips*/) { return true; }
    virtual bool setSpaceAfter(int /*twips*/) { return true; }
    virtual bool setLeftIndent(int /*twips*/) { return true; }
    virtual bool setRightIndent(int /*twips*/) { return true; }
    virtual bool setFirstLineIndent(int /*twips*/) { return true; }
    virtual bool setPageBreakBefore(bool /*on*/) { return true; }
    virtual bool setKeepTogether(bool /*on*/) { return true; }
    virtual bool setKeepWithNext(bool /*on*/) { return true; }
    // Negative twips: exactly that spacing; positive: at least.
    virtual bool setLineSpacing(int /*twips*/) { return true; }
    virtual bool setLineSpacingMultiple(bool /*on*/) { return true; }
    virtual bool setOutlineLevel(int /*level*/) { return true; }
    virtual bool pageBreak() { return true; }

    // --- objects at the current text position ---
    // The insert forms carry RTF sources (RTF to document); the write forms
    // carry plain text (document to RTF).
    virtual bool insertBookmark(const char* /*name*/) { return true; }
    virtual bool insertTable(const char* /*tableRtf*/, const char* /*tableText*/) { return true; }
    // A table whose text is still being made. A writer that keeps the text
    // until it writes the document may take it later; this one takes it now.
    virtual bool insertTableLater(const char* tableRtf, std::unique_ptr<PendingText> tableText) {
        const std::string text = tableText->take();
        return insertTable(tableRtf, text.c_str());
    }
    virtual bool writeFootnote(const char* /*text*/, bool /*endnote*/) { return true; }
    virtual bool insertFootnote(const char* /*noteRtf*/, const char* /*noteText*/,
                                bool /*endnote*/) {
        return true;
    }
    virtual bool writeAnnotation(const char* /*author*/, const char* /*text*/) { return true; }
    virtual bool insertAnnotation(const char* /*author*/, const char* /*annotationRtf*/,
                                  const char* /*annotationText*/) {
        return true;
    }
    virtual bool writeAnnotationMark() { return true; }
    virtual bool insertPicture(const char* /*name*/, const void* /*data*/, unsigned /*length*/) {
        return true;
    }
    // One side block into record category `category` of the writer's stream.
    virtual bool writeSideBlock(int /*category*/, int /*subtype*/, const void* /*data*/,
                                unsigned /*length*/) {
        return true;
    }

    // --- encoded records of the binary format, taken whole ---
    virtual bool writeCharFormat(const unsigned char /*format*/[4], uint16_t /*textLength*/) {
        return true;
    }
    virtual bool writeRunText(const char* /*data*/, uint16_t /*length*/) { return true; }
    virtual bool writeParagraphFormat(const unsigned char /*format*/[12]) { return true; }
    virtual bool writePageSetup(const unsigned char /*record*/[10]) { return true; }

    // --- number mapping: answers an index, not a truth value ---
    virtual int colorIndex(int /*sourceColor*/) { return 0; }
    virtual int highlightIndex(int /*sourceColor*/) { return 0; }
    virtual int fontIndex(int /*sourceFont*/) { return 0; }

protected:
    OutputStream& outputStream;  // borrowed; the writer's owner closes it
    int charSet;
    uint16_t codePage;
};

}  // namespace vel
