/*
 * Provides a writer for tests that turns each call it receives into one line of text and keeps the
 * lines in order. The overrides format their arguments with a few small helpers and hand the
 * finished line to one recorder, which stores it and decides the answer. A test drives code that
 * expects an abstract writer, then compares the stored lines, and can make chosen operations fail
 * by name to see how the caller reacts.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "streams/StringOutputStream.h"
#include "writer/AbstractWriter.h"

namespace vel {

// Holds the stream of a TraceWriter, constructed before the writer base.
struct TraceSink {
    // The base writer is constructed with a reference to this stream. Bases are constructed in the
    // order they are listed, so TraceSink has to stay ahead of AbstractWriter; as an ordinary
    // member the stream would be constructed only after the writer that is given it.
    StringOutputStream sink;
};

// A writer that records one line per call, such as `setBold(1)`,
// `writeString("ab")` or `writeCharFormat(00 18 00 01, 5)`. Flags print as 0
// or 1, texts in double quotes with bytes outside 0x20-0x7E as \xNN and a null
// text as null, binary data as hex bytes. Operations named in `failing`
// answer false (the call is still recorded); the mapping queries answer the
// number they are given. Nothing is written to the stream.
class TraceWriter : private TraceSink, public AbstractWriter {
public:
    TraceWriter() : AbstractWriter(sink, 0, 1252) {}

    // Grows by one line per call, refused ones included, in the order the calls came. It is
    // public, so a test can compare the whole list or look at single lines.
    std::vector<std::string> calls;
    // Holds bare operation names such as "setBold", without brackets or arguments, so an entry
    // makes each call of that operation fail whatever its arguments. The transparent comparison
    // lets the recorder look up a string_view without building a string.
    std::set<std::string, std::less<>> failing;

    // The calls joined with newlines, for readable test failures.
    std::string joined() const {
        // The last line ends with a newline too, and an empty recording gives an empty string.
        std::string out;
        for (const auto& c : calls) out += c + "\n";
        return out;
    }

    // Reads up to the first zero byte. A null pointer gives the bare word null, which stays
    // distinct from the text "null", since that is recorded with its quotes.
    static std::string quote(const char* text) {
        return text ? quote(text, std::char_traits<char>::length(text)) : "null";
    }
    // Takes an explicit length, so zero bytes inside the data show up as \x00 instead of ending
    // the text. A length of 0 gives an empty pair of quotes and reads nothing from the pointer.
    static std::string quote(const void* data, size_t length) {
        // Bytes are read as unsigned so that 0xE4 prints as two digits; a signed char would be
        // widened to a negative int and print as FFFFFFE4.
        const auto* p = static_cast<const unsigned char*>(data);
        std::string out = "\"";
        for (size_t i = 0; i < length; ++i) {
            // A quote and a backslash are escaped as well, though both are printable: a"b is
            // recorded as "a\x22b". A bare quote inside the result can then only be a delimiter,
            // and a backslash can only start an escape.
            if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '"' && p[i] != '\\') {
                out += static_cast<char>(p[i]);
            } else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", p[i]);
                out += buf;
            }
        }
        return out + "\"";
    }
    // The separating space goes before each byte but the first, so there is none at the end: the
    // bytes 0, 24 and 1 give "00 18 01". No bytes give an empty string.
    static std::string hex(const void* data, size_t length) {
        const auto* p = static_cast<const unsigned char*>(data);
        std::string out;
        for (size_t i = 0; i < length; ++i) {
            // Exactly large enough for the longest piece: a space, two digits and the closing
            // zero.
            char buf[4];
            std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
            out += buf;
        }
        return out;
    }

    // --- basic output ---
    bool close() override { return record("close()"); }
    // The byte is recorded as a decimal number, so the letter A appears as writeByte(65).
    bool writeByte(int byte) override { return record("writeByte(" + num(byte) + ")"); }
    bool writeString(const char* text) override { return record("writeString(" + quote(text) + ")"); }
    // Uses the quoted form with a length rather than the hex form, as most such data is text; a
    // zero byte inside it is kept visible.
    bool writeBytes(const void* data, unsigned length) override {
        return record("writeBytes(" + quote(data, length) + ")");
    }
    bool writeWord(uint16_t value) override { return record("writeWord(" + num(value) + ")"); }
    bool flush() override { return record("flush()"); }

    // --- document frame ---
    bool beginDocument() override { return record("beginDocument()"); }
    bool writeDocumentHeader(uint32_t paragraphCount, uint32_t runCount, uint32_t textLength,
                             uint32_t tableBytes) override {
        return record("writeDocumentHeader(" + num(paragraphCount) + ", " + num(runCount) + ", " +
                      num(textLength) + ", " + num(tableBytes) + ")");
    }
    bool endDocument() override { return record("endDocument()"); }

    // --- document settings ---
    bool setDefaultLanguage(int languageId) override { return one("setDefaultLanguage", languageId); }
    bool setPaperWidth(int twips) override { return one("setPaperWidth", twips); }
    bool setPaperHeight(int twips) override { return one("setPaperHeight", twips); }
    bool setLeftMargin(int twips) override { return one("setLeftMargin", twips); }
    bool setRightMargin(int twips) override { return one("setRightMargin", twips); }
    bool setTopMargin(int twips) override { return one("setTopMargin", twips); }
    bool setBottomMargin(int twips) override { return one("setBottomMargin", twips); }
    bool setGutter(int twips) override { return one("setGutter", twips); }
    bool setPageNumberStart(int firstPage) override { return one("setPageNumberStart", firstPage); }
    bool setFacingPages(bool on) override { return one("setFacingPages", on); }
    bool setMirrorMargins(bool on) override { return one("setMirrorMargins", on); }
    bool setLandscape(bool on) override { return one("setLandscape", on); }
    bool setWidowControl(bool on) override { return one("setWidowControl", on); }
    bool setViewKind(int viewKind) override { return one("setViewKind", viewKind); }

    // --- font table, style sheet, information, colour table ---
    bool beginFontTable() override { return record("beginFontTable()"); }
    bool endFontTable() override { return record("endFontTable()"); }
    // The three small numbers are bytes, yet they print as decimal numbers and not as characters,
    // because to_string promotes them to int: a charset of 0xEE is recorded as 238.
    bool addFont(const char* name, int fontNumber, uint8_t charset, uint8_t family,
                 uint8_t pitch) override {
        return record("addFont(" + quote(name) + ", " + num(fontNumber) + ", " + num(charset) +
                      ", " + num(family) + ", " + num(pitch) + ")");
    }
    bool writeFontTableBlock(const void* data, uint16_t length) override {
        return record("writeFontTableBlock(" + hex(data, length) + ")");
    }
    bool setStyleSheet(const char* rtfText) override {
        return record("setStyleSheet(" + quote(rtfText) + ")");
    }
    bool setDocumentInfo(const char* rtfText) override {
        return record("setDocumentInfo(" + quote(rtfText) + ")");
    }
    bool beginColorTable() override { return record("beginColorTable()"); }
    bool endColorTable() override { return record("endColorTable()"); }
    bool addColor(uint8_t red, uint8_t green, uint8_t blue) override {
        return record("addColor(" + num(red) + ", " + num(green) + ", " + num(blue) + ")");
    }
    bool writeColorTableBlock(const unsigned char* table, uint16_t length) override {
        return record("writeColorTableBlock(" + hex(table, length) + ")");
    }

    // --- character formatting ---
    bool resetCharFormat() override { return record("resetCharFormat()"); }
    bool setBold(bool on) override { return one("setBold", on); }
    bool setItalic(bool on) override { return one("setItalic", on); }
    bool setUnderline(bool on) override { return one("setUnderline", on); }
    bool setStrikeout(bool on) override { return one("setStrikeout", on); }
    bool setSuperscript(bool on) override { return one("setSuperscript", on); }
    bool setSubscript(bool on) override { return one("setSubscript", on); }
    bool setTextColor(int colorNumber) override { return one("setTextColor", colorNumber); }
    bool setHighlightColor(int colorNumber) override { return one("setHighlightColor", colorNumber); }
    bool setFontAndSize(int fontNumber, int halfPoints) override {
        return record("setFontAndSize(" + num(fontNumber) + ", " + num(halfPoints) + ")");
    }
    bool setFontSize(int halfPoints) override { return one("setFontSize", halfPoints); }
    bool setFont(int fontNumber) override { return one("setFont", fontNumber); }

    // --- paragraphs ---
    bool endParagraph() override { return record("endParagraph()"); }
    bool writeLineEnd(bool flag) override { return one("writeLineEnd", flag); }
    bool resetParagraphFormat() override { return record("resetParagraphFormat()"); }
    bool setStyle(int styleNumber) override { return one("setStyle", styleNumber); }
    bool setAlignment(int alignment) override { return one("setAlignment", alignment); }
    bool setSpaceBefore(int twips) override { return one("setSpaceBefore", twips); }
    bool setSpaceAfter(int twips) override { return one("setSpaceAfter", twips); }
    bool setLeftIndent(int twips) override { return one("setLeftIndent", twips); }
    bool setRightIndent(int twips) override { return one("setRightIndent", twips); }
    bool setFirstLineIndent(int twips) override { return one("setFirstLineIndent", twips); }
    bool setPageBreakBefore(bool on) override { return one("setPageBreakBefore", on); }
    bool setKeepTogether(bool on) override { return one("setKeepTogether", on); }
    bool setKeepWithNext(bool on) override { return one("setKeepWithNext", on); }
    bool setLineSpacing(int twips) override { return one("setLineSpacing", twips); }
    bool setLineSpacingMultiple(bool on) override { return one("setLineSpacingMultiple", on); }
    bool setOutlineLevel(int level) override { return one("setOutlineLevel", level); }
    bool pageBreak() override { return record("pageBreak()"); }

    // --- objects ---
    bool insertBookmark(const char* name) override {
        return record("insertBookmark(" + quote(name) + ")");
    }
    bool insertTable(const char* tableRtf, const char* tableText) override {
        return record("insertTable(" + quote(tableRtf) + ", " + quote(tableText) + ")");
    }
    // The text-only and the source-carrying forms of notes and annotations are recorded under
    // their own names, so a test can tell which one the caller chose and can make one fail without
    // the other.
    bool writeFootnote(const char* text, bool endnote) override {
        return record("writeFootnote(" + quote(text) + ", " + num(endnote) + ")");
    }
    bool insertFootnote(const char* noteRtf, const char* noteText, bool endnote) override {
        return record("insertFootnote(" + quote(noteRtf) + ", " + quote(noteText) + ", " +
                      num(endnote) + ")");
    }
    bool writeAnnotation(const char* author, const char* text) override {
        return record("writeAnnotation(" + quote(author) + ", " + quote(text) + ")");
    }
    bool insertAnnotation(const char* author, const char* annotationRtf,
                          const char* annotationText) override {
        return record("insertAnnotation(" + quote(author) + ", " + quote(annotationRtf) + ", " +
                      quote(annotationText) + ")");
    }
    bool writeAnnotationMark() override { return record("writeAnnotationMark()"); }
    bool insertPicture(const char* name, const void* data, unsigned length) override {
        return record("insertPicture(" + quote(name) + ", " + quote(data, length) + ")");
    }
    bool writeSideBlock(int category, int subtype, const void* data, unsigned length) override {
        return record("writeSideBlock(" + num(category) + ", " + num(subtype) + ", " +
                      quote(data, length) + ")");
    }

    // --- encoded records ---
    bool writeCharFormat(const unsigned char format[4], uint16_t textLength) override {
        return record("writeCharFormat(" + hex(format, 4) + ", " + num(textLength) + ")");
    }
    bool writeRunText(const char* data, uint16_t length) override {
        return record("writeRunText(" + quote(data, length) + ")");
    }
    bool writeParagraphFormat(const unsigned char format[12]) override {
        return record("writeParagraphFormat(" + hex(format, 12) + ")");
    }
    // The trailing underscore keeps the parameter from hiding the record() function that the body
    // calls.
    bool writePageSetup(const unsigned char record_[10]) override {
        return record("writePageSetup(" + hex(record_, 10) + ")");
    }

    // --- number mapping ---
    int colorIndex(int sourceColor) override {
        record("colorIndex(" + num(sourceColor) + ")");
        return sourceColor;
    }
    int highlightIndex(int sourceColor) override {
        record("highlightIndex(" + num(sourceColor) + ")");
        return sourceColor;
    }
    int fontIndex(int sourceFont) override {
        record("fontIndex(" + num(sourceFont) + ")");
        return sourceFont;
    }

private:
    // Picks the format by the deduced type, so a parameter must keep its type on the way here; a
    // bool passed through an int would still print as 0 or 1, but by the other branch.
    template <typename T>
    static std::string num(T value) {
        if constexpr (std::is_same_v<T, bool>) return value ? "1" : "0";
        else return std::to_string(value);
    }
    // Each override ends up here. The operation name is what stands before the first bracket, so a
    // line has to begin with the name exactly as a test would put it into `failing`.
    bool record(std::string line) {
        std::string_view name(line);
        name = name.substr(0, name.find('('));
        // The lookup has to come before the move below: the name is only a view into the line, and
        // moving the line away would leave it pointing at text that may be gone.
        bool ok = failing.find(name) == failing.end();
        calls.push_back(std::move(line));
        return ok;
    }
    // Shorthand for the many operations with a single argument; the template keeps a bool a bool
    // up to the formatting.
    template <typename T>
    bool one(const char* name, T value) {
        return record(std::string(name) + "(" + num(value) + ")");
    }
};

}  // namespace vel
