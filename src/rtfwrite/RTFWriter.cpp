#include "rtfwrite/RTFWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rtfread/CharacterTables.h"
#include "rtfwrite/RTFEscape.h"

namespace vel {

namespace {

constexpr int kMacCharSet = 77;
constexpr uint16_t kMacCodePage = 10000;

// What writeByte makes of each byte value when escaping: nullptr for a byte
// written as it is, else the text that replaces it. Backslash and braces are
// escaped; the writable special characters become their keyword; other bytes
// above 127 become hex escapes (in Mac Roman for a Mac document). With
// lines, a line feed is held as the end of a paragraph and the line feed.
class EscapeTable {
public:
    EscapeTable(bool mac, bool lines) : lineByte(lines ? '\n' : '\\') {
        for (int b = 0; b < 256; ++b) {
            if (lines && b == '\n') {
                texts[b] = "\\par \n";
            } else if (b == '\\' || b == '{' || b == '}') {
                texts[b] = std::string("\\") + static_cast<char>(b);
            } else if (const char* keyword = specialKeyword(b)) {
                texts[b] = spellKeyword(keyword);
            } else if (b > 127) {
                char escape[16];
                std::snprintf(escape, sizeof escape, "\\'%x",
                              static_cast<unsigned>(mac ? ansiToMac(b) : b));
                texts[b] = escape;
            }
            escaped[b] = !texts[b].empty();
            if (escaped[b] && b < 0x80 && !isAsciiEscapeCandidate(static_cast<unsigned char>(b)) && b != lineByte) {
                blockScanSafe = false;
            }
        }
    }

    // The end of the stretch from p that needs no escape: 16 (or eight)
    // bytes at a time while none of them is 0x80 or above or one of the
    // ASCII bytes that may need an escape, then byte by byte.
    const unsigned char* plainEnd(const unsigned char* p, const unsigned char* end) const {
        if (blockScanSafe) {
#if defined(__SSE2__)
            const __m128i backslash = _mm_set1_epi8('\\');
            const __m128i open = _mm_set1_epi8('{');
            const __m128i close = _mm_set1_epi8('}');
            const __m128i tab = _mm_set1_epi8('\t');
            const __m128i line = _mm_set1_epi8(static_cast<char>(lineByte));
            auto candidates = [&](const unsigned char* at) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
                const __m128i hit = _mm_or_si128(
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, backslash), _mm_cmpeq_epi8(x, open)),
                                 _mm_or_si128(_mm_cmpeq_epi8(x, close), _mm_cmpeq_epi8(x, tab))),
                    _mm_cmpeq_epi8(x, line));
                // The high bit of x marks the bytes from 0x80 on.
                return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(hit, x)));
            };
            // A candidate is looked up in the table: one may need no escape.
            while (end - p >= 16) {
                const unsigned char* at = nullptr;
                for (; end - p >= 16; p += 16) {
                    if (const unsigned mask = candidates(p); mask != 0) {
                        at = p + std::countr_zero(mask);
                        break;
                    }
                }
                if (at == nullptr) {
                    if (p == end) return end;
                    // The last bytes as the end of one more block of 16,
                    // the bytes before p left out.
                    const unsigned mask = candidates(end - 16) >> static_cast<unsigned>(16 - (end - p));
                    if (mask == 0) return end;
                    at = p + std::countr_zero(mask);
                }
                if (escaped[*at]) return at;
                p = at + 1;
            }
#endif
            while (end - p >= 8) {
                uint64_t block;
                std::memcpy(&block, p, 8);
                if (hasEscapeCandidate(block)) break;
                p += 8;
            }
        }
        while (p != end && !escaped[*p]) ++p;
        return p;
    }

    // Whether the byte needs an escape: one load per byte of text.
    bool needsEscape(unsigned char b) const { return escaped[b]; }
    const std::string& text(unsigned char b) const { return texts[b]; }

    // nullptr when the byte needs no escape.
    const std::string* find(int b) const {
        return texts[b].empty() ? nullptr : &texts[b];
    }

private:
    static const char* specialKeyword(int b) {
        for (const SpecialCharacter& special : kAnsiSpecialCharacters) {
            if (special.writable && special.code == b) return special.name;
        }
        return nullptr;
    }
    // A backslash unless the keyword starts with one (and is longer than one
    // character), the keyword, and a blank unless it ends in one.
    static std::string spellKeyword(std::string_view keyword) {
        std::string text;
        if (!(keyword.size() > 1 && keyword.front() == '\\')) text.push_back('\\');
        text.append(keyword);
        if (keyword.empty() || keyword.back() != ' ') text.push_back(' ');
        return text;
    }

    static bool isAsciiEscapeCandidate(unsigned char b) {
        return b == '\\' || b == '{' || b == '}' || b == '\t';
    }
    bool hasEscapeCandidate(uint64_t block) const {
        constexpr uint64_t kOnes = 0x0101010101010101u;
        constexpr uint64_t kHighs = 0x8080808080808080u;
        // A byte of v is zero where block holds the byte searched for.
        auto hasZeroByte = [](uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
        return (block & kHighs) != 0 || hasZeroByte(block ^ (kOnes * '\\')) ||
               hasZeroByte(block ^ (kOnes * '{')) || hasZeroByte(block ^ (kOnes * '}')) ||
               hasZeroByte(block ^ (kOnes * '\t')) || hasZeroByte(block ^ (kOnes * lineByte));
    }

    // The line feed where it is escaped, else a byte already scanned for.
    unsigned char lineByte;
    std::array<std::string, 256> texts;
    std::array<bool, 256> escaped{};
    // Every ASCII byte with an escape is a candidate of the block scan.
    bool blockScanSafe = true;
};

const EscapeTable& escapeTable(bool mac) {
    static const EscapeTable ansi(false, false);
    static const EscapeTable macintosh(true, false);
    return mac ? macintosh : ansi;
}

const EscapeTable& lineEscapeTable(bool mac) {
    static const EscapeTable ansi(false, true);
    static const EscapeTable macintosh(true, true);
    return mac ? macintosh : ansi;
}

// Appends bytes escaped by table: single-byte text.
void appendEscaped(std::string& scratch, const EscapeTable& table, const unsigned char* bytes, unsigned length) {
    // The stretches that need no escape are copied whole.
    const unsigned char* end = bytes + length;
    for (const unsigned char* p = bytes;;) {
        const unsigned char* stop = table.plainEnd(p, end);
        scratch.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(stop - p));
        if (stop == end) break;
        scratch.append(table.text(*stop));
        p = stop + 1;
    }
}

// Charsets whose text is in the font's own code page rather than the
// document's: all but ANSI (0) and default (1).
bool isCodePageCharset(int charset) { return charset != 0 && charset != 1; }

// The first bytes of the double-byte characters of the charset's code page;
// none for a single-byte code page.
bool isLeadByte(int charset, unsigned char b) {
    switch (charset) {
    case 128:  // Shift-JIS
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 129:  // Hangul
    case 134:  // GB2312
    case 136:  // Big5
        return b >= 0x81 && b <= 0xFE;
    case 130:  // Johab
        return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
    default:
        return false;
    }
}

void appendHexEscape(std::string& out, unsigned char b) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char escape[4] = {'\\', '\'', kHex[b >> 4], kHex[b & 0x0F]};
    out.append(escape, 4);
}

// Spells control words into a fixed buffer, as the token factory spells
// them: backslash, name, parameter, delimiter blank. The formats of a run or
// a paragraph fit in kCapacity characters.
class Spelling {
public:
    static constexpr std::size_t kCapacity = 256;

    template <std::size_t N>
    void word(const char (&name)[N]) {
        *end++ = '\\';
        std::memcpy(end, name, N - 1);
        end += N - 1;
        *end++ = ' ';
    }
    template <std::size_t N>
    void word(const char (&name)[N], int parameter) {
        *end++ = '\\';
        std::memcpy(end, name, N - 1);
        end += N - 1;
        // Most parameters are a format byte: up to three digits.
        if (parameter >= 0 && parameter < 1000) {
            const auto v = static_cast<unsigned>(parameter);
            if (v >= 100) *end++ = static_cast<char>('0' + v / 100);
            if (v >= 10) *end++ = static_cast<char>('0' + v / 10 % 10);
            *end++ = static_cast<char>('0' + v % 10);
        } else {
            end = std::to_chars(end, end + 12, parameter).ptr;
        }
        *end++ = ' ';
    }
    // An on flag as the bare word, an off flag with the parameter 0.
    template <std::size_t N>
    void flag(const char (&name)[N], bool on) {
        if (on) {
            word(name);
        } else {
            word(name, 0);
        }
    }
    void appendTo(std::string& out) const { out.append(text, size()); }
    const char* data() const { return text; }
    std::size_t size() const { return static_cast<std::size_t>(end - text); }

private:
    char text[kCapacity];
    char* end = text;
};

// Text is escaped into the scratch text in pieces of this size, so that a
// long text does not make it grow with the text.
constexpr unsigned kTextPiece = 16384;

}  // namespace

RTFWriter::RTFWriter(OutputStream& out, bool escapeText, int charSet, uint16_t codePage)
    : TokenWriter(out, rtfFactory, charSet, codePage), escapeText(escapeText) {}

bool RTFWriter::putByte(int byte) {
    if (holding) {
        scratch.push_back(static_cast<char>(byte & 0xFF));
        return scratch.size() < kHeldWriteSize || writeHeld();
    }
    return outputStream.put(byte & 0xFF) != -1;
}

bool RTFWriter::writeRawBytes(const char* data, unsigned length) {
    if (!holding) return TokenWriter::writeRawBytes(data, length);
    scratch.append(data, length);
    return scratch.size() < kHeldWriteSize || writeHeld();
}

bool RTFWriter::writeHeld() {
    if (scratch.empty()) return true;
    const bool ok = TokenWriter::writeRawBytes(scratch.data(), static_cast<unsigned>(scratch.size()));
    scratch.clear();
    return ok;
}

bool RTFWriter::flush() { return writeHeld() && TokenWriter::flush(); }

// --- basic output ---

int RTFWriter::currentCharset() const {
    return currentFont >= 0 && static_cast<std::size_t>(currentFont) < fontCharsets.size()
               ? fontCharsets[static_cast<std::size_t>(currentFont)]
               : 0;
}

bool RTFWriter::writeScratch() {
    if (holding && scratch.size() < kHeldWriteSize) return true;
    return writeHeld();
}

void RTFWriter::appendText(const unsigned char* bytes, unsigned length) {
    const int charset = currentCharset();
    if (isCodePageCharset(charset)) {
        appendCodePageText(bytes, length, charset);
        return;
    }
    appendEscaped(scratch, escapeTable(charSet == kMacCharSet), bytes, length);
}

void RTFWriter::appendCodePageText(const unsigned char* bytes, unsigned length, int charset) {
    // Below 0x80 the code pages agree with ASCII: the ANSI escapes apply.
    const EscapeTable& ascii = escapeTable(false);
    for (unsigned i = 0; i < length; ++i) {
        const unsigned char b = bytes[i];
        if (leadBytePending) {
            leadBytePending = false;
            appendHexEscape(scratch, b);
        } else if (b >= 0x80) {
            leadBytePending = isLeadByte(charset, b);
            appendHexEscape(scratch, b);
        } else if (ascii.needsEscape(b)) {
            scratch.append(ascii.text(b));
        } else {
            scratch.push_back(static_cast<char>(b));
        }
    }
}

bool RTFWriter::writeByte(int byte) {
    if (!escapeText) return putByte(byte);
    // A char that was widened with its sign counts as its byte.
    const int value = (byte & 0xFF00) == 0xFF00 ? byte & 0xFF : byte;
    if (value >= 0 && value <= 255) {
        const auto b = static_cast<unsigned char>(value);
        if (isCodePageCharset(currentCharset())) {
            appendCodePageText(&b, 1, currentCharset());
            return writeScratch();
        }
        const EscapeTable& table = escapeTable(charSet == kMacCharSet);
        if (table.needsEscape(b)) {
            const std::string& text = table.text(b);
            return writeRawBytes(text.data(), static_cast<unsigned>(text.size()));
        }
    } else if (value > 255) {
        char escape[16];
        std::snprintf(escape, sizeof escape, "\\'%x", static_cast<unsigned>(value));
        return writeToken(escape);
    }
    return putByte(byte);
}

bool RTFWriter::writeBytes(const void* data, unsigned length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!escapeText) return writeRawBytes(reinterpret_cast<const char*>(bytes), length);
    for (unsigned done = 0; done < length;) {
        const unsigned piece = std::min(length - done, kTextPiece);
        appendText(bytes + done, piece);
        if (!writeScratch()) return false;
        done += piece;
    }
    return true;
}

void RTFWriter::holdText(const void* data, unsigned length) {
    if (!escapeText) {
        scratch.append(static_cast<const char*>(data), length);
        return;
    }
    appendText(static_cast<const unsigned char*>(data), length);
}

void RTFWriter::holdLines(const void* data, unsigned length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!escapeText || isCodePageCharset(currentCharset())) {
        // Line by line: a paragraph end also ends a double-byte character.
        for (unsigned k = 0; k < length;) {
            if (escapeText && bytes[k] == '\n') holdParagraphEnd();
            const void* feed = std::memchr(bytes + k + 1, '\n', length - k - 1);
            const unsigned end = feed != nullptr ? static_cast<unsigned>(static_cast<const unsigned char*>(feed) - bytes) : length;
            holdText(bytes + k, end - k);
            k = end;
        }
        return;
    }
    appendEscaped(scratch, lineEscapeTable(charSet == kMacCharSet), bytes, length);
}

void RTFWriter::holdParagraphEnd() {
    leadBytePending = false;
    scratch.append("\\par ");
}

bool RTFWriter::writeTextRun(const unsigned char* format, const char* text, unsigned length) {
    appendCharFormat(format);
    if (!escapeText) {
        scratch.append(text, length);
        return writeScratch();
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    unsigned done = 0;
    do {
        const unsigned piece = std::min(length - done, kTextPiece);
        appendText(bytes + done, piece);
        if (!writeScratch()) return false;
        done += piece;
    } while (done < length);
    return true;
}

bool RTFWriter::writeString(const char* text) {
    if (text == nullptr) return true;
    return writeBytes(text, static_cast<unsigned>(std::strlen(text)));
}

// --- document frame ---

bool RTFWriter::beginDocument() {
    return writeToken(rtfFactory.documentStart()) &&
           writeTokenText(rtfFactory.charsetToken(charSet)) &&
           writeTokenText(rtfFactory.codePageToken(codePage));
}

bool RTFWriter::setStyleSheet(const char* rtfText) { return writeToken(rtfText); }
bool RTFWriter::setDocumentInfo(const char* rtfText) { return writeToken(rtfText); }

bool RTFWriter::setFontAndSize(int fontNumber, int halfPoints) {
    return setFont(fontNumber) && setFontSize(halfPoints);
}

bool RTFWriter::writeLineEnd(bool) { return putByte('\n'); }

// --- paragraphs ---

bool RTFWriter::setStyle(int styleNumber) {
    return styleNumber == 0 || TokenWriter::setStyle(styleNumber);
}
bool RTFWriter::setPageBreakBefore(bool on) { return !on || TokenWriter::setPageBreakBefore(on); }
bool RTFWriter::setKeepTogether(bool on) { return !on || TokenWriter::setKeepTogether(on); }
bool RTFWriter::setKeepWithNext(bool on) { return !on || TokenWriter::setKeepWithNext(on); }

// --- objects in the text ---

bool RTFWriter::insertBookmark(const char* name) {
    const std::string_view plain(name != nullptr ? name : "");
    if (plain.size() > kMaxBookmarkName) return false;
    const std::string escaped = escapedName(plain);
    std::string text;
    text.reserve(2 * escaped.size() + 32);
    text.append("{\\*\\bkmkstart ").append(escaped).append("}{\\*\\bkmkend ");
    text.append(escaped).append("}");
    return writeRawBytes(text.data(), static_cast<unsigned>(text.size()));
}

bool RTFWriter::writeFootnote(const char* text, bool endnote) {
    std::string group = "{\\super\\chftn }{\\footnote";
    if (endnote) group.append("\\ftnalt");
    group.append("\\pard\\plain {\\super\\chftn }");
    appendNoteText(group, text != nullptr ? text : "");
    group.push_back('}');
    return writeFootnoteGroup(group.c_str());
}

bool RTFWriter::writeAnnotation(const char*, const char* text) {
    std::string group = "{\\*\\annotation\\pard\\plain {\\fs16 \\chatn }";
    appendNoteText(group, text != nullptr ? text : "");
    group.push_back('}');
    return writeAnnotationGroup(group.c_str());
}

bool RTFWriter::writeAnnotationMark() { return writeToken("\\") && writeToken("chatn"); }

bool RTFWriter::insertPicture(const char*, const void* data, unsigned length) {
    return writeRawBytes(static_cast<const char*>(data), length);
}

bool RTFWriter::writePageSetup(const unsigned char* record) {
    const unsigned flags = record[kPageFlags];
    return setPaperWidth(twipsFromPageUnits(record[kPagePaperWidth])) &&
           setPaperHeight(twipsFromPageUnits(record[kPagePaperHeight])) &&
           setLeftMargin(twipsFromPageUnits(record[kPageLeftMargin])) &&
           setRightMargin(twipsFromPageUnits(record[kPageRightMargin])) &&
           setTopMargin(twipsFromPageUnits(record[kPageTopMargin])) &&
           setBottomMargin(twipsFromPageUnits(record[kPageBottomMargin])) &&
           setGutter(twipsFromPageUnits(record[kPageGutter])) &&
           setPageNumberStart(record[kPageFirstNumber]) && setFacingPages(flags & kPageFacing) &&
           setMirrorMargins(flags & kPageMirror) && setLandscape(flags & kPageLandscape) &&
           setWidowControl(flags & kPageWidowControl);
}

bool RTFWriter::writeFontEntry(const char* name, uint8_t charset, uint8_t family, uint8_t pitch) {
    // In a Mac document the Mac charset is the document's own: its text is
    // converted like that of ANSI fonts.
    fontCharsets.push_back(charSet == kMacCharSet && charset == kMacCharSet ? 0 : charset);
    if (charSet == kMacCharSet && codePage == kMacCodePage && charset == 0) charset = kMacCharSet;
    return TokenWriter::writeFontEntry(name, charset, family, pitch);
}

// --- formatting of runs and paragraphs ---
// The same keywords as the token writer's operations, spelled straight into
// one text: these are written for every run and paragraph.

void RTFWriter::appendCharFormat(const unsigned char* format) {
    const unsigned flags = format[3];
    leadBytePending = false;
    if (fontCount != 0) currentFont = format[0];
    uint32_t bytes;
    std::memcpy(&bytes, format, 4);
    const uint64_t key = bytes | (uint64_t{fontCount != 0} << 32) | (uint64_t{1} << 40);
    SpelledFormat& known = spelledFormats[(bytes * 2654435761u) >> (32 - kSpelledFormatBits)];
    if (known.key == key) {
        scratch.append(known.text.data(), known.length);
        return;
    }
    Spelling spelled;
    if (fontCount != 0) spelled.word("f", format[0]);
    spelled.flag("b", flags & kCharBold);
    spelled.flag("ul", flags & kCharUnderline);
    spelled.flag("i", flags & kCharItalic);
    spelled.flag("strike", flags & kCharStrikeout);
    if ((flags & (kCharSuperscript | kCharSubscript)) == 0) {
        spelled.word("nosupersub");
    } else if (flags & kCharSuperscript) {
        spelled.word("super");
    } else {
        spelled.word("sub");
    }
    spelled.word("fs", format[1]);
    const bool special = (flags & kCharSpecial) != 0;
    const int text = special ? 0 : (format[2] & kTextColorMask);
    const int highlight = special ? 0 : (format[2] >> 4);
    // Text colours follow the 16 highlight entries of the written table;
    // highlight numbers from 8 on pass the inserted white.
    spelled.word("cf", text != 0 ? text + 16 : 0);
    spelled.word("highlight", highlight > 7 ? highlight + 1 : highlight);
    spelled.appendTo(scratch);
    if (spelled.size() <= known.text.size()) {
        known.key = key;
        known.length = static_cast<uint8_t>(spelled.size());
        std::memcpy(known.text.data(), spelled.data(), spelled.size());
    }
}

bool RTFWriter::writeCharFormat(const unsigned char* format, uint16_t) {
    appendCharFormat(format);
    return writeScratch();
}

bool RTFWriter::writeParagraphFormat(const unsigned char* format) {
    const unsigned flags = format[kParaFlags];
    Spelling spelled;
    spelled.word("pard");
    if (format[kParaStyle] != 0) spelled.word("s", format[kParaStyle]);
    switch (flags & kAlignMask) {
    case 1:
        spelled.word("qc");
        break;
    case 2:
        spelled.word("qr");
        break;
    case 3:
        spelled.word("qj");
        break;
    default:
        spelled.word("ql");
        break;
    }
    spelled.word("fi", twipsFromIndent(format[kParaFirstIndent]));
    spelled.word("li", twipsFromIndent(format[kParaLeftIndent]));
    spelled.word("ri", twipsFromIndent(format[kParaRightIndent]));
    spelled.word("sb", twipsFromPoints(format[kParaSpaceBefore]));
    spelled.word("sa", twipsFromPoints(format[kParaSpaceAfter]));
    if (flags & kPageBreakBefore) spelled.word("pagebb");
    if (flags & kKeepTogether) spelled.word("keep");
    if (flags & kKeepWithNext) spelled.word("keepn");
    const int outline = format[kParaOutline] & kOutlineMask;
    if (outline != 0) spelled.word("outlinelevel", outline - 1);
    const uint8_t lineSpacing = format[kParaLineSpacing];
    const unsigned mode = lineSpacing & kLineModeMask;
    if (mode != kLineAuto) {
        spelled.word("sl", twipsFromLineSpacing(lineSpacing));
        spelled.word("slmult", mode == kLineMultiple ? 1 : 0);
    }
    spelled.appendTo(scratch);
    return writeScratch();
}

bool RTFWriter::endParagraph() {
    leadBytePending = false;
    return writeRawBytes("\\par ", 5);
}

bool RTFWriter::setFont(int fontNumber) {
    currentFont = fontNumber;
    leadBytePending = false;
    return TokenWriter::setFont(fontNumber);
}

// "\plain" puts the font back to font 0.
bool RTFWriter::resetCharFormat() {
    currentFont = 0;
    leadBytePending = false;
    return TokenWriter::resetCharFormat();
}

// --- added by the RTF writer ---

bool RTFWriter::writeTable(const char* tableRtf) {
    return writeToken("\n") && resetCharFormat() && writeToken("{") && writeToken(tableRtf) &&
           writeToken("}");
}

bool RTFWriter::writeFootnoteGroup(const char* rtf) { return writeToken(rtf); }
bool RTFWriter::writeAnnotationGroup(const char* rtf) { return writeToken(rtf); }
bool RTFWriter::beginGroup() { return writeToken("{"); }
bool RTFWriter::endGroup() { return writeToken("}"); }

}  // namespace vel
