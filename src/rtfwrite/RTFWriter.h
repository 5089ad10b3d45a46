#pragma once

#include <cstdint>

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

    // --- added by the RTF writer ---
    // A line feed, "\plain ", then the table's RTF text in braces.
    virtual bool writeTable(const char* tableRtf);
    virtual bool writeFootnoteGroup(const char* rtf);
    virtual bool writeAnnotationGroup(const char* rtf);
    virtual bool beginGroup();
    virtual bool endGroup();

private:
    bool putByte(int byte);

    bool escapeText;
    RTFTokenFactory rtfFactory;  // the factory given to the base, constructed after it
};

}  // namespace vel
