#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rtfwrite/RTFTokenFactory.h"
#include "rtfwrite/TokenWriter.h"
#include "writer/RichFormat.h"

namespace vel {

// The writer that produces RTF text as the operations arrive. On top of the
// token writer it escapes document text, writes the prologue and the groups
// for bookmarks, footnotes, annotations, tables and pictures, and the page
// setup keywords.
//
// With escapeText off every byte given to writeByte goes out unchanged (RTF
// text passed through). charSet 77 with code page 10000 writes a Mac document:
// "\mac", Mac charset in font entries, high bytes converted to Mac Roman.
//
// Text in a font whose charset is neither ANSI (0) nor default (1) is in that
// font's own code page: every byte from 0x80 up is written as a hex escape of
// the byte itself, and so is the second byte of a double-byte character, so
// that no pair is taken apart by the special-character keywords or the
// backslash escape.
class RTFWriter : public TokenWriter {
public:
    RTFWriter(OutputStream& out, bool escapeText, int charSet, uint16_t codePage);
    ~RTFWriter() override = default;

    // --- basic output: document text, escaped when escapeText is set ---
    bool writeByte(int byte) override;
    bool writeString(const char* text) override;
    bool writeBytes(const void* data, unsigned length) override;

    // --- document frame: "{\rtf1", the charset and code page keywords ---
    bool beginDocument() override;

    // --- stored RTF groups go out unchanged ---
    bool setStyleSheet(const char* rtfText) override;
    bool setDocumentInfo(const char* rtfText) override;

    bool setFontAndSize(int fontNumber, int halfPoints) override;
    // One line feed; the flag is not used.
    bool writeLineEnd(bool flag) override;

    // --- paragraph keywords that are left out when they change nothing ---
    bool setStyle(int styleNumber) override;
    bool setPageBreakBefore(bool on) override;
    bool setKeepTogether(bool on) override;
    bool setKeepWithNext(bool on) override;

    // --- objects in the text ---
    // The bookmark start and end groups; false for a name longer than
    // kMaxBookmarkName characters.
    bool insertBookmark(const char* name) override;
    bool writeFootnote(const char* text, bool endnote) override;
    // The author is not used.
    bool writeAnnotation(const char* author, const char* text) override;
    bool writeAnnotationMark() override;
    // data is the stored RTF text of the picture; the name is not used.
    bool insertPicture(const char* name, const void* data, unsigned length) override;

    // record: paper width, height, margins left, right, top, bottom and gutter
    // in units of 144 twips, first page number, flags (facing pages, mirror
    // margins, landscape, widow control), one unused byte.
    bool writePageSetup(const unsigned char* record) override;

    // A Mac document writes charset 0 as the Mac charset 77.
    bool writeFontEntry(const char* name, uint8_t charset, uint8_t family, uint8_t pitch) override;

    // --- the formatting written for every run and paragraph, in one write each ---
    bool writeCharFormat(const unsigned char* format, uint16_t textLength) override;
    bool writeParagraphFormat(const unsigned char* format) override;
    bool endParagraph() override;
    bool setFont(int fontNumber) override;
    bool resetCharFormat() override;
    // The character format of a run and its text (escaped as writeBytes
    // does), in one write.
    bool writeTextRun(const unsigned char* format, const char* text, unsigned length);

    // --- text held for one large write, for a caller that writes much text ---
    // Document text escaped as writeBytes does it, and the paragraph end, are
    // added to the held text; writeHeld writes it (true when nothing is held).
    // Operations that write straight to the stream do not write the held text
    // first, so the caller calls writeHeld before any of them.
    void holdText(const void* data, unsigned length);
    void holdParagraphEnd();
    // Text as holdText holds it, each line feed in it held as holdParagraphEnd
    // and then the line feed.
    void holdLines(const void* data, unsigned length);
    std::size_t heldSize() const { return scratch.size(); }
    bool writeHeld();

    // While on, every write is held and goes to the stream in pieces of
    // kHeldWriteSize bytes or more, the rest by flush (and so endDocument):
    // a refused write then fails the call that writes the piece, or flush.
    void holdWrites(bool on) {
        holding = on;
        if (on) scratch.reserve(2 * kHeldWriteSize);
    }
    static constexpr std::size_t kHeldWriteSize = 1 << 16;
    bool writeRawBytes(const char* data, unsigned length) override;
    bool flush() override;

    // --- added by the RTF writer ---
    // A line feed, "\plain ", then the table's RTF text in braces.
    virtual bool writeTable(const char* tableRtf);
    virtual bool writeFootnoteGroup(const char* rtf);
    virtual bool writeAnnotationGroup(const char* rtf);
    virtual bool beginGroup();
    virtual bool endGroup();

private:
    bool putByte(int byte);
    void appendCharFormat(const unsigned char* format);
    // Appends document text, escaped for the font in force.
    void appendText(const unsigned char* bytes, unsigned length);
    // Appends the text of bytes in a font of the given charset, continuing a
    // double-byte character begun by the bytes before.
    void appendCodePageText(const unsigned char* bytes, unsigned length, int charset);
    // The charset of the font in force, as the document gave it; 0 while none
    // is known.
    int currentCharset() const;
    bool writeScratch();

    // The spelling of the character formats last written: runs of a
    // document come in few formats, and spelling one is most of a short run.
    struct SpelledFormat {
        uint64_t key = 0;  // 0: empty; else the format's 4 bytes, whether fonts were written, and 1 << 40
        uint8_t length = 0;
        std::array<char, 119> text;
    };
    static constexpr int kSpelledFormatBits = 5;

    bool escapeText;
    std::array<SpelledFormat, std::size_t{1} << kSpelledFormatBits> spelledFormats{};
    std::vector<uint8_t> fontCharsets;  // the document's charset of each font entry written
    int currentFont = 0;
    bool leadBytePending = false;  // the last text byte opened a double-byte character
    std::string scratch;           // the text of one operation, or the text held
    bool holding = false;          // every write is held in scratch
    RTFTokenFactory rtfFactory;  // the factory given to the base, constructed after it
};

}  // namespace vel
