#include "rtf2doc/RTFToDocParser.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "rtf2doc/TableTextTask.h"
#include "rtfread/RTFFnCommentExtractor.h"
#include "rtfread/RTFTableTextExtractor.h"
#include "streams/StringInputStream.h"
#include "streams/StringOutputStream.h"
#include "writer/Md5.h"

namespace vel {

namespace {

// White space and control characters are skipped between the parts of a table.
bool isSpaceOrControl(int ch) { return ch >= 0 && ch <= ' '; }

bool nameIs(const RTFTokenKeyword& keyword, std::string_view name) { return keyword.is(name); }

// A Mac fragment is read as Mac text, so that its bytes, hex
// escapes and special-character words each reach the text converted once.
// codePage: -1 for none.
template <class Extractor>
bool extractText(std::string_view rtf, bool macCharset, std::string& text, int codePage) {
    StringInputStream in(rtf);
    InputStreamBuffer buffer(in);
    StringOutputStream out;
    Extractor extractor(buffer, out);
    if (macCharset) extractor.readAsMacText();
    if (codePage >= 0) extractor.useCodePage(codePage);
    if (!extractor.parse()) return false;
    text = std::move(out.text());
    return true;
}

// Control words whose number is a colour of the colour table, by what a
// colour the document does not number (index 0) becomes: a foreground or
// border colour falls back to the automatic colour 0, a background or shading
// colour is dropped (no shading); highlights use the highlight palette.
enum class ColourWord { None, Foreground, Background, Highlight };

// The colour words by length, so that each name is compared at a size known
// here and most words of a table (no colour word) by their length alone.
ColourWord colourWordOf(const RTFTokenKeyword& word) {
    using enum ColourWord;
    auto is = [&](std::string_view name) { return nameIs(word, name); };
    switch (word.nameLength()) {
        case 2:
            if (is("cf")) return Foreground;  // text
            if (is("cb")) return Background;  // text background
            return None;
        case 3: return is("ulc") ? Foreground : None;     // underline
        case 4: return is("pncf") ? Foreground : None;    // paragraph numbering text
        case 6: return is("brdrcf") ? Foreground : None;  // any border
        case 5:
            if (is("cfpat")) return Foreground;  // paragraph shading pattern
            if (is("cbpat")) return Background;  // paragraph shading
            return None;
        case 7:
            if (is("chcfpat") || is("clcfpat") || is("trcfpat")) return Foreground;  // character, cell, row pattern
            if (is("chcbpat") || is("clcbpat") || is("trcbpat")) return Background;  // character, cell, row shading
            return None;
        case 9: return is("highlight") ? Highlight : None;
        case 10:
            if (is("clcfpatraw")) return Foreground;
            if (is("clcbpatraw")) return Background;
            return None;
        case 11:
            if (is("tscellcfpat")) return Foreground;  // table style cell shading pattern
            if (is("tscellcbpat")) return Background;  // table style cell shading
            return None;
        default: return None;
    }
}

// One decimal number of a colour entry, as sscanf's %d reads it; false when
// there is no digit.
bool readNumber(std::string_view entry, std::size_t& pos, int& value) {
    bool negative = false;
    if (pos < entry.size() && (entry[pos] == '-' || entry[pos] == '+')) {
        negative = entry[pos] == '-';
        ++pos;
    }
    std::size_t start = pos;
    long long v = 0;
    while (pos < entry.size() && entry[pos] >= '0' && entry[pos] <= '9') {
        if (v < 1000000000LL) v = v * 10 + (entry[pos] - '0');
        ++pos;
    }
    if (pos == start) return false;
    value = static_cast<int>(negative ? -v : v);
    return true;
}

bool readComponent(std::string_view entry, std::size_t& pos, std::string_view word, int& value) {
    if (entry.substr(pos, word.size()) != word) return false;
    pos += word.size();
    return readNumber(entry, pos, value);
}

// "\red%d\green%d\blue%d" (the ";" is not part of the entry).
bool parseColorEntry(std::string_view entry, int& red, int& green, int& blue) {
    std::size_t pos = 0;
    return readComponent(entry, pos, "\\red", red) && readComponent(entry, pos, "\\green", green) &&
           readComponent(entry, pos, "\\blue", blue) && pos == entry.size();
}

// The first backslash followed by "cs" and a digit: a character style word.
std::size_t findStyleWord(std::string_view text) {
    for (std::size_t p = text.find("\\cs"); p != std::string_view::npos;
         p = text.find("\\cs", p + 1)) {
        if (p + 3 < text.size() && text[p + 3] >= '0' && text[p + 3] <= '9') return p;
    }
    return std::string_view::npos;
}

// A footnote of exactly three groups (note, mark, text) gets an automatic
// reference mark in place of its own. Answers false when the text has no
// place for it; the note is then stored as captured.
bool withAutomaticMark(std::string_view note, std::string& out) {
    std::size_t style = findStyleWord(note);
    if (style != std::string_view::npos) {
        std::size_t space = note.find(' ', style);
        if (space == std::string_view::npos) return false;
        std::size_t brace = note.find('{', space + 1);
        if (brace == std::string_view::npos) return false;
        out.assign(note.substr(0, space));
        out += " \\chftn }";
        out += note.substr(brace);
        return true;
    }
    std::size_t second = note.find('{', note.find('{') + 1);
    if (second == std::string_view::npos) return false;
    std::size_t third = note.find('{', second + 1);
    if (third == std::string_view::npos) return false;
    out.assign(note.substr(0, second));
    out += "{\\super \\chftn }";
    out += note.substr(third);
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The data of the pictures in a group read by the picture handler: the hex
// digits of every "\pict" group in pairs (line breaks and other characters
// between them do not count) and the bytes of their "\binN" parts, leaving
// out control words and inner groups such as "{\*\blipuid ...}". A shape
// gives the data of the pictures it holds, in order. A count that runs past
// the group takes what is there.
std::vector<uint8_t> pictureBytes(std::string_view group) {
    std::vector<uint8_t> data;
    data.reserve(group.size() / 2);
    std::vector<bool> pictureLevel;  // per open group: it is a "\pict" group
    int high = -1;  // the first digit of a pair, waiting for its second
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    std::size_t i = 0;
    while (i < group.size()) {
        const char c = group[i++];
        const bool inPicture = !pictureLevel.empty() && pictureLevel.back();
        if (c == '{') {
            pictureLevel.push_back(false);
        } else if (c == '}') {
            if (!pictureLevel.empty()) pictureLevel.pop_back();
        } else if (c == '\\') {
            if (i >= group.size()) break;
            if (!isLetter(group[i])) {
                i += group[i] == '\'' ? 3 : 1;  // "\'xx" or a control symbol
                continue;
            }
            const std::size_t nameStart = i;
            while (i < group.size() && isLetter(group[i])) ++i;
            const std::string_view name = group.substr(nameStart, i - nameStart);
            const bool negative = i < group.size() && group[i] == '-';
            if (negative) ++i;
            unsigned long long count = 0;
            while (i < group.size() && group[i] >= '0' && group[i] <= '9') {
                if (count < group.size()) count = count * 10 + static_cast<unsigned>(group[i] - '0');
                ++i;
            }
            if (i < group.size() && group[i] == ' ') ++i;
            if (name == "pict" && !pictureLevel.empty()) {
                pictureLevel.back() = true;
            } else if (name == "bin" && !negative) {
                const std::size_t n = std::min<std::size_t>(count, group.size() - i);
                if (inPicture) data.insert(data.end(), group.begin() + i, group.begin() + i + n);
                i += n;
            }
        } else if (inPicture) {
            const int v = hexValue(c);
            if (v < 0) continue;
            if (high < 0) {
                high = v;
            } else {
                data.push_back(static_cast<uint8_t>(high << 4 | v));
                high = -1;
            }
        }
    }
    return data;
}

// Applies one descriptive word of a font entry to its charset, family and pitch.
void applyFontWord(const RTFTokenKeyword& word, int& charset, int& family, int& pitch) {
    int value = word.hasParameter() ? word.parameter() : 0;
    if (nameIs(word, "fcharset")) {
        charset = value >= 0 && value <= 255 ? value : 0;
    } else if (nameIs(word, "fprq")) {
        pitch |= value & 0x0F;
    } else {
        // Family words in the order of their family bits 0x10 ... 0x70.
        static constexpr const char* kFamilies[] = {"froman", "fswiss", "fmodern", "fscript",
                                                    "fdecor", "ftech",  "fbidi"};
        for (int i = 0; i < 7; ++i) {
            if (nameIs(word, kFamilies[i])) family |= (i + 1) << 4;
        }
    }
}

}  // namespace

bool extractTableText(std::string_view rtf, bool macCharset, std::string& text,
                      const RTFParser* encoding) {
    return extractText<RTFTableTextExtractor>(rtf, macCharset, text,
                                              encoding != nullptr ? encoding->codePageInForce() : -1);
}

bool extractTableText(std::string_view rtf, bool macCharset, std::string& text, int codePage) {
    return extractText<RTFTableTextExtractor>(rtf, macCharset, text, codePage);
}

bool extractNoteText(std::string_view rtf, bool macCharset, std::string& text,
                     const RTFParser* encoding) {
    return extractText<RTFFnCommentExtractor>(rtf, macCharset, text,
                                              encoding != nullptr ? encoding->codePageInForce() : -1);
}

RTFToDocParser::RTFToDocParser(InputStreamBuffer& input, AbstractWriter& writer)
    : RTFParser(input, true, true), writer(writer) {}

bool RTFToDocParser::mapColourWord(RTFTokenKeyword& word) {
    const ColourWord kind = colourWordOf(word);
    if (kind == ColourWord::None) return true;
    const int number = word.hasParameter() ? word.parameter() : 0;
    if (kind == ColourWord::Highlight) {
        if (word.hasParameter()) word.setParameter(writer.highlightIndex(number));
        return true;
    }
    const int index = writer.colorIndex(number);
    if (index == 0 && kind == ColourWord::Background) return false;
    if (word.hasParameter() || index != 0) word.setParameter(index != 0 ? index + 16 : 0);
    return true;
}

bool RTFToDocParser::parse() {
    if (!writer.beginDocument()) return false;
    if (!RTFParser::parse()) return false;
    return writer.endDocument();
}

// --- forwarding ---

// The run holds no NUL (the parser drops them): its length is its string's.
bool RTFToDocParser::onText(const char* text, int length) {
    if (length <= 0) return writer.writeString(text);
    return writer.writeBytes(text, static_cast<unsigned>(length));
}

void RTFToDocParser::onBold(bool on) {
    if (!holdFormatting) writer.setBold(on);
}
void RTFToDocParser::onUnderline(bool on) {
    if (!holdFormatting) writer.setUnderline(on);
}
void RTFToDocParser::onItalic(bool on) {
    if (!holdFormatting) writer.setItalic(on);
}
void RTFToDocParser::onStrikeout(bool on) {
    if (!holdFormatting) writer.setStrikeout(on);
}
void RTFToDocParser::onSuperscript(bool on) {
    if (!holdFormatting) writer.setSuperscript(on);
}
void RTFToDocParser::onSubscript(bool on) {
    if (!holdFormatting) writer.setSubscript(on);
}
void RTFToDocParser::onTextColor(int colorNumber) {
    if (!holdFormatting) writer.setTextColor(colorNumber);
}
void RTFToDocParser::onHighlight(int colorNumber) {
    if (!holdFormatting) writer.setHighlightColor(colorNumber);
}
void RTFToDocParser::onFontSize(int halfPoints) {
    if (!holdFormatting) writer.setFontSize(halfPoints);
}
void RTFToDocParser::onFont(int fontNumber) {
    if (!holdFormatting) writer.setFont(fontNumber);
}
void RTFToDocParser::onStyle(int styleNumber) {
    if (!holdFormatting) writer.setStyle(styleNumber);
}
void RTFToDocParser::onAlignment(int alignment) {
    if (!holdFormatting) writer.setAlignment(alignment);
}
void RTFToDocParser::onLeftIndent(int twips) {
    if (!holdFormatting) writer.setLeftIndent(twips);
}
void RTFToDocParser::onRightIndent(int twips) {
    if (!holdFormatting) writer.setRightIndent(twips);
}
void RTFToDocParser::onFirstLineIndent(int twips) {
    if (!holdFormatting) writer.setFirstLineIndent(twips);
}
void RTFToDocParser::onPageBreakBefore(bool on) {
    if (!holdFormatting) writer.setPageBreakBefore(on);
}
void RTFToDocParser::onKeepTogether(bool on) {
    if (!holdFormatting) writer.setKeepTogether(on);
}
void RTFToDocParser::onKeepWithNext(bool on) {
    if (!holdFormatting) writer.setKeepWithNext(on);
}
void RTFToDocParser::onLineSpacing(int twips) {
    if (!holdFormatting) writer.setLineSpacing(twips);
}
void RTFToDocParser::onLineSpacingMultiple(int flag) {
    if (!holdFormatting) writer.setLineSpacingMultiple(flag != 0);
}
void RTFToDocParser::onSpaceBefore(int twips) {
    if (!holdFormatting) writer.setSpaceBefore(twips);
}
void RTFToDocParser::onSpaceAfter(int twips) {
    if (!holdFormatting) writer.setSpaceAfter(twips);
}
void RTFToDocParser::onOutlineLevel(int level) {
    if (!holdFormatting) writer.setOutlineLevel(level);
}

bool RTFToDocParser::onPicture(const char* name, const char* data, int length) {
    if (name == nullptr) return true;
    return writer.insertPicture(name, data, length < 0 ? 0u : static_cast<unsigned>(length));
}

void RTFToDocParser::onColorTableEntry(int red, int green, int blue) {
    writer.addColor(static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                    static_cast<uint8_t>(blue));
}

bool RTFToDocParser::onFontTableEnd() {
    bool ok = writer.endFontTable();
    onFont(documentDefaultFont);
    return ok;
}

bool RTFToDocParser::onFontEntry(int fontNumber, const char* name, int charset,
                                 int familyAndPitch) {
    // A Mac charset means nothing to the document's readers: ANSI.
    uint8_t set = charset == kCharsetMac ? 0 : static_cast<uint8_t>(charset);
    return writer.addFont(name, fontNumber, set, static_cast<uint8_t>(familyAndPitch & 0xF0),
                          static_cast<uint8_t>(familyAndPitch & 0x0F));
}

// --- font table ---

int RTFToDocParser::handleFontTable(const RTFTokenKeyword& /*keyword*/) {
    if (int rc = popGroup(true); rc != 0) return rc;
    onFontTableBegin();
    int open = 1;
    while (open > 0) {
        int ch = skipSpace();
        if (ch == -1) return kRtfEndOfInput;
        if (ch == '{') {
            ++open;
        } else if (ch == '}') {
            --open;
        } else if (ch == '\\') {
            if (int rc = readFontEntry(); rc != 0) return rc;
        } else {
            return kRtfSyntax;
        }
    }
    onFontTableEnd();
    return kRtfOk;
}


// After its backslash: "\fN", family, charset and pitch words, the name, ";".
// Words before "\fN" (the theme font words some writers put first, or the
// family) are taken like those after it; text before "\fN" is an error.
int RTFToDocParser::readFontEntry() {
    RTFTokenKeyword word;
    int charset = -1;  // none given
    int family = 0;
    int pitch = 0;
    for (;;) {
        if (!readKeyword(word)) return kRtfSyntax;
        if (nameIs(word, "f") && word.hasParameter()) break;
        applyFontWord(word, charset, family, pitch);
        int ch = skipSpace();
        if (ch == -1) return kRtfEndOfInput;
        if (ch == '{') {
            if (int rc = skipNestedGroup(); rc != 0) return rc;
            ch = skipSpace();
            if (ch == -1) return kRtfEndOfInput;
        }
        if (ch != '\\') return kRtfSyntax;
    }
    const int number = word.parameter();
    for (;;) {
        int ch = skipSpace();
        if (ch == -1) return kRtfEndOfInput;
        if (ch == '\\') {
            if (!readKeyword(word)) return kRtfSyntax;
            if (word.isHexEscape()) {  // the name's first character
                input.giveBack(word.text());
                break;
            }
            applyFontWord(word, charset, family, pitch);
        } else if (ch == '{') {
            if (int rc = skipNestedGroup(); rc != 0) return rc;
        } else {
            input.unget(ch);
            break;
        }
    }
    std::string name;
    if (int rc = readFontName(name, kMaxFontNameLength); rc != 0) return rc;
    rememberFontCharset(number, charset);
    onFontEntry(number, name.c_str(), std::max(charset, 0), (family & 0xF0) | (pitch & 0x0F));
    return kRtfOk;
}

// --- colour table ---

int RTFToDocParser::handleColorTable(const RTFTokenKeyword& /*keyword*/) {
    onColorTableBegin();
    int first = skipSpace();
    // A table cut by the end of the input ends there; the parse closes its group.
    if (first == -1) {
        onColorTableEnd();
        return kRtfOk;
    }
    input.unget(first);
    // Without an empty first entry the first colour is dropped: colour 0
    // always means the default colour in the document.
    bool skipNext = first != ';';
    std::string entry;
    for (;;) {
        int ch = input.get();
        if (ch == -1) {
            onColorTableEnd();
            return kRtfOk;
        }
        if (isSpaceOrControl(ch)) continue;
        if (ch == '}') {
            onColorTableEnd();
            return popGroup(true);
        }
        // A group inside the table would leave the nesting unbalanced.
        if (ch == '{') return kRtfSyntax;
        if (ch == '\\') {
            ch = skipColorWord();
            if (ch <= 0) continue;  // dropped, or the end read again above
        }
        if (ch != ';') {
            if (entry.size() >= kMaxColorEntryLength) return kRtfSyntax;
            entry.push_back(static_cast<char>(ch));
            continue;
        }
        if (!entry.empty()) {
            int red = 0;
            int green = 0;
            int blue = 0;
            if (!parseColorEntry(entry, red, green, blue)) return kRtfSyntax;
            if (!skipNext) onColorTableEntry(red & 0xFF, green & 0xFF, blue & 0xFF);
            entry.clear();
        }
        skipNext = false;
    }
}

// After a backslash in a colour entry. A control word other than \red,
// \green and \blue (the theme words \caccentone, \ctint255 ...) is read
// with its number and delimiter and dropped: answers 0. Otherwise the
// backslash is kept (answered) and what follows it is read again; -1 at the
// end of the input.
int RTFToDocParser::skipColorWord() {
    static constexpr std::size_t kLongestKept = 5;  // "green"
    std::string name;
    int ch = input.get();
    while ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
        if (name.size() <= kLongestKept) name.push_back(static_cast<char>(ch));
        ch = input.get();
    }
    if (name.empty() || name == "red" || name == "green" || name == "blue") {
        input.unget(ch);
        input.giveBack(name);
        return '\\';
    }
    if (ch == '-') ch = input.get();
    while (ch >= '0' && ch <= '9') ch = input.get();
    if (ch == -1) return -1;
    if (ch != ' ') input.unget(ch);
    return 0;
}

// --- style sheet, information ---

int RTFToDocParser::handleStyleSheet(const RTFTokenKeyword& keyword) {
    std::string rtf;
    const int openDepth = depth;
    if (captureGroup(keyword.name(), rtf, nullptr, false) == kRtfOk) {
        onStyleSheet(rtf.c_str());
        return kRtfOk;
    }
    // The style sheet is left out, and the rest of its group must not become
    // body text: it is dropped up to its closing brace.
    setParseError(kRtfOk);
    // The group itself and the groups still open inside it.
    if (depth < openDepth) return skipNestedGroup(captureOpenGroups + 1);
    return kRtfOk;
}

int RTFToDocParser::handleInfo(const RTFTokenKeyword& keyword) {
    std::string text;
    int rc = readGroupText(keyword, text, true);
    if (rc == kRtfOk) onInfo(text.c_str());
    return rc;
}

// --- ignorable destinations ---

int RTFToDocParser::handleIgnorableDestination(const RTFTokenKeyword& /*keyword*/) {
    int ch = input.get();
    if (ch == -1) return kRtfEndOfInput;
    if (ch != '\\') {
        input.unget(ch);
        skipping = 1;
        return kRtfOk;
    }
    RTFTokenKeyword word;
    if (!readKeyword(word)) return kRtfSyntax;
    if (nameIs(word, "do")) return handleDrawingObject(word);
    if (nameIs(word, "bkmkstart")) return readBookmark(word);
    if (nameIs(word, "annotation")) return readAnnotation();
    if (nameIs(word, "atnid")) return handleAnnotationId(word);
    return handleStarredWord(word);
}

int RTFToDocParser::handleDrawingObject(const RTFTokenKeyword& /*keyword*/) {
    skipping = 0;
    return kRtfOk;
}

// "{\word text}": the text between the keyword's blank and the closing brace.
static std::string groupArgument(const RTFTokenKeyword& keyword, std::string_view group) {
    std::size_t prefix = static_cast<std::size_t>(keyword.nameLength()) + 3;
    if (group.size() <= prefix) return {};
    return std::string(group.substr(prefix, group.size() - prefix - 1));
}

int RTFToDocParser::readBookmark(const RTFTokenKeyword& keyword) {
    std::string text;
    int rc = readGroupText(keyword, text, false);
    if (rc != kRtfOk) return rc;
    std::string name = groupArgument(keyword, text);
    onBookmark(name.c_str());
    return kRtfOk;
}

int RTFToDocParser::handleAnnotationId(const RTFTokenKeyword& keyword) {
    std::string text;
    int rc = readGroupText(keyword, text, true);
    if (rc != kRtfOk) return rc;
    annotationAuthor = groupArgument(keyword, text);
    return kRtfOk;
}

// --- group capture ---

int RTFToDocParser::captureGroup(std::string_view opening, std::string& rtf,
                                 std::string* unconverted, bool everyColourWord) {
    if (int rc = popGroup(true); rc != 0) return rc;
    const bool mac = documentCharset() == kCharsetMac;
    // In a Mac document the plain text is taken from the group as written,
    // whose bytes the extractor converts once as it reads them.
    std::string* raw = mac ? unconverted : nullptr;
    auto append = [&](std::string_view text) {
        rtf.append(text);
        if (raw != nullptr) raw->append(text);
    };
    rtf.clear();
    if (raw != nullptr) raw->clear();
    if (opening.empty() || opening[0] != '{') append("{");
    if (opening.empty() || (opening[0] != '\\' && opening[0] != '{')) append("\\");
    append(opening);
    append(" ");
    int& open = captureOpenGroups;
    open = 0;
    RTFTokenKeyword word;
    for (;;) {
        int ch = input.get();
        if (ch == -1) {
            // The input ends inside the group: it is closed there, with the
            // groups open in it, and the parse ends as a cut file does.
            for (int i = 0; i <= open; ++i) append("}");
            closedAtEnd += open + 1;
            open = -1;
            return kRtfOk;
        }
        if (ch == '\r' || ch == '\n' || ch == 0) continue;
        if (ch == '{') {
            ++open;
            append("{");
        } else if (ch == '}') {
            append("}");
            if (--open < 0) return kRtfOk;
        } else if (ch == '\\') {
            int next = input.get();
            if (next == -1) return kRtfBadControlWord;
            if (next == '\\') {
                append("\\\\");
                continue;
            }
            input.unget(next);
            if (!readKeyword(word)) return kRtfBadControlWord;
            if (mac && word.isHexEscape()) {
                if (raw != nullptr) raw->append(word.text());
                word.setParameter(macToAnsi(word.parameter()));
                rtf.append(word.text());
                continue;
            }
            if (nameIs(word, "f") && word.hasParameter()) {
                word.setParameter(writer.fontIndex(word.parameter()));
            } else if (!everyColourWord && nameIs(word, "cb")) {
                continue;
            } else if ((everyColourWord || nameIs(word, "cf") || nameIs(word, "highlight")) &&
                       !mapColourWord(word)) {
                continue;
            }
            append(word.text());
        } else {
            rtf.push_back(static_cast<char>(mac ? macToAnsi(ch) : ch));
            if (raw != nullptr) raw->push_back(static_cast<char>(ch));
        }
    }
}

// --- footnotes, annotations, pictures ---

int RTFToDocParser::handleFootnote(const RTFTokenKeyword& keyword) {
    std::string note;
    std::string written;
    if (captureGroup(keyword.name(), note, &written) != kRtfOk) return kRtfCaptureFailed;
    const bool mac = documentCharset() == kCharsetMac;
    std::string text;
    if (!extractNoteText(mac ? written : note, mac, text, this)) return kRtfOk;
    const bool endnote = note.find("ftnalt") != std::string::npos;
    if (note.find("chftn") == std::string::npos) {
        std::size_t braces = 0;
        for (char c : note) braces += c == '{' ? 1 : 0;
        std::string marked;
        if (braces == 3 && withAutomaticMark(note, marked)) note.swap(marked);
    }
    onFootnote(note.c_str(), text.c_str(), endnote);
    return kRtfOk;
}

int RTFToDocParser::readAnnotation() {
    std::string captured;
    std::string written;
    // A failed capture ends the conversion: the rest of the annotation must
    // not be read as body text.
    if (int rc = captureGroup("\\*\\annotation", captured, &written); rc != kRtfOk) return rc;
    const bool mac = documentCharset() == kCharsetMac;
    std::string text;
    if (!extractNoteText(mac ? written : captured, mac, text, this)) return kRtfOk;
    std::string rtf = captured;
    // The reference group "{\*\atnref ...}" is dropped.
    std::size_t ref = captured.find("atnref");
    if (ref != std::string::npos && ref >= 4) {
        std::size_t close = captured.find('}', ref);
        rtf.assign(captured, 0, ref - 4);
        if (rtf.empty() || rtf.back() != ' ') rtf.push_back(' ');
        if (close != std::string::npos) rtf.append(captured, close + 1);
    }
    if (!onAnnotation(annotationAuthor.c_str(), rtf.c_str(), text.c_str())) {
        return kRtfWriterRefused;
    }
    return kRtfOk;
}

int RTFToDocParser::handlePicture(const RTFTokenKeyword& keyword) {
    if (int rc = popGroup(true); rc != 0) return rc;
    std::string text;
    if (int rc = readGroupRaw(keyword, text, true); rc != 0) return rc;
    const std::string_view group(text);
    if (group.find('\0') != std::string_view::npos) return kRtfCaptureFailed;
    // The name is the blip id: after "blipuid" and its delimiter, up to "}".
    // It is taken whole, however long, so that two pictures never share a
    // name they do not have. A picture without one (or with an empty one) is
    // named by the digest of its bytes, which is how blip ids are made.
    std::string name;
    if (std::size_t at = group.find("blipuid"); at != std::string_view::npos) {
        std::size_t start = std::min(at + 8, group.size());
        if (at + 7 < group.size() && group[at + 7] == '}') start = at + 7;
        std::size_t end = std::min(group.find('}', start), group.size());
        name.assign(group.substr(start, end - start));
    }
    if (name.find_first_not_of(' ') == std::string::npos) {
        name = Md5::hexDigest(pictureBytes(group));
    }
    onPicture(name.c_str(), text.data(), static_cast<int>(text.size()));
    return kRtfOk;
}

int RTFToDocParser::handleShape(const RTFTokenKeyword& keyword) { return handlePicture(keyword); }

// --- tables ---

int RTFToDocParser::handleTableRowStart(const RTFTokenKeyword& keyword) {
    std::string collected;
    // Formatting read inside the table reaches the writer only as the state in
    // force after it: the delivered records are put back to what the writer
    // has seen and the differences reported once.
    const CharacterProperties seenCharacter = deliveredCharacter;
    const ParagraphProperties seenParagraph = deliveredParagraph;
    holdFormatting = true;
    int rc = readTable(keyword, collected);
    holdFormatting = false;
    deliveredCharacter = seenCharacter;
    deliveredParagraph = seenParagraph;
    deliverCharacterChanges();
    return rc;
}

int RTFToDocParser::readTable(const RTFTokenKeyword& keyword, std::string& collected) {
    RTFTokenKeyword opening = keyword;
    // A table's RTF runs to kilobytes: room for a typical one at once, not
    // grown from a few bytes by doubling.
    collected.reserve(kTableRoom);
    collected = opening.text();
    const std::size_t openingLength = collected.size();
    const int startDepth = depth;
    const bool mac = documentCharset() == kCharsetMac;
    std::size_t cut = 0;
    std::vector<HeldWord> held;
    RTFTokenKeyword word;
    for (;;) {
        int ch = input.get();
        if (ch == -1) {
            // The input ends inside the table: the groups open in it are
            // closed and the table ends there, as at its enclosing "}".
            for (; depth > startDepth; ++closedAtEnd) {
                if (int rc = popGroup(false); rc != 0) return rc;
                collected.push_back('}');
            }
            cut = collected.size();
            break;
        }
        if (ch == '\r' || ch == '\n' || ch == 0) continue;
        if (ch == '{') {
            if (int rc = pushGroup(false); rc != 0) return rc;
            collected.push_back('{');
            continue;
        }
        if (ch == '}') {
            if (depth - 1 < startDepth) {
                input.putBack('}');
                cut = collected.size();
                break;
            }
            if (int rc = popGroup(false); rc != 0) return rc;
            collected.push_back('}');
            continue;
        }
        if (ch == '\\') {
            int next = input.get();
            if (next == -1) return kRtfBadControlWord;
            if (next == '\\') {
                collected += "\\\\";
                continue;
            }
            input.unget(next);
            if (!readKeyword(word)) return kRtfBadControlWord;
            int result = 0;
            if (applyKeyword(word, false, result) && result != 0) return result;
            const bool inTable = paragraphProperties().inTable != 0;
            bool done = false;
            if (nameIs(word, "intbl")) {
                setInTable(true);
            } else if (nameIs(word, "trowd") && !inTable && (cut == 0 || depth > startDepth)) {
                // A row definition before this table's first paragraph, or in a
                // group opened after its paragraphs ended, starts a table of its
                // own: it is given back, so no text is collected twice over.
                done = true;
            } else if (nameIs(word, "pard") && depth <= startDepth) {
                setInTable(false);
                cut = collected.size();
            } else if (nameIs(word, "par") && !inTable) {
                done = true;
            } else if (inTable && nameIs(word, "f") && word.hasParameter()) {
                word.setParameter(writer.fontIndex(word.parameter()));
            } else if (colourWordOf(word) != ColourWord::None ||
                       (mac && word.isHexEscape())) {
                held.push_back({collected.size(), word});
            }
            collected += word.text();
            if (done) break;
            continue;
        }
        collected.push_back(static_cast<char>(ch));
        if (paragraphProperties().inTable == 0 && depth <= startDepth) break;
    }
    return endTable(collected, held, cut, openingLength, startDepth);
}

int RTFToDocParser::endTable(std::string& collected, const std::vector<HeldWord>& held,
                             std::size_t cut, std::size_t openingLength, int startDepth) {
    // Nothing at the table's level ended it (text or a paragraph mark before
    // the first "\pard"): the table ends at its opening word and no table is
    // placed; what followed it is read again.
    const bool noTable = cut == 0;
    if (noTable) cut = openingLength;
    std::string_view rest = std::string_view(collected).substr(cut);
    // The group braces given back are read again: undo their effect on the
    // depth, last first. Escaped braces ("\{", "\}") never changed it.
    std::vector<char> braces;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '\\') {
            ++i;
        } else if (rest[i] == '{' || rest[i] == '}') {
            braces.push_back(rest[i]);
        }
    }
    for (auto it = braces.rbegin(); it != braces.rend(); ++it) {
        if (int rc = *it == '{' ? popGroup(false) : pushGroup(false); rc != 0) return rc;
    }
    input.giveBack(rest);
    collected.resize(cut);
    if (depth != startDepth) return depth < startDepth ? kRtfNegativeDepth : kRtfGroupAllocFailed;
    if (noTable) return kRtfOk;
    const bool mac = documentCharset() == kCharsetMac;
    // The kept table gets the document's colour numbers and, in a Mac
    // document, Windows-1252 text; what was given back stays as written.
    std::string rtf;
    rtf.reserve(collected.size());
    std::size_t from = 0;
    auto appendText = [&](std::size_t to) {
        if (!mac) {
            if (to > from) rtf.append(collected, from, to - from);
            return;
        }
        for (std::size_t i = from; i < to; ++i) {
            const auto ch = static_cast<unsigned char>(collected[i]);
            rtf.push_back(static_cast<char>(mac && ch >= 0x80 ? macToAnsi(ch) : ch));
        }
    };
    for (HeldWord h : held) {
        if (h.offset >= cut) break;
        appendText(h.offset);
        from = h.offset + h.word.text().size();
        if (h.word.isHexEscape()) {
            h.word.setParameter(macToAnsi(h.word.parameter()));
        } else if (!mapColourWord(h.word)) {
            continue;
        }
        rtf += h.word.text();
    }
    appendText(collected.size());
    if (tablePool != nullptr) {
        auto text = std::make_unique<TableTextTask>(*tablePool, std::move(collected), mac, codePageInForce());
        if (!writer.insertTableLater(rtf.c_str(), std::move(text))) return kRtfWriterRefused;
        return kRtfOk;
    }
    std::string text;
    // A table whose text cannot be extracted keeps its RTF with an empty text.
    if (!extractTableText(collected, mac, text, this)) text.clear();
    if (!onTable(rtf.c_str(), text.c_str())) return kRtfWriterRefused;
    return kRtfOk;
}

}  // namespace vel
