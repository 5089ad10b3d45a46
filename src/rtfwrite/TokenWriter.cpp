#include "rtfwrite/TokenWriter.h"

#include <cstring>

#include "rtfread/Token.h"
#include "writer/RichFormat.h"

namespace vel {

TokenWriter::TokenWriter(OutputStream& out, TokenFactory& factory, int charSet, uint16_t codePage)
    : AbstractWriter(out, charSet, codePage), factory(factory) {}

bool TokenWriter::writeTokenText(Token* token) { return writeToken(token->toString()); }

// --- added by the token writer ---

bool TokenWriter::writeFontEntry(const char* name, uint8_t charset, uint8_t family,
                                 uint8_t pitch) {
    ++fontCount;
    return writeToken(factory.fontEntry(name, charset, family, pitch));
}

bool TokenWriter::writeRawBytes(const char* data, unsigned length) {
    // writeBytes answers a short count or an index, not only -1, when the
    // stream stops taking bytes part way.
    return outputStream.writeBytes(data, length) == static_cast<int>(length);
}

bool TokenWriter::writeToken(const char* text) {
    if (text == nullptr) return true;  // no text: nothing to write
    return writeRawBytes(text, static_cast<unsigned>(std::strlen(text)));
}

// --- document frame and settings ---

bool TokenWriter::writeDocumentHeader(uint32_t, uint32_t, uint32_t, uint32_t) {
    return writeToken(factory.documentStart());
}

bool TokenWriter::endDocument() { return writeToken(factory.documentEnd()) && flush(); }

bool TokenWriter::setDefaultLanguage(int language) {
    return writeTokenText(factory.defaultLanguageToken(language));
}
bool TokenWriter::setPaperWidth(int twips) { return writeTokenText(factory.paperWidthToken(twips)); }
bool TokenWriter::setPaperHeight(int twips) {
    return writeTokenText(factory.paperHeightToken(twips));
}
bool TokenWriter::setLeftMargin(int twips) { return writeTokenText(factory.leftMarginToken(twips)); }
bool TokenWriter::setRightMargin(int twips) {
    return writeTokenText(factory.rightMarginToken(twips));
}
bool TokenWriter::setTopMargin(int twips) { return writeTokenText(factory.topMarginToken(twips)); }
bool TokenWriter::setBottomMargin(int twips) {
    return writeTokenText(factory.bottomMarginToken(twips));
}
bool TokenWriter::setGutter(int twips) { return writeTokenText(factory.gutterToken(twips)); }
bool TokenWriter::setPageNumberStart(int number) {
    return writeTokenText(factory.pageNumberStartToken(number));
}
bool TokenWriter::setFacingPages(bool on) { return writeTokenText(factory.facingPagesToken(on)); }
bool TokenWriter::setMirrorMargins(bool on) {
    return writeTokenText(factory.mirrorMarginsToken(on));
}
bool TokenWriter::setLandscape(bool on) { return writeTokenText(factory.landscapeToken(on)); }
bool TokenWriter::setWidowControl(bool on) { return writeTokenText(factory.widowControlToken(on)); }
bool TokenWriter::setViewKind(int kind) { return writeTokenText(factory.viewKindToken(kind)); }

// --- font table, colour table ---

bool TokenWriter::beginFontTable() { return writeToken(factory.fontTableStart()); }
bool TokenWriter::endFontTable() { return writeToken(factory.fontTableEnd()); }
bool TokenWriter::beginColorTable() { return writeToken(factory.colorTableStart()); }
bool TokenWriter::endColorTable() { return writeToken(factory.colorTableEnd()); }
bool TokenWriter::addColor(uint8_t red, uint8_t green, uint8_t blue) {
    return writeToken(factory.colorEntry(red, green, blue));
}

// Colour table block: 32 entries of 4 bytes (palette, red, green, blue).
//   entries  0-15  text colours (0 = automatic, never written)
//   entries 16-31  highlight colours (16 never written)
// Resulting RTF colour numbers: 1-7 highlights 1-7, 8 white, 9-16 highlights
// 8-15, 17-31 text colours 1-15.
bool TokenWriter::writeColorTableBlock(const unsigned char* table, uint16_t length) {
    constexpr unsigned kHighlightHalf = kColorTableSize / 2;
    if (length < kColorTableSize) return false;  // the block is read whole
    auto add = [&](unsigned entryOffset) {
        const unsigned char* entry = table + entryOffset;
        return addColor(entry[1], entry[2], entry[3]);
    };
    // A failed brace is reported like a failed entry: the group would be broken.
    if (!beginColorTable()) return false;
    for (unsigned i = 1; i <= 7; ++i) {
        if (!add(kHighlightHalf + 4 * i)) return false;
    }
    if (!addColor(255, 255, 255)) return false;
    for (unsigned i = 8; i <= 15; ++i) {
        if (!add(kHighlightHalf + 4 * i)) return false;
    }
    for (unsigned i = 1; i <= 15; ++i) {
        if (!add(4 * i)) return false;
    }
    return endColorTable();
}

// --- character formatting ---

bool TokenWriter::resetCharFormat() { return writeTokenText(factory.plainToken()); }
bool TokenWriter::setBold(bool on) { return writeTokenText(factory.boldToken(on)); }
bool TokenWriter::setItalic(bool on) { return writeTokenText(factory.italicToken(on)); }
bool TokenWriter::setUnderline(bool on) { return writeTokenText(factory.underlineToken(on)); }
bool TokenWriter::setStrikeout(bool on) { return writeTokenText(factory.strikeoutToken(on)); }
bool TokenWriter::setSuperscript(bool on) { return writeTokenText(factory.superscriptToken(on)); }
bool TokenWriter::setSubscript(bool on) { return writeTokenText(factory.subscriptToken(on)); }
bool TokenWriter::setTextColor(int colorNumber) {
    return writeTokenText(factory.textColorToken(colorNumber));
}
bool TokenWriter::setHighlightColor(int colorNumber) {
    return writeTokenText(factory.highlightToken(colorNumber));
}
bool TokenWriter::setFontSize(int halfPoints) {
    return writeTokenText(factory.fontSizeToken(halfPoints));
}
bool TokenWriter::setFont(int fontNumber) { return writeTokenText(factory.fontToken(fontNumber)); }

// --- paragraphs ---

bool TokenWriter::endParagraph() { return writeTokenText(factory.paragraphEndToken()); }
bool TokenWriter::resetParagraphFormat() { return writeTokenText(factory.paragraphResetToken()); }
bool TokenWriter::setStyle(int styleNumber) {
    return writeTokenText(factory.styleToken(styleNumber));
}
bool TokenWriter::setAlignment(int alignment) {
    return writeTokenText(factory.alignmentToken(alignment));
}
bool TokenWriter::setSpaceBefore(int twips) {
    return writeTokenText(factory.spaceBeforeToken(twips));
}
bool TokenWriter::setSpaceAfter(int twips) { return writeTokenText(factory.spaceAfterToken(twips)); }
bool TokenWriter::setLeftIndent(int twips) { return writeTokenText(factory.leftIndentToken(twips)); }
bool TokenWriter::setRightIndent(int twips) {
    return writeTokenText(factory.rightIndentToken(twips));
}
bool TokenWriter::setFirstLineIndent(int twips) {
    return writeTokenText(factory.firstLineIndentToken(twips));
}
bool TokenWriter::setPageBreakBefore(bool on) {
    return writeTokenText(factory.pageBreakBeforeToken(on));
}
bool TokenWriter::setKeepTogether(bool on) { return writeTokenText(factory.keepTogetherToken(on)); }
bool TokenWriter::setKeepWithNext(bool on) { return writeTokenText(factory.keepWithNextToken(on)); }
bool TokenWriter::setLineSpacing(int twips) {
    return writeTokenText(factory.lineSpacingToken(twips));
}
bool TokenWriter::setLineSpacingMultiple(bool on) {
    return writeTokenText(factory.lineSpacingMultipleToken(on ? 1 : 0));
}
bool TokenWriter::setOutlineLevel(int level) {
    return writeTokenText(factory.outlineLevelToken(level));
}
bool TokenWriter::pageBreak() { return writeTokenText(factory.pageBreakToken()); }

// --- encoded records ---

// Character format record (see writer/RichFormat.h):
//   byte 0  font index
//   byte 1  font size, half-points
//   byte 2  bits 0-3 text colour index, bits 4-7 highlight number
//   byte 3  bit 0 bold, 1 italic, 2 underline, 3 strikeout, 4 superscript,
//           5 subscript, 7 special run (colours then count as 0)
bool TokenWriter::writeCharFormat(const unsigned char* format, uint16_t) {
    const unsigned flags = format[3];
    if (fontCount != 0 && !setFont(format[0])) return false;
    if (!setBold(flags & kCharBold) || !setUnderline(flags & kCharUnderline) ||
        !setItalic(flags & kCharItalic) || !setStrikeout(flags & kCharStrikeout)) {
        return false;
    }
    if ((flags & (kCharSuperscript | kCharSubscript)) == 0) {
        if (!writeToken(factory.noSuperSubToken()->toString())) return false;
    } else if (flags & kCharSuperscript) {
        if (!setSuperscript(true)) return false;
    } else if (!setSubscript(true)) {
        return false;
    }
    if (!setFontSize(format[1])) return false;
    const bool special = (flags & kCharSpecial) != 0;
    const int text = special ? 0 : (format[2] & kTextColorMask);
    const int highlight = special ? 0 : (format[2] >> 4);
    // Text colours follow the 16 highlight entries of the written table.
    if (!setTextColor(text != 0 ? text + 16 : 0)) return false;
    return setHighlightColor(highlight);
}

// Paragraph format record (see writer/RichFormat.h):
//   byte 0  space before, points        byte 1  space after, points
//   byte 2  left indent, 36 twips (signed)
//   byte 3  first-line indent (signed)  byte 4  right indent (signed)
//   byte 5  bits 0-1 alignment, bit 5 page break before, 6 keep, 7 keep next
//   byte 6  style number
//   byte 7  line spacing: bits 6-7 mode, bits 0-5 value
//   byte 8  bits 0-3 outline level + 1 (0 = none)
bool TokenWriter::writeParagraphFormat(const unsigned char* format) {
    const unsigned flags = format[kParaFlags];
    if (!resetParagraphFormat() || !setStyle(format[kParaStyle]) ||
        !setAlignment(flags & kAlignMask) ||
        !setFirstLineIndent(twipsFromIndent(format[kParaFirstIndent])) ||
        !setLeftIndent(twipsFromIndent(format[kParaLeftIndent])) ||
        !setRightIndent(twipsFromIndent(format[kParaRightIndent])) ||
        !setSpaceBefore(twipsFromPoints(format[kParaSpaceBefore])) ||
        !setSpaceAfter(twipsFromPoints(format[kParaSpaceAfter])) ||
        !setPageBreakBefore(flags & kPageBreakBefore) || !setKeepTogether(flags & kKeepTogether) ||
        !setKeepWithNext(flags & kKeepWithNext)) {
        return false;
    }
    const int outline = format[kParaOutline] & kOutlineMask;
    if (outline != 0 && !setOutlineLevel(outline - 1)) return false;
    const uint8_t lineSpacing = format[kParaLineSpacing];
    const unsigned mode = lineSpacing & kLineModeMask;
    if (mode == kLineAuto) return true;
    return setLineSpacing(twipsFromLineSpacing(lineSpacing)) &&
           setLineSpacingMultiple(mode == kLineMultiple);
}

}  // namespace vel
