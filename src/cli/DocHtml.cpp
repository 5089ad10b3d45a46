#include "cli/DocHtml.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/DocConverter.h"
#include "cli/DocText.h"
#include "doc/DocInputStream.h"
#include "doc/DocPDB.h"
#include "doc2rtf/BinParser.h"
#include "rtfread/CodePage.h"
#include "streams/FileInputStream.h"
#include "streams/InputStreamBuffer.h"
#include "writer/RichFormat.h"

namespace vel {

namespace {

// ASCII only, whatever the locale.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

namespace html {

namespace {

// Unicode of the Windows-1252 bytes 0x80-0x9F; 0 where the page assigns none.
constexpr std::array<uint16_t, 32> kWindows1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
constexpr uint32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// True when text at `at` is a backslash and the control word `word`, ended
// by anything but a letter.
bool controlWordAt(std::string_view text, std::size_t at, std::string_view word) {
    if (at >= text.size() || text[at] != '\\' || text.substr(at + 1, word.size()) != word) return false;
    std::size_t end = at + 1 + word.size();
    return end >= text.size() || !isLetter(text[end]);
}

// A goal size in twips scaled by a percentage; 0 unless it makes a size a
// page can hold.
int scaledTwips(long goal, long percent) {
    constexpr long kMaxTwips = 20 * 72 * 200;  // 200 inches
    if (goal <= 0 || percent <= 0) return 0;
    long twips = goal * percent / 100;
    return twips > 0 && twips <= kMaxTwips ? static_cast<int>(twips) : 0;
}

}  // namespace

void appendEscaped(std::string& out, std::string_view bytes, const CodePage* page) {
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '&': out += "&amp;"; continue;
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            case '"': out += "&quot;"; continue;
            case '\'': out += "&#39;"; continue;
            case '\t':
            case '\n':
            case '\r': out += static_cast<char>(c); continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            appendUtf8(out, kReplacement);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (page != nullptr) {
            uint32_t cp = page->codePointOf(c);
            appendUtf8(out, cp != 0 ? cp : kReplacement);
        } else if (c < 0xA0) {
            uint16_t cp = kWindows1252High[c - 0x80];
            appendUtf8(out, cp != 0 ? cp : kReplacement);
        } else {
            appendUtf8(out, c);
        }
    }
}

// Reads the group that starts with the control word "pict": its own hex
// digits (white space between them) and \bin bytes are the data; nested
// groups (properties, the blip id) and control words are skipped, \bin data
// of any group too, as it may hold braces. Every length is checked against
// the text.
bool decodePicture(std::string_view rtf, PictureData& picture) {
    picture = PictureData{};
    constexpr long kNumberLimit = 1000000000L;
    std::size_t depth = 0;
    std::size_t pictDepth = 0;  // 0: the pict group has not begun
    int highNibble = -1;
    long goalWidth = 0, goalHeight = 0, scaleX = 100, scaleY = 100;
    std::size_t i = 0;
    const std::size_t n = rtf.size();
    while (i < n) {
        char c = rtf[i];
        if (c == '{') {
            ++depth;
            ++i;
            if (pictDepth == 0 && controlWordAt(rtf, i, "pict")) pictDepth = depth;
            continue;
        }
        if (c == '}') {
            if (pictDepth != 0 && depth == pictDepth) {
                picture.widthTwips = scaledTwips(goalWidth, scaleX);
                picture.heightTwips = scaledTwips(goalHeight, scaleY);
                return true;
            }
            if (depth > 0) --depth;
            ++i;
            continue;
        }
        const bool inPict = pictDepth != 0 && depth == pictDepth;
        if (c == '\\') {
            ++i;
            if (i >= n) return false;
            if (!isLetter(rtf[i])) {
                // A control symbol; \'hh takes its two digits along.
                i += rtf[i] == '\'' ? 3 : 1;
                continue;
            }
            std::size_t start = i;
            while (i < n && isLetter(rtf[i])) ++i;
            std::string_view word = rtf.substr(start, i - start);
            bool negative = i < n && rtf[i] == '-';
            if (negative) ++i;
            long value = 0;
            bool hasValue = false;
            while (i < n && isDigit(rtf[i])) {
                if (value < kNumberLimit) value = value * 10 + (rtf[i] - '0');
                hasValue = true;
                ++i;
            }
            if (negative) value = -value;
            if (i < n && rtf[i] == ' ') ++i;
            if (word == "bin") {
                if (!hasValue || value < 0 || static_cast<std::size_t>(value) > n - i) return false;
                if (inPict) picture.bytes.append(rtf.substr(i, static_cast<std::size_t>(value)));
                i += static_cast<std::size_t>(value);
            } else if (inPict) {
                if (word == "picwgoal") goalWidth = value;
                else if (word == "pichgoal") goalHeight = value;
                else if (word == "picscalex" && hasValue) scaleX = value;
                else if (word == "picscaley" && hasValue) scaleY = value;
                else if (word == "pngblip") picture.format = "PNG";
                else if (word == "jpegblip") picture.format = "JPEG";
                else if (word == "emfblip") picture.format = "EMF";
                else if (word == "wmetafile") picture.format = "WMF";
                else if (word == "macpict") picture.format = "PICT";
                else if (word == "dibitmap" || word == "wbitmap") picture.format = "bitmap";
            }
            continue;
        }
        if (inPict) {
            if (int v = hexValue(c); v >= 0) {
                if (highNibble < 0) {
                    highNibble = v;
                } else {
                    picture.bytes += static_cast<char>((highNibble << 4) | v);
                    highNibble = -1;
                }
            } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
                return false;
            }
        }
        ++i;
    }
    return false;  // the pict group never began, or never ended
}

const char* imageType(std::string_view bytes) {
    if (bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return "image/png";
    if (bytes.substr(0, 3) == "\xFF\xD8\xFF") return "image/jpeg";
    return nullptr;
}

void appendBase64(std::string& out, std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = (static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16) |
                     (static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 0x3F];
        out += kDigits[(v >> 6) & 0x3F];
        out += kDigits[v & 0x3F];
    }
    std::size_t left = bytes.size() - i;
    if (left == 0) return;
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left == 2) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 0x3F];
    out += left == 2 ? kDigits[(v >> 6) & 0x3F] : '=';
    out += '=';
}

}  // namespace html

namespace {

using html::appendEscaped;

// Decoded picture bytes a page inlines at most, over all its pictures: a
// short run can name a large picture any number of times.
constexpr std::size_t kMaxInlinedPictureBytes = std::size_t{64} << 20;
// Output is handed to the file in pieces of about this size.
constexpr std::size_t kFlushSize = 64 * 1024;

// The bytes of s up to its first zero byte: the object kinds end their text
// with one, and an annotation's author follows it.
std::string_view untilZero(std::string_view s) {
    std::size_t end = s.find('\0');
    return end == std::string_view::npos ? s : s.substr(0, end);
}

// A number of points for CSS: whole, or with its one decimal.
std::string points(int tenths) {
    std::string s = std::to_string(tenths / 10);
    if (tenths < 0 && tenths > -10) s = "-0";
    if (int rest = (tenths < 0 ? -tenths : tenths) % 10; rest != 0) s += "." + std::to_string(rest);
    return s + "pt";
}

std::string rgb(const std::array<uint8_t, kColorTableSize>& table, unsigned entry) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", table[4 * entry + 1], table[4 * entry + 2],
                  table[4 * entry + 3]);
    return text;
}

// A font name goes into the style sheet only when it holds nothing but
// letters, digits, blanks, '-', '_' and '.', so that no quote, backslash or
// angle bracket can end the string or the style element; others are left to
// the generic family.
bool safeFontName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        if (!isLetter(c) && !isDigit(c) && c != ' ' && c != '-' && c != '_' && c != '.') return false;
    }
    return true;
}

const char* genericFamily(int familyPitch) {
    switch (familyPitch >> 4) {
        case 2: return "sans-serif";
        case 3: return "monospace";
        case 4: return "cursive";
        case 5: return "fantasy";
        default: return (familyPitch & 0x0F) == 1 ? "monospace" : "serif";
    }
}

// The page of a font's text from its charset: Windows-1252 (null) for the
// ANSI, default, symbol and Mac charsets and for pages without a table here
// (the double-byte ones), whose bytes are then shown as Windows-1252.
const CodePage* pageOfCharset(int charset) {
    int number = CodePage::numberOfCharset(charset);
    if (number <= 0 || number == 1252) return nullptr;
    return CodePage::find(number);
}

struct Picture {
    std::string name;
    std::string rtf;  // as stored: the RTF text of the picture group
    bool decoded = false;
    bool usable = false;  // a PNG or JPEG
    html::PictureData data;
};

// What the page needs before its body, read in a first pass: the font table
// as CSS families, the colour table, and the pictures (side blocks of the
// companion and of the document). The first font and colour tables count.
class PageTables : public BinParser {
public:
    PageTables(InputStreamBuffer& input, std::vector<Picture>& pictures, bool picturesOnly)
        : BinParser(input), pictures(pictures), picturesOnly(picturesOnly) {}

    void onFontTable(const char* data, int length, int code) override {
        if (picturesOnly || fontsSeen) return;
        fontsSeen = true;
        // Entries of code 0x80 open with a charset and a family byte; those
        // of code 0x03 are the names alone. A name runs to its zero byte, or
        // to the end of the table.
        const int prefix = code == kCodeFontTable ? 2 : 0;
        for (int at = 0; at + prefix < length && fonts.size() < kMaxFonts;) {
            int familyPitch = prefix != 0 ? static_cast<unsigned char>(data[at + 1]) : 0;
            int nameStart = at + prefix;
            int nameEnd = nameStart;
            while (nameEnd < length && data[nameEnd] != '\0') ++nameEnd;
            std::string_view name(data + nameStart, static_cast<std::size_t>(nameEnd - nameStart));
            std::string family;
            if (safeFontName(name)) family.append("\"").append(name).append("\", ");
            family += genericFamily(familyPitch);
            fonts.push_back(std::move(family));
            pages.push_back(prefix != 0 ? pageOfCharset(static_cast<unsigned char>(data[at])) : nullptr);
            at = nameEnd + 1;
        }
    }

    void onColorTable(const unsigned char* data, int length) override {
        if (picturesOnly || colorsSeen || length != static_cast<int>(kColorTableSize)) return;
        colorsSeen = true;
        std::copy(data, data + kColorTableSize, colors.begin());
    }

    void onSideBlock(int subtype, const char* data, int length) override {
        if (subtype != kSidePicture) return;
        std::string_view block(data, static_cast<std::size_t>(length));
        std::size_t nameEnd = block.find('\0');
        Picture picture;
        picture.name = std::string(block.substr(0, nameEnd));
        if (nameEnd != std::string_view::npos) picture.rtf = std::string(block.substr(nameEnd + 1));
        pictures.push_back(std::move(picture));
    }

    std::vector<std::string> fonts;  // CSS font-family of each font index
    std::vector<const CodePage*> pages;  // the code page of each font's text; null: Windows-1252
    std::array<uint8_t, kColorTableSize> colors = kDefaultColorTable;

private:
    std::vector<Picture>& pictures;
    bool picturesOnly;
    bool fontsSeen = false;
    bool colorsSeen = false;
};

// Fills pictures (and, unless picturesOnly, the tables) from a database's
// rich stream; what came before a fault is kept.
bool readTables(DocPDB& database, std::vector<Picture>& pictures, bool picturesOnly,
                std::vector<std::string>* fonts, std::vector<const CodePage*>* pages,
                std::array<uint8_t, kColorTableSize>* colors) {
    DocInputStream records(database);
    InputStreamBuffer buffer(records);
    PageTables tables(buffer, pictures, picturesOnly);
    bool parsed = tables.parse();
    if (fonts != nullptr) *fonts = std::move(tables.fonts);
    if (pages != nullptr) *pages = std::move(tables.pages);
    if (colors != nullptr) *colors = tables.colors;
    return parsed;
}

// Output gathered in a string and handed to the file in large pieces.
class PageOutput {
public:
    explicit PageOutput(std::FILE* out) : out(out) {}

    std::string& text() { return buffer; }
    void put(std::string_view bytes) { buffer.append(bytes); }
    void escaped(std::string_view bytes, const CodePage* page = nullptr) { appendEscaped(buffer, bytes, page); }
    // Hands the gathered output over when there is enough of it (or always);
    // false once a write has failed.
    bool flush(bool always = false) {
        if (buffer.size() >= kFlushSize || (always && !buffer.empty())) {
            if (std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size()) failed = true;
            buffer.clear();
        }
        return !failed;
    }
    bool hasFailed() const { return failed; }

private:
    std::FILE* out;
    std::string buffer;
    bool failed = false;
};

constexpr const char kStyleSheet[] =
    "body { font-family: serif; font-size: 12pt; line-height: 1.25; color: #000; background: #fff;"
    " max-width: 42em; margin: 1.5em auto; padding: 0 1em; }\n"
    ".p { white-space: pre-wrap; overflow-wrap: break-word; margin: 0; min-height: 1.25em; }\n"
    "pre.table { font-family: monospace; font-size: 10pt; tab-size: 16; white-space: pre-wrap;"
    " margin: 0.25em 0; padding: 0.25em 0.5em; background: #f4f4f4; border-left: 3px solid #ccc; }\n"
    "img.picture { max-width: 100%; vertical-align: bottom; }\n"
    ".picture-box { display: inline-block; border: 1px dashed #888; padding: 0.1em 0.4em;"
    " font-family: sans-serif; font-size: 9pt; color: #555; }\n"
    "a.mark, .note > a { text-decoration: none; color: #1a4fa0; }\n"
    "a.annotation-mark { background: #fff3a0; }\n"
    ".notes { margin-top: 1.5em; font-size: 10pt; }\n"
    ".note { white-space: pre-wrap; overflow-wrap: break-word; margin: 0.2em 0; }\n"
    ".author { font-weight: bold; }\n";

// Writes the page's body through the binary parser's events as it is read,
// and keeps the notes' texts for the list after the body.
class PageWriter : public BinParser {
public:
    PageWriter(InputStreamBuffer& input, PageOutput& out, const std::vector<std::string>& fonts,
               const std::vector<const CodePage*>& pages, const std::array<uint8_t, kColorTableSize>& colors,
               std::vector<Picture>& pictures)
        : BinParser(input), out(out), fonts(fonts), pages(pages), colors(colors), pictures(pictures) {}

    bool onParagraphBreak() override {
        if (paragraphOpen) out.put("</div>\n");
        openParagraph();
        return out.flush();
    }

    bool onTextPart(const char* data, int length, bool first, int remaining) override {
        // Ordinary text goes out where it lies; an object's text is whole
        // only at its last part.
        if (!charFormat.isSpecial()) {
            if (first) {
                if (!paragraphOpen) openParagraph();
                // An empty run shows nothing, and leaves no empty elements.
                runOpen = length > 0 || remaining > 0;
                if (runOpen) openRun();
            }
            // The run's text is in its font's code page.
            const CodePage* page = charFormat[0] < pages.size() ? pages[charFormat[0]] : nullptr;
            out.escaped(std::string_view(data, static_cast<std::size_t>(length)), page);
            if (remaining == 0 && runOpen) closeRun();
            return out.flush();
        }
        if (first) runText.clear();
        runText.append(data, static_cast<std::size_t>(length));
        if (remaining == 0) putObject();
        return out.flush();
    }

    // Ends the body and writes the notes: the text of each line as --text
    // prints it, the elements around it.
    void finish() {
        // A fault may have stopped the parse inside a run.
        if (runOpen) closeRun();
        if (paragraphOpen) out.put("</div>\n");
        paragraphOpen = false;
        if (footnotes.empty() && annotations.empty()) return;
        out.put("<section class=\"notes\"><hr>\n");
        for (std::size_t i = 0; i < footnotes.size(); ++i) {
            std::string number = std::to_string(i + 1);
            out.put(footnotes[i].endnote ? "<div class=\"note endnote\" id=\"note-" : "<div class=\"note\" id=\"note-");
            out.put(number + "\"><a href=\"#mark-" + number + "\">[" + number + "]</a>");
            putNoteText("", footnotes[i].text);
            out.flush();
        }
        for (std::size_t i = 0; i < annotations.size(); ++i) {
            std::string number = std::to_string(i + 1);
            out.put("<div class=\"note annotation\" id=\"annotation-" + number + "\"><a href=\"#amark-" + number +
                    "\">[a" + number + "]</a>");
            putNoteText(annotations[i].author, annotations[i].text);
            out.flush();
        }
        out.put("</section>");
    }

private:
    struct Footnote {
        std::string text;
        bool endnote;
    };
    struct Annotation {
        std::string author;  // empty when not given
        std::string text;
    };

    void openParagraph() {
        const ParagraphFormat& p = paragraphFormat;
        std::string style;
        static const char* const kAlign[] = {nullptr, "center", "right", "justify"};
        if (const char* align = kAlign[p[kParaFlags] & kAlignMask]) style.append("text-align:").append(align).append(";");
        // Indents count units of 36 twips, 1.8 points each.
        auto indent = [&](const char* property, std::size_t byte) {
            int units = static_cast<int8_t>(p[byte]);
            if (units != 0) style.append(property).append(":").append(points(units * 18)).append(";");
        };
        indent("margin-left", kParaLeftIndent);
        indent("margin-right", kParaRightIndent);
        indent("text-indent", kParaFirstIndent);
        if (p[kParaSpaceBefore] != 0) style += "margin-top:" + points(p[kParaSpaceBefore] * 10) + ";";
        if (p[kParaSpaceAfter] != 0) style += "margin-bottom:" + points(p[kParaSpaceAfter] * 10) + ";";
        int spacing = p[kParaLineSpacing] & kLineValueMask;
        if (spacing != 0 && (p[kParaLineSpacing] & kLineModeMask) == kLineExactly) {
            style += "line-height:" + points(spacing * 10) + ";";
        } else if (spacing != 0 && (p[kParaLineSpacing] & kLineModeMask) == kLineMultiple) {
            // Half lines: 3 is one and a half lines.
            style += "line-height:" + std::to_string(spacing / 2) + (spacing % 2 != 0 ? ".5;" : ";");
        }
        if (p[kParaFlags] & kPageBreakBefore) style += "break-before:page;";
        out.put("<div class=\"p\"");
        if (!style.empty()) out.put(" style=\"" + style + "\"");
        out.put(">");
        paragraphOpen = true;
    }

    void openRun() {
        const CharFormat& f = charFormat;
        std::string style;
        if (f[1] != 0 && f[1] != kDefaultCharFormat[1]) style += "font-size:" + points(f[1] * 5) + ";";
        if (unsigned color = f[2] & kTextColorMask; color != 0) style += "color:" + rgb(colors, color) + ";";
        // Highlight numbers 1-15 take the entries after the first of the highlight half.
        if (unsigned highlight = (f[2] & kHighlightMask) >> 4; highlight != 0)
            style += "background-color:" + rgb(colors, kColorTableEntries / 2 + highlight) + ";";
        out.put("<span");
        if (f[0] < fonts.size()) out.put(" class=\"f" + std::to_string(f[0]) + "\"");
        if (!style.empty()) out.put(" style=\"" + style + "\"");
        out.put(">");
        if (f[3] & kCharBold) out.put("<b>");
        if (f[3] & kCharItalic) out.put("<i>");
        if (f[3] & kCharUnderline) out.put("<u>");
        if (f[3] & kCharStrikeout) out.put("<s>");
        // Superscript wins when both are set, as in the RTF written back.
        if (f[3] & kCharSuperscript) out.put("<sup>");
        else if (f[3] & kCharSubscript) out.put("<sub>");
        openStyles = f[3];
    }

    void closeRun() {
        if (openStyles & kCharSuperscript) out.put("</sup>");
        else if (openStyles & kCharSubscript) out.put("</sub>");
        if (openStyles & kCharStrikeout) out.put("</s>");
        if (openStyles & kCharUnderline) out.put("</u>");
        if (openStyles & kCharItalic) out.put("</i>");
        if (openStyles & kCharBold) out.put("</b>");
        out.put("</span>");
        runOpen = false;
    }

    void putObject() {
        std::string_view text = untilZero(runText);
        switch (charFormat.kind()) {
            case kRunPicture:
                if (!paragraphOpen) openParagraph();
                putPicture(runText);
                break;
            case kRunTable:
                if (!paragraphOpen) openParagraph();
                // The parser drops a line feed right after <pre>: one is given
                // for it, so the table's own first line feed stays.
                out.put("<pre class=\"table\">\n");
                out.escaped(text);
                out.put("</pre>");
                break;
            case kRunFootnote: {
                if (!paragraphOpen) openParagraph();
                footnotes.push_back({std::string(text), (charFormat[2] & kEndnote) != 0});
                std::string number = std::to_string(footnotes.size());
                out.put("<sup><a class=\"mark\" id=\"mark-" + number + "\" href=\"#note-" + number + "\">[" + number +
                        "]</a></sup>");
                break;
            }
            case kRunAnnotation: {
                if (!paragraphOpen) openParagraph();
                // The annotation text, a zero byte, the author ("*" when not given).
                std::string_view rest = std::string_view(runText).substr(
                    text.size() < runText.size() ? text.size() + 1 : runText.size());
                std::string_view author = untilZero(rest);
                if (author == "*") author = {};
                annotations.push_back({std::string(author), std::string(text)});
                std::string number = std::to_string(annotations.size());
                out.put("<a class=\"mark annotation-mark\" id=\"amark-" + number + "\" href=\"#annotation-" + number +
                        "\">[a" + number + "]</a>");
                break;
            }
            case kRunBookmark:
                // An anchor, which shows nothing: no paragraph is opened for it.
                out.put("<a class=\"bookmark\" id=\"bookmark-");
                putIdentifier(text);
                out.put("\"></a>");
                break;
            default:
                // Kinds unknown here show nothing.
                break;
        }
    }

    // An element id: the name escaped, with its white space as '_' (an id
    // holds none).
    void putIdentifier(std::string_view name) {
        std::string cleaned(name);
        for (char& c : cleaned) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') c = '_';
        }
        out.escaped(cleaned);
    }

    // The most recent picture of that name, as the RTF written back takes it.
    Picture* findPicture(std::string_view name) {
        for (std::size_t i = pictures.size(); i-- > 0;) {
            if (pictures[i].name == name) return &pictures[i];
        }
        return nullptr;
    }

    void putPicture(std::string_view name) {
        Picture* picture = findPicture(name);
        if (picture != nullptr && !picture->decoded) {
            picture->decoded = true;
            picture->usable = html::decodePicture(picture->rtf, picture->data) &&
                              html::imageType(picture->data.bytes) != nullptr;
        }
        const char* why = nullptr;
        if (picture == nullptr) {
            why = "not in the document or its companion";
        } else if (!picture->usable) {
            why = "a picture of a kind the page does not show";
        } else if (picture->data.bytes.size() > kMaxInlinedPictureBytes - inlinedBytes) {
            why = "not inlined: the page holds its limit of pictures";
        }
        if (why != nullptr) {
            out.put("<span class=\"picture-box\" title=\"");
            if (picture != nullptr && !picture->data.format.empty() && picture->usable == false)
                out.put(picture->data.format + " ");
            out.put(why);
            out.put("\">[picture ");
            out.escaped(name);
            out.put("]</span>");
            return;
        }
        inlinedBytes += picture->data.bytes.size();
        out.put("<img class=\"picture\" alt=\"[picture ");
        out.escaped(name);
        out.put("]\"");
        if (picture->data.widthTwips != 0 && picture->data.heightTwips != 0) {
            // Twips are a twentieth of a point.
            out.put(" style=\"width:" + points(picture->data.widthTwips / 2) + ";height:" +
                    points(picture->data.heightTwips / 2) + "\"");
        }
        out.put(" src=\"data:");
        out.put(html::imageType(picture->data.bytes));
        out.put(";base64,");
        html::appendBase64(out.text(), picture->data.bytes);
        out.put("\">");
    }

    // After a note's mark: a space unless the note starts with one, the
    // author and ": " when given, the text; the line feed after the element
    // unless the text ends with one, as --text prints it.
    void putNoteText(const std::string& author, const std::string& text) {
        char firstByte = !author.empty() ? author.front() : !text.empty() ? text.front() : '\0';
        if (firstByte != ' ' && firstByte != '\t') out.put(" ");
        if (!author.empty()) {
            out.put("<span class=\"author\">");
            out.escaped(author);
            out.put("</span>: ");
        }
        out.escaped(text);
        bool endsWithLine = !text.empty() ? text.back() == '\n' : false;
        out.put(endsWithLine ? "</div>" : "</div>\n");
    }

    PageOutput& out;
    const std::vector<std::string>& fonts;
    const std::vector<const CodePage*>& pages;
    const std::array<uint8_t, kColorTableSize>& colors;
    std::vector<Picture>& pictures;
    bool paragraphOpen = false;
    bool runOpen = false;
    uint8_t openStyles = 0;
    std::string runText;
    std::vector<Footnote> footnotes;
    std::vector<Annotation> annotations;
    std::size_t inlinedBytes = 0;
};

void putHead(PageOutput& out, const std::string& title, const std::vector<std::string>& fonts) {
    out.put("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
            "style-src 'unsafe-inline'\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
    out.escaped(title);
    out.put("</title>\n<style>\n");
    out.put(kStyleSheet);
    for (std::size_t i = 0; i < fonts.size(); ++i) out.put(".f" + std::to_string(i) + " { font-family: " + fonts[i] + "; }\n");
    out.put("</style>\n</head>\n<body>");
}

void putTail(PageOutput& out) { out.put("</body>\n</html>\n"); }

// The name the page carries: the database's, else the file's.
std::string titleOf(DocPDB& database, const char* path) {
    if (!database.name().empty()) return database.name();
    std::string_view file(path);
    std::size_t slash = file.rfind('/');
    return std::string(slash == std::string_view::npos ? file : file.substr(slash + 1));
}

}  // namespace

int printDocumentHtml(const char* path, std::FILE* out, std::FILE* err) {
    DocPDB database("");
    if (int read = readDocumentFile(path, database, err); read != 0) return read;
    PageOutput page(out);
    int status = 0;
    if (!database.decompress()) {
        std::fprintf(err, "%s: a text record does not decompress\n", path);
        putHead(page, titleOf(database, path), {});
        status = 1;
    } else if (database.isRich()) {
        // The companion's pictures first: the document's own, read after
        // them, win for a name both hold. A companion that cannot be read
        // leaves its pictures as boxes.
        std::vector<Picture> pictures;
        {
            DocPDB side("");
            FileInputStream in;
            if (in.open(companionPath(path, nullptr).c_str()) && side.read(in) && !in.hadError() &&
                side.decompress()) {
                (void)readTables(side, pictures, true, nullptr, nullptr, nullptr);
            }
        }
        std::vector<std::string> fonts;
        std::vector<const CodePage*> pages;
        std::array<uint8_t, kColorTableSize> colors = kDefaultColorTable;
        // A fault is reported by the pass that writes.
        (void)readTables(database, pictures, false, &fonts, &pages, &colors);
        putHead(page, titleOf(database, path), fonts);
        DocInputStream records(database);
        InputStreamBuffer buffer(records);
        PageWriter writer(buffer, page, fonts, pages, colors, pictures);
        bool parsed = writer.parse();
        writer.finish();
        if (!parsed && !page.hasFailed()) {
            std::fprintf(err, "%s: rich stream: parse failed (code %d)\n", path, writer.parseError());
            status = 1;
        }
    } else {
        // A plain PalmDOC file: its text records hold the text itself.
        putHead(page, titleOf(database, path), {});
        page.put("<div class=\"p\">");
        for (unsigned i = 0; i < database.textRecordCount(); ++i) {
            DocTextRecord* record = database.textRecord(i);
            if (record == nullptr) continue;
            page.escaped(std::string_view(reinterpret_cast<const char*>(record->data()), record->size()));
            if (!page.flush()) break;
        }
        page.put("</div>");
    }
    putTail(page);
    if (!page.flush(true) || std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "%s: cannot write the page\n", path);
        return 2;
    }
    return status;
}

}  // namespace vel
