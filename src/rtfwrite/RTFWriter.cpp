#include "rtfwrite/RTFWriter.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "rtfread/CharacterTables.h"
#include "rtfwrite/RTFEscape.h"

namespace vel {

namespace {

constexpr int kMacCharSet = 77;
constexpr uint16_t kMacCodePage = 10000;

// What writeByte makes of each byte value when escaping: nullptr for a byte
// written as it is, else the text that replaces it. Backslash and braces are
// escaped; the writable special characters become their keyword; other bytes
// above 127 become hex escapes (in Mac Roman for a Mac document).
class EscapeTable {
public:
    explicit EscapeTable(bool mac) {
        for (int b = 0; b < 256; ++b) {
            if (b == '\\' || b == '{' || b == '}') {
                texts[b] = std::string("\\") + static_cast<char>(b);
            } else if (const char* keyword = specialKeyword(b)) {
                texts[b] = spellKeyword(keyword);
            } else if (b > 127) {
                char escape[16];
                std::snprintf(escape, sizeof escape, "\\'%x",
                              static_cast<unsigned>(mac ? ansiToMac(b) : b));
                texts[b] = escape;
            }
        }
    }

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

    std::array<std::string, 256> texts;
};

const EscapeTable& escapeTable(bool mac) {
    static const EscapeTable ansi(false);
    static const EscapeTable macintosh(true);
    return mac ? macintosh : ansi;
}

}  // namespace

RTFWriter::RTFWriter(OutputStream& out, bool escapeText, int charSet, uint16_t codePage)
    : TokenWriter(out, rtfFactory, charSet, codePage), escapeText(escapeText) {}

bool RTFWriter::putByte(int byte) { return outputStream.put(byte & 0xFF) != -1; }

// --- basic output ---

bool RTFWriter::writeByte(int byte) {
    if (!escapeText) return putByte(byte);
    // A char that was widened with its sign counts as its byte.
    const int value = (byte & 0xFF00) == 0xFF00 ? byte & 0xFF : byte;
    if (value >= 0 && value <= 255) {
        if (const std::string* text = escapeTable(charSet == kMacCharSet).find(value)) {
            return writeRawBytes(text->data(), static_cast<unsigned>(text->size()));
        }
    } else if (value > 255) {
        char escape[16];
        std::snprintf(escape, sizeof escape, "\\'%x", static_cast<unsigned>(value));
        return writeToken(escape);
    }
    return putByte(byte);
}

// Same bytes as writeByte for each byte in turn, but the stretches that need
// no escape go to the stream in one call.
bool RTFWriter::writeBytes(const void* data, unsigned length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!escapeText) return writeRawBytes(reinterpret_cast<const char*>(bytes), length);
    const EscapeTable& table = escapeTable(charSet == kMacCharSet);
    unsigned plainStart = 0;
    for (unsigned i = 0; i < length; ++i) {
        const std::string* text = table.find(bytes[i]);
        if (text == nullptr) continue;
        if (!writeRawBytes(reinterpret_cast<const char*>(bytes) + plainStart, i - plainStart) ||
            !writeRawBytes(text->data(), static_cast<unsigned>(text->size()))) {
            return false;
        }
        plainStart = i + 1;
    }
    return writeRawBytes(reinterpret_cast<const char*>(bytes) + plainStart, length - plainStart);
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
    if (charSet == kMacCharSet && codePage == kMacCodePage && charset == 0) charset = kMacCharSet;
    return TokenWriter::writeFontEntry(name, charset, family, pitch);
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
