#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "streams/OutputStream.h"
#include "writer/BinWriter.h"
#include "writer/PictureStore.h"
#include "writer/RichFormat.h"
#include "writer/TextBuffer.h"

namespace vel {

// The writer of the RTF-to-document job. It collects the whole document as
// paragraphs of runs and writes it at endDocument, because the body starts
// with statistics and font and colour tables known only at the end. Until
// then nothing reaches the document stream (except writeSideBlock).
//
// Body text goes to category 0 of the document stream, side blocks to
// categories 1 and 2; picture blocks go to the companion stream unless
// pictures are preserved.
class VelBinWriter : public BinWriter {
public:
    // The document is held compactly, since a hostile source can make
    // millions of paragraphs: every run of every paragraph in one sequence,
    // every run text in one buffer. Text only ever grows at the last run.
    struct Run {
        CharFormat format;
        uint16_t textLength = 0;  // at most kMaxRunText
        size_t textStart = 0;     // offset in the text buffer
    };
    struct Paragraph {
        ParagraphFormat format;
        CharFormat lastTextFormat;  // of the last ordinary run; used after a special run
        size_t firstRun = 0;        // its runs: from here to the next paragraph's first
    };
    struct FontEntry {
        int number = -1;     // source font number
        unsigned index = ~0u;  // document font index, once used
        std::string name;
        bool used = false;
        uint8_t charset = 0;
        uint8_t familyPitch = 0;  // family in the high nibble, pitch in the low
    };
    struct ColorEntry {
        uint8_t red = 0;
        uint8_t green = 0;
        uint8_t blue = 0;
        bool used = false;
        uint16_t index = 0;
    };
    struct ColorMap {
        std::vector<ColorEntry> sourceColors;
        std::vector<ColorEntry> textColors;       // entry 0 is black
        std::vector<ColorEntry> highlightColors;  // entry 0 is white
        unsigned textCount = 1;       // next text colour index
        unsigned highlightCount = 1;  // above 1: a highlight was set
    };

    // Both streams are borrowed and must outlive the writer.
    VelBinWriter(OutputStream& documentStream, OutputStream& companionStream,
                 bool preserveStylesheet, bool preservePictures);

    // --- basic output: text goes to the last run; false once the text can no
    // longer fit one document (tooLarge()) ---
    bool writeByte(int byte) override;
    bool writeString(const char* text) override;
    bool writeBytes(const void* data, unsigned length) override;

    // --- document frame ---
    // Writes everything; false, and the document must not be used, when
    // objectsFit() is false or any byte or category switch was refused.
    [[nodiscard]] bool endDocument() override;

    // --- document settings ---
    bool setDefaultLanguage(int languageId) override;
    bool setPaperWidth(int twips) override;
    bool setPaperHeight(int twips) override;
    bool setLeftMargin(int twips) override;
    bool setRightMargin(int twips) override;
    bool setTopMargin(int twips) override;
    bool setBottomMargin(int twips) override;
    bool setGutter(int twips) override;
    bool setPageNumberStart(int firstPage) override;
    bool setFacingPages(bool on) override;
    bool setMirrorMargins(bool on) override;
    bool setLandscape(bool on) override;
    bool setWidowControl(bool on) override;
    bool setViewKind(int viewKind) override;

    // --- font table, style sheet, information, colour table ---
    bool beginFontTable() override;
    bool addFont(const char* name, int fontNumber, uint8_t charset, uint8_t family,
                 uint8_t pitch) override;
    bool setStyleSheet(const char* rtfText) override;
    bool setDocumentInfo(const char* rtfText) override;
    bool endColorTable() override;
    bool addColor(uint8_t red, uint8_t green, uint8_t blue) override;
    bool writeColorTableBlock(const unsigned char* table, uint16_t length) override;

    // --- character formatting ---
    bool setBold(bool on) override;
    bool setItalic(bool on) override;
    bool setUnderline(bool on) override;
    bool setStrikeout(bool on) override;
    bool setSuperscript(bool on) override;
    bool setSubscript(bool on) override;
    bool setTextColor(int colorNumber) override;
    bool setHighlightColor(int colorNumber) override;
    bool setFontSize(int halfPoints) override;
    bool setFont(int fontNumber) override;

    // --- paragraphs ---
    bool endParagraph() override;
    bool setStyle(int styleNumber) override;
    bool setAlignment(int alignment) override;
    bool setSpaceBefore(int twips) override;
    bool setSpaceAfter(int twips) override;
    bool setLeftIndent(int twips) override;
    bool setRightIndent(int twips) override;
    bool setFirstLineIndent(int twips) override;
    bool setPageBreakBefore(bool on) override;
    bool setKeepTogether(bool on) override;
    bool setKeepWithNext(bool on) override;
    bool setLineSpacing(int twips) override;
    bool setLineSpacingMultiple(bool on) override;
    bool setOutlineLevel(int level) override;
    bool pageBreak() override;

    // --- objects ---
    bool insertBookmark(const char* name) override;
    bool insertTable(const char* tableRtf, const char* tableText) override;
    // The table's run is placed now and its text set when the paragraph is
    // encoded (or at endDocument): paragraphs from the table's on are written
    // ahead only once its text is ready, so the bytes are those of
    // insertTable. At most kMaxPendingTables wait; past that the oldest is
    // waited for.
    bool insertTableLater(const char* tableRtf, std::unique_ptr<PendingText> tableText) override;
    static constexpr size_t kMaxPendingTables = 64;
    bool insertFootnote(const char* noteRtf, const char* noteText, bool endnote) override;
    bool insertAnnotation(const char* author, const char* annotationRtf,
                          const char* annotationText) override;
    bool insertPicture(const char* name, const void* data, unsigned length) override;
    bool writeSideBlock(int category, int subtype, const void* data, unsigned length) override;

    // --- encoded records, straight to the document stream ---
    bool writeCharFormat(const unsigned char format[4], uint16_t textLength) override;
    bool writeParagraphFormat(const unsigned char format[12]) override;

    // --- number mapping ---
    int colorIndex(int sourceColor) override;
    int highlightIndex(int sourceColor) override;
    int fontIndex(int sourceFont) override;

    // One side block (0x06, subtype, u32 length, data) into `category` of
    // `stream`, which is switched back afterwards. Length 0 writes nothing.
    [[nodiscard]] virtual bool writeBlock(OutputStream& stream, int category, int subtype, const void* data,
                            unsigned length);

    // False when there are more objects of one kind (pictures, footnotes,
    // tables, annotations) than a 16-bit index can point at: endDocument
    // then writes nothing.
    bool objectsFit() const;

    // A document is at most kMaxDatabaseRecords records of kMaxTextRecordBytes
    // bytes, record 0 being the header: the body never holds more text than
    // the other records can.
    static constexpr size_t kMaxDatabaseRecords = 65535;
    static constexpr size_t kMaxTextRecordBytes = 4096;
    static constexpr size_t kMaxDocumentText = (kMaxDatabaseRecords - 1) * kMaxTextRecordBytes;
    // True once the body written so far would be more than kMaxDocumentText
    // bytes (counting the text it keeps and each paragraph's code, a lower
    // bound of what endDocument writes): the document cannot be written, and
    // text and paragraph ends are refused from then on so that the parse
    // stops and memory stays bounded by what one document can hold.
    bool tooLarge() const {
        return keptText + paragraphs.size() * (1 + kParagraphFormatSize) > kMaxDocumentText;
    }

    // Finished paragraphs may be encoded while the document is still read,
    // into `ahead`, a stream of records like the document stream's that
    // starts at a record start; the document's records can then be cut and
    // compressed as the text arrives. The body's paragraphs start a record
    // of their own only when a page setup is written before them: then
    // endDocument calls take(true) right where they start, and, when it
    // answers true (the records written ahead are the document stream's
    // now), writes only the paragraphs not written ahead. Otherwise it calls
    // take(false), to let the records go, and writes every paragraph itself.
    // The bytes written are the same either way. Both borrowed.
    void writeParagraphsAhead(OutputStream& ahead, std::function<bool(bool use)> take);

    // Room for this many bytes of text (at most what one document holds),
    // taken before the text arrives: a buffer that grows by doubling copies
    // all it holds at each step and touches twice the memory. The lists of
    // runs and paragraphs get room for what RTF of that size typically
    // holds (word processors' files: a run per 116 bytes, a paragraph per
    // 576); pages not filled are never touched.
    void reserveText(size_t bytes) {
        bytes = std::min(bytes, kMaxDocumentText);
        textBuffer.reserve(bytes);
        runs.reserve(bytes / kInputPerRun);
        paragraphs.reserve(bytes / kInputPerParagraph);
    }

    // Recorded for the job; nothing the writer does depends on it.
    bool preservesStylesheet() const { return preserveStylesheet; }

private:
    Paragraph& lastParagraph() { return paragraphs.back(); }
    bool lastParagraphHasRuns() const { return runs.size() > paragraphs.back().firstRun; }
    size_t runsEnd(size_t paragraph) const {
        return paragraph + 1 < paragraphs.size() ? paragraphs[paragraph + 1].firstRun : runs.size();
    }
    CharFormat& currentFormat();
    // The text of the current run, which is the last run and still empty.
    void setObjectText(std::string_view objectText);
    void setStyleBit(uint8_t bit, bool on);
    void setParagraphFlag(uint8_t bit, bool on);
    [[nodiscard]] bool appendText(const char* data, size_t length);
    // Calls keep(i) for each run of paragraph p that is written, in order:
    // all but the footnote reference marks.
    template <class Keep>
    void forKeptRuns(size_t p, Keep keep) const;
    void removeFootnoteMarks();
    void encodeRun(const Run& run, std::string& out) const;
    // Appends paragraph p as written to out, calling send() whenever out
    // holds a piece's worth; false as soon as send answers false.
    // dropMarks: before removeFootnoteMarks, whose rule it applies.
    template <class Send>
    bool encodeParagraph(size_t p, bool dropMarks, std::string& out, Send send) const;
    // Gives the oldest pending table its text, waiting for it.
    void resolveOldestTable();
    // Encodes the finished paragraphs not yet written ahead, up to the first
    // one whose table text is not ready, and writes them ahead in pieces.
    void writeFinishedAhead();
    // Writes what is encoded to ahead; false once a write there failed.
    bool sendAhead();
    [[nodiscard]] bool writeSideBlocks();
    [[nodiscard]] bool writeFontTable();
    [[nodiscard]] bool writeColorTable();
    [[nodiscard]] bool writeParagraphs();

    OutputStream* ahead = nullptr;         // borrowed; null: nothing is written ahead
    std::function<bool(bool)> takeAhead;
    size_t paragraphsAhead = 0;            // paragraphs written to ahead
    std::string aheadPiece;                // encoded, not yet written to ahead
    bool aheadFailed = false;              // a write to ahead failed: it is not used
    static constexpr size_t kInputPerRun = 96;
    static constexpr size_t kInputPerParagraph = 480;
    std::vector<Paragraph> paragraphs;
    std::vector<Run> runs;
    TextBuffer textBuffer;  // the run texts, in run order
    // Bytes of textBuffer that every written document keeps: all run text but
    // superscript text, which may be a footnote mark that endDocument drops.
    size_t keptText = 0;
    std::vector<FontEntry> fonts;
    unsigned nextFontIndex = 0;
    bool preserveStylesheet;
    bool preservePictures;
    ColorMap colors;
    bool pageBreakBefore = false;
    OutputStream& companionStream;  // borrowed
    DocumentSettings settings;
    PageSetup pageSetup;
    std::string styleSheetText;
    std::string infoText;
    PictureStore pictures;
    std::vector<std::string> footnoteSources;
    std::vector<std::string> tableSources;
    // Tables whose text is not set yet, oldest first.
    struct PendingTable {
        size_t paragraph;  // the paragraph holding its run
        size_t run;        // its run, with no text yet
        std::unique_ptr<PendingText> text;
    };
    std::deque<PendingTable> pendingTables;
    std::vector<std::string> annotationSources;
    // Every font that received an index, at that index; a later font table
    // does not take these entries away.
    std::vector<FontEntry> indexedFonts;
};

}  // namespace vel
