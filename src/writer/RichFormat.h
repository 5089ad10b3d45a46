#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace vel {

// The rich text stream of a document: a sequence of codes, each one code byte
// followed by its operands. Numbers are big-endian, except the object index in
// bytes 0-1 of a special run's format, which is little-endian.
//
//   code  operands                                          written
//   0x00  6 bytes: paragraph format bytes 0-5               no (read only)
//   0x01  u16 length n, CharFormat (4), n bytes of text     one per run
//   0x02  none                                              first code of the body
//   0x03  as 0x80                                           no (read only)
//   0x04  four u32: paragraphs, runs, text bytes, tables    right after 0x02
//   0x05  ParagraphFormat (12)                              one per paragraph
//   0x06  u8 subtype, u32 length n (n >= 1), n bytes        side blocks
//   0x40  u8 length (always 128), 128 bytes                 colour table
//   0x80  u16 length n, n bytes of font entries             font table
//   other codes: 0x07-0x3F invalid; 0x41-0x7F, 0x81-0xBF, 0xC0-0xFF carry a
//   1-, 2- or 4-byte length and are skipped by readers.

// --- codes ---
constexpr uint8_t kCodeShortParagraph = 0x00;
constexpr uint8_t kCodeRun = 0x01;
constexpr uint8_t kCodeDocumentMark = 0x02;
constexpr uint8_t kCodeFontTableAlt = 0x03;
constexpr uint8_t kCodeStatistics = 0x04;
constexpr uint8_t kCodeParagraph = 0x05;
constexpr uint8_t kCodeSideBlock = 0x06;
constexpr uint8_t kCodeColorTable = 0x40;
constexpr uint8_t kCodeFontTable = 0x80;
// The two top bits of an unknown code give the width of its length prefix.
constexpr uint8_t kCodeClassMask = 0xC0;

// --- record sizes and capacities ---
constexpr size_t kCharFormatSize = 4;
constexpr size_t kParagraphFormatSize = 12;
constexpr size_t kShortParagraphSize = 6;
constexpr size_t kStatisticsSize = 16;
constexpr size_t kDocumentSettingsSize = 4;
constexpr size_t kPageSetupSize = 10;
constexpr size_t kColorTableSize = 128;     // 32 entries: palette, red, green, blue
constexpr size_t kColorTableEntries = 32;   // 0-15 text colours, 16-31 highlights
constexpr size_t kMaxRunText = 65535;       // a run length is 16 bits
constexpr size_t kMaxObjectText = 4096;     // plain text of a table, note or annotation
constexpr size_t kMaxBookmarkName = 255;    // longer names cannot be written back as RTF
constexpr size_t kMaxAuthorLength = 9;
constexpr size_t kMaxFontTableSize = 65535;
constexpr unsigned kMaxTextColors = 15;     // text colour indices 1-15; 0 is the default
constexpr int kMaxHighlight = 8;            // highlight numbers 1-8; 0 is none
constexpr size_t kMaxFonts = 256;           // a font index is one byte
constexpr uint16_t kNoAnnotationSource = 0xFFFF;

// --- record categories of the document database ---
constexpr int kBodyCategory = 0;
constexpr int kSideCategory = 1;      // style sheet, info, pictures, sources
constexpr int kSettingsCategory = 2;  // document settings, page setup

// --- side block subtypes ---
constexpr uint8_t kSideStyleSheet = 0;
constexpr uint8_t kSideInfo = 1;
constexpr uint8_t kSidePicture = 2;     // name, zero byte, picture data
constexpr uint8_t kSideFootnote = 3;
constexpr uint8_t kSideTable = 4;
constexpr uint8_t kSideAnnotation = 5;
constexpr uint8_t kSideSettings = 6;    // DocumentSettings
constexpr uint8_t kSidePageSetup = 7;   // PageSetup

// --- CharFormat ---
//   byte 0  font index            (special runs: bytes 0-1 object index, LE)
//   byte 1  font size, half-points
//   byte 2  bits 0-3 text colour index, bits 4-7 highlight number
//           (special runs: kind-specific flags)
//   byte 3  style bits below; bit 7 set = special run, byte 3 is its kind
constexpr uint8_t kCharBold = 0x01;
constexpr uint8_t kCharItalic = 0x02;
constexpr uint8_t kCharUnderline = 0x04;
constexpr uint8_t kCharStrikeout = 0x08;
constexpr uint8_t kCharSuperscript = 0x10;
constexpr uint8_t kCharSubscript = 0x20;
constexpr uint8_t kCharSpecial = 0x80;
constexpr uint8_t kTextColorMask = 0x0F;
constexpr uint8_t kHighlightMask = 0xF0;

// Special run kinds (byte 3). Run text: picture name without terminator;
// bookmark name + 0; annotation text + 0 + author + 0; table or note text + 0.
constexpr uint8_t kRunPicture = 0x80;
constexpr uint8_t kRunBookmark = 0x81;
constexpr uint8_t kRunAnnotation = 0x82;
constexpr uint8_t kRunTable = 0x83;
constexpr uint8_t kRunFootnote = 0x84;
// Byte 2 of special runs.
constexpr uint8_t kHiddenBookmark = 0x01;  // bookmark name begins with '_'
constexpr uint8_t kTextCut = 0x01;         // object text cut to kMaxObjectText
constexpr uint8_t kEndnote = 0x02;         // footnote run is an endnote

struct CharFormat {
    std::array<uint8_t, kCharFormatSize> bytes{0x00, 0x18, 0x00, 0x00};

    uint8_t& operator[](size_t i) { return bytes[i]; }
    uint8_t operator[](size_t i) const { return bytes[i]; }
    uint8_t* data() { return bytes.data(); }
    const uint8_t* data() const { return bytes.data(); }
    bool isSpecial() const { return (bytes[3] & kCharSpecial) != 0; }
    uint8_t kind() const { return bytes[3]; }
    uint16_t objectIndex() const { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }
    void setObjectIndex(uint16_t index) {
        bytes[0] = static_cast<uint8_t>(index & 0xFF);
        bytes[1] = static_cast<uint8_t>(index >> 8);
    }
    bool operator==(const CharFormat&) const = default;
};

// --- ParagraphFormat ---
//   byte 0  space before, points, 0..255     byte 1  space after, points
//   byte 2  left indent, 36 twips, signed    byte 3  first-line indent
//   byte 4  right indent                     byte 5  alignment and flags
//   byte 6  style number                     byte 7  line spacing
//   byte 8  bits 0-3 outline level           bytes 9-11 zero
// Note the order: first-line indent comes before right indent.
constexpr size_t kParaSpaceBefore = 0;
constexpr size_t kParaSpaceAfter = 1;
constexpr size_t kParaLeftIndent = 2;
constexpr size_t kParaFirstIndent = 3;
constexpr size_t kParaRightIndent = 4;
constexpr size_t kParaFlags = 5;
constexpr size_t kParaStyle = 6;
constexpr size_t kParaLineSpacing = 7;
constexpr size_t kParaOutline = 8;
constexpr uint8_t kAlignMask = 0x03;  // 0 left, 1 centred, 2 right, 3 justified
constexpr uint8_t kPageBreakBefore = 0x20;
constexpr uint8_t kKeepTogether = 0x40;
constexpr uint8_t kKeepWithNext = 0x80;
constexpr uint8_t kOutlineMask = 0x0F;
// Byte 7: bits 6-7 mode, bits 0-5 value.
constexpr uint8_t kLineModeMask = 0xC0;
constexpr uint8_t kLineValueMask = 0x3F;
constexpr uint8_t kLineAuto = 0x00;
constexpr uint8_t kLineMultiple = 0x40;  // value in half lines (120 twips)
constexpr uint8_t kLineAtLeast = 0x80;   // value in points
constexpr uint8_t kLineExactly = 0xC0;   // value in points

struct ParagraphFormat {
    std::array<uint8_t, kParagraphFormatSize> bytes{};

    uint8_t& operator[](size_t i) { return bytes[i]; }
    uint8_t operator[](size_t i) const { return bytes[i]; }
    uint8_t* data() { return bytes.data(); }
    const uint8_t* data() const { return bytes.data(); }
    bool operator==(const ParagraphFormat&) const = default;
};

// --- DocumentSettings ---
//   bytes 0-1 default language (BE, 0x0409), byte 2 view kind (4), byte 3 zero
struct DocumentSettings {
    std::array<uint8_t, kDocumentSettingsSize> bytes{0x04, 0x09, 0x04, 0x00};

    uint8_t* data() { return bytes.data(); }
    const uint8_t* data() const { return bytes.data(); }
    uint16_t language() const { return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]); }
    void setLanguage(uint16_t id) {
        bytes[0] = static_cast<uint8_t>(id >> 8);
        bytes[1] = static_cast<uint8_t>(id & 0xFF);
    }
    uint8_t viewKind() const { return bytes[2]; }
    bool operator==(const DocumentSettings&) const = default;
};

// --- PageSetup ---
//   bytes 0-6 paper width, paper height, left, right, top, bottom margin,
//             gutter, in tenths of an inch (144 twips), unsigned
//   byte 7    first page number
//   byte 8    bit 0 facing pages, 1 mirror margins, 2 landscape, 3 widow control
//   byte 9    zero
constexpr size_t kPagePaperWidth = 0;
constexpr size_t kPagePaperHeight = 1;
constexpr size_t kPageLeftMargin = 2;
constexpr size_t kPageRightMargin = 3;
constexpr size_t kPageTopMargin = 4;
constexpr size_t kPageBottomMargin = 5;
constexpr size_t kPageGutter = 6;
constexpr size_t kPageFirstNumber = 7;
constexpr size_t kPageFlags = 8;
constexpr uint8_t kPageFacing = 0x01;
constexpr uint8_t kPageMirror = 0x02;
constexpr uint8_t kPageLandscape = 0x04;
constexpr uint8_t kPageWidowControl = 0x08;

struct PageSetup {
    std::array<uint8_t, kPageSetupSize> bytes{85, 110, 12, 12, 10, 10, 0, 1, 0, 0};

    uint8_t& operator[](size_t i) { return bytes[i]; }
    uint8_t operator[](size_t i) const { return bytes[i]; }
    uint8_t* data() { return bytes.data(); }
    const uint8_t* data() const { return bytes.data(); }
    bool operator==(const PageSetup&) const = default;
};

inline constexpr CharFormat kDefaultCharFormat{};
inline constexpr ParagraphFormat kDefaultParagraphFormat{};
inline constexpr DocumentSettings kDefaultDocumentSettings{};
inline constexpr PageSetup kDefaultPageSetup{};

// Entries 0-15 text colours (0 = default black), 16-31 the highlight palette;
// each: palette byte, red, green, blue.
inline constexpr std::array<uint8_t, kColorTableSize> kDefaultColorTable{
    0xD8, 0, 0, 0,       0xD9, 128, 128, 0,   0xDA, 128, 64, 0,    0xDB, 0, 128, 0,
    0xDC, 0, 64, 0,      0xDD, 0, 96, 128,    0xDE, 0, 0, 128,     0xDF, 0, 0, 64,
    0xE0, 0, 0, 24,      0xE1, 96, 0, 96,     0xE2, 56, 0, 56,     0xE3, 192, 0, 0,
    0xE4, 96, 0, 0,      0xE5, 192, 96, 0,    0xE6, 96, 96, 96,    0xE7, 64, 64, 64,
    0xE8, 255, 255, 255, 0xE9, 0, 0, 0,       0xEA, 0, 4, 255,     0xEB, 0, 255, 255,
    0xEC, 0, 255, 0,     0xED, 255, 4, 255,   0xEE, 255, 4, 0,     0xEF, 255, 255, 0,
    0xF0, 0, 4, 127,     0xF1, 0, 129, 127,   0xF2, 0, 129, 0,     0xF3, 127, 4, 127,
    0xF4, 127, 4, 0,     0xF5, 125, 127, 0,   0xF6, 127, 129, 127, 0xF7, 193, 195, 193,
};

// --- unit conversions between writer units (twips, half-points) and fields ---
// Divisions truncate toward zero. Values too large for a field saturate at
// the field's range instead of wrapping into it or into neighbouring bits.

// A signed value taken as a 16-bit number: saturated, not wrapped.
constexpr int saturate16(int value) { return std::clamp(value, -32768, 32767); }

// Page setup bytes 0-6: tenths of an inch.
constexpr uint8_t pageUnitsFromTwips(int twips) {
    return static_cast<uint8_t>(std::clamp(twips / 144, 0, 255));
}
constexpr int twipsFromPageUnits(uint8_t units) { return units * 144; }

// Space before and after: points, unsigned.
constexpr uint8_t pointsFromTwips(int twips) {
    return static_cast<uint8_t>(std::clamp(saturate16(twips) / 20, 0, 255));
}
constexpr int twipsFromPoints(uint8_t points) { return points * 20; }

// Indents: units of 36 twips, stored as a signed byte.
constexpr uint8_t indentFromTwips(int twips) {
    return static_cast<uint8_t>(std::clamp(saturate16(twips) / 36, -128, 127) & 0xFF);
}
constexpr int twipsFromIndent(uint8_t units) { return static_cast<int8_t>(units) * 36; }

// Line spacing byte 7 from twips: positive = at least, negative = exactly.
constexpr uint8_t lineSpacingFromTwips(int twips) {
    int v = saturate16(twips);
    if (v == 0) return kLineAuto;
    uint8_t mode = v > 0 ? kLineAtLeast : kLineExactly;
    int points = (v > 0 ? v : -v) / 20;
    return static_cast<uint8_t>(mode | std::min(points, int{kLineValueMask}));
}
// Twips of byte 7: negative for the exactly mode, 0 for automatic.
constexpr int twipsFromLineSpacing(uint8_t lineSpacing) {
    int value = lineSpacing & kLineValueMask;
    switch (lineSpacing & kLineModeMask) {
        case kLineMultiple: return value * 120;
        case kLineAtLeast: return value * 20;
        case kLineExactly: return value * -20;
        default: return 0;
    }
}
// Byte 7 after turning on the multiple mode: the spacing in half lines. The
// exactly mode contributes the magnitude of its spacing.
constexpr uint8_t lineSpacingToMultiple(uint8_t lineSpacing) {
    int twips = twipsFromLineSpacing(lineSpacing);
    int halfLines = (twips < 0 ? -twips : twips) / 120;
    return static_cast<uint8_t>(kLineMultiple | std::min(halfLines, int{kLineValueMask}));
}

// Font size byte: half-points.
constexpr uint8_t fontSizeByte(int halfPoints) {
    return static_cast<uint8_t>(std::clamp(halfPoints, 0, 255));
}
// Style byte: kept only with a style sheet; numbers outside 0..255 become 0.
constexpr uint8_t styleByte(int styleNumber, bool haveStyleSheet) {
    return haveStyleSheet && styleNumber >= 0 && styleNumber <= 255
               ? static_cast<uint8_t>(styleNumber)
               : 0;
}
constexpr uint8_t outlineLevelBits(int level) {
    return static_cast<uint8_t>(std::clamp(level, 0, int{kOutlineMask}));
}
constexpr uint8_t pageNumberByte(int firstPage) {
    return static_cast<uint8_t>(std::clamp(firstPage, 0, 255));
}
constexpr uint16_t languageWord(int languageId) {
    return static_cast<uint16_t>(std::clamp(languageId, 0, 65535));
}
// Highlight numbers above 8 (or negative) are stored as none.
constexpr uint8_t highlightNumber(int colorNumber) {
    return colorNumber >= 0 && colorNumber <= kMaxHighlight ? static_cast<uint8_t>(colorNumber)
                                                            : 0;
}

}  // namespace vel
