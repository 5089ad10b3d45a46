#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "doc/WorkerPool.h"
#include "rtfread/RTFParser.h"
#include "writer/AbstractWriter.h"

namespace vel {

// The RTF parser that feeds a document writer: every document event becomes
// the writer operation of the same meaning, and the groups the document keeps
// in a form of its own (font and colour tables, style sheet, information,
// bookmarks, tables, footnotes, annotations, pictures) are read here.
//
// Groups kept as RTF text (style sheet, tables, notes, annotations) are
// captured with their font and colour numbers changed to the document's:
// "\f" through fontIndex; every colour word ("\cf", "\cb", "\brdrcf",
// "\clcbpat" ...) through colorIndex plus 16 (the document's colours follow
// sixteen highlight entries in the RTF written back), a background colour the
// document does not number dropped; "\highlight" through highlightIndex. In
// a Mac document their text, hex escapes included, becomes Windows-1252.
// The style sheet maps only "\cf" and "\highlight" and drops "\cb": the
// shading colours of the table styles every word processor writes would
// otherwise take text colour slots, of which a document has fifteen.
class RTFToDocParser : public RTFParser {
public:
    // Both borrowed; they must outlive the parser.
    RTFToDocParser(InputStreamBuffer& input, AbstractWriter& writer);

    // beginDocument, the RTF parse, endDocument: true only when all three
    // succeeded. False means the document must not be used.
    [[nodiscard]] bool parse() override;

    // --- document settings ---
    bool onDefaultLanguage(int language) override { return writer.setDefaultLanguage(language); }
    bool onViewKind(int kind) override { return writer.setViewKind(kind); }
    bool onPaperWidth(int twips) override { return writer.setPaperWidth(twips); }
    bool onPaperHeight(int twips) override { return writer.setPaperHeight(twips); }
    bool onMarginLeft(int twips) override { return writer.setLeftMargin(twips); }
    bool onMarginRight(int twips) override { return writer.setRightMargin(twips); }
    bool onMarginTop(int twips) override { return writer.setTopMargin(twips); }
    bool onMarginBottom(int twips) override { return writer.setBottomMargin(twips); }
    bool onGutter(int twips) override { return writer.setGutter(twips); }
    bool onPageNumberStart(int number) override { return writer.setPageNumberStart(number); }
    bool onFacingPages(bool on) override { return writer.setFacingPages(on); }
    bool onMirrorMargins(bool on) override { return writer.setMirrorMargins(on); }
    bool onLandscape(bool on) override { return writer.setLandscape(on); }
    bool onWidowControl(bool on) override { return writer.setWidowControl(on); }

    // --- text ---
    bool onText(const char* text, int length) override;

    // --- character formatting (held back while a table is read) ---
    void onBold(bool on) override;
    void onUnderline(bool on) override;
    void onItalic(bool on) override;
    void onStrikeout(bool on) override;
    void onSuperscript(bool on) override;
    void onSubscript(bool on) override;
    void onTextColor(int colorNumber) override;
    void onHighlight(int colorNumber) override;
    void onFontSize(int halfPoints) override;
    void onFont(int fontNumber) override;

    // --- paragraphs (held back while a table is read) ---
    bool onParagraphBreak() override { return writer.endParagraph(); }
    void onStyle(int styleNumber) override;
    void onAlignment(int alignment) override;
    void onLeftIndent(int twips) override;
    void onRightIndent(int twips) override;
    void onFirstLineIndent(int twips) override;
    void onPageBreakBefore(bool on) override;
    void onKeepTogether(bool on) override;
    void onKeepWithNext(bool on) override;
    void onLineSpacing(int twips) override;
    void onLineSpacingMultiple(int flag) override;

    // --- objects ---
    bool onTable(const char* tableRtf, const char* tableText) override {
        return writer.insertTable(tableRtf, tableText);
    }
    // A missing name places nothing and answers true.
    bool onPicture(const char* name, const char* data, int length) override;
    bool onBookmark(const char* name) override { return writer.insertBookmark(name); }
    bool onFootnote(const char* noteRtf, const char* noteText, bool endnote) override {
        return writer.insertFootnote(noteRtf, noteText, endnote);
    }
    bool onAnnotation(const char* author, const char* annotationRtf,
                      const char* annotationText) override {
        return writer.insertAnnotation(author, annotationRtf, annotationText);
    }
    void onColorTableEntry(int red, int green, int blue) override;

    // --- events of the RTF parser ---
    void onSpaceBefore(int twips) override;
    void onSpaceAfter(int twips) override;
    void onOutlineLevel(int level) override;
    bool onPageBreak() override { return writer.pageBreak(); }
    void onDefaultFont(int fontNumber) override { documentDefaultFont = fontNumber; }
    bool onFontTableBegin() override { return writer.beginFontTable(); }
    // Ends the table and selects the default font, so the text starts in it.
    bool onFontTableEnd() override;
    // familyAndPitch: family in the high nibble, pitch in the low one.
    bool onFontEntry(int fontNumber, const char* name, int charset, int familyAndPitch) override;
    bool onColorTableBegin() override { return writer.beginColorTable(); }
    bool onColorTableEnd() override { return writer.endColorTable(); }
    bool onStyleSheet(const char* rtf) override { return writer.setStyleSheet(rtf); }
    bool onInfo(const char* rtf) override { return writer.setDocumentInfo(rtf); }

    // --- groups read by the translator ---
    int handleIgnorableDestination(const RTFTokenKeyword& keyword) override;
    int handleTableRowStart(const RTFTokenKeyword& keyword) override;
    int handleAnnotationId(const RTFTokenKeyword& keyword) override;
    int handleStyleSheet(const RTFTokenKeyword& keyword) override;
    int handleInfo(const RTFTokenKeyword& keyword) override;
    int handlePicture(const RTFTokenKeyword& keyword) override;
    int handleShape(const RTFTokenKeyword& keyword) override;
    int handleFootnote(const RTFTokenKeyword& keyword) override;
    int handleDrawingObject(const RTFTokenKeyword& keyword) override;
    int handleFontTable(const RTFTokenKeyword& keyword) override;
    int handleColorTable(const RTFTokenKeyword& keyword) override;

    const std::string& currentAnnotationAuthor() const { return annotationAuthor; }

    // With a pool of more than one thread (borrowed; it must outlive the
    // writer), the plain text of each table is extracted on it while the RTF
    // is read on, and handed to the writer with insertTableLater.
    void extractTablesOn(WorkerPool* pool) { tablePool = pool != nullptr && pool->size() > 1 ? pool : nullptr; }

private:
    // Longest colour table entry, without its ";".
    static constexpr std::size_t kMaxColorEntryLength = 62;
    // The room a table's RTF is collected in first.
    static constexpr std::size_t kTableRoom = 8192;

    int readFontEntry();
    int skipColorWord();
    // The rest of the current group as RTF with the document's numbers;
    // `opening` is the control word that opened it (or a "\*\word" form).
    // Text bytes of a Mac document are converted to Windows-1252; when
    // `unconverted` is given it receives the same capture without that.
    // Without everyColourWord only the style sheet's colour words are mapped.
    int captureGroup(std::string_view opening, std::string& rtf,
                     std::string* unconverted = nullptr, bool everyColourWord = true);
    int readBookmark(const RTFTokenKeyword& keyword);
    int readAnnotation();
    // A word of a table whose final form waits until the table's end is
    // known: a colour word, or a hex escape of a Mac document.
    struct HeldWord {
        std::size_t offset;  // where its text starts in the collected RTF
        RTFTokenKeyword word;
    };
    // The colour word with the document's colour number; false when the
    // word is to be dropped. Any other word is left as it is.
    bool mapColourWord(RTFTokenKeyword& word);
    int readTable(const RTFTokenKeyword& keyword, std::string& collected);
    int endTable(std::string& collected, const std::vector<HeldWord>& held, std::size_t cut,
                 std::size_t openingLength, int startDepth);

    AbstractWriter& writer;           // borrowed
    int documentDefaultFont = 0;      // the font number given by \deff
    std::string annotationAuthor;     // from the last \*\atnid group
    bool holdFormatting = false;      // a table is being read: no formatting events
    int captureOpenGroups = 0;        // groups open inside the last capture when it stopped
    WorkerPool* tablePool = nullptr;  // borrowed; null: table texts are extracted here
};

// The plain text of an RTF fragment through a table or note extractor;
// false when the extractor failed. A Mac fragment's text is converted; \uN
// characters take the code page in force in encoding (borrowed) when given.
bool extractTableText(std::string_view rtf, bool macCharset, std::string& text,
                      const RTFParser* encoding = nullptr);
// The same with the code page taken beforehand (RTFParser::codePageInForce),
// for a table read on another thread.
bool extractTableText(std::string_view rtf, bool macCharset, std::string& text, int codePage);
bool extractNoteText(std::string_view rtf, bool macCharset, std::string& text,
                     const RTFParser* encoding = nullptr);

}  // namespace vel
