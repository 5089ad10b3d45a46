#include "doc2rtf/VelBinToRTFParser.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <span>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "doc2rtf/PlaceholderPicture.h"
#include "rtfread/RTFParser.h"
#include "rtfread/RTFToTextParser.h"
#include "rtfwrite/RTFEscape.h"
#include "streams/InputStreamBuffer.h"
#include "streams/StringInputStream.h"
#include "streams/StringOutputStream.h"

namespace vel {

namespace {

// The group written for a picture whose data the document does not hold:
// this text, the picture name as blip id, "}", the placeholder PNG in hex, "}".
constexpr const char* kPlaceholderStart =
    "{\\pict{\\*\\picprop\\shplid1025{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn fFlipH}{\\sv 0}}"
    "{\\sp{\\sn fFlipV}{\\sv 0}}{\\sp{\\sn fLine}{\\sv 0}}{\\sp{\\sn fLayoutInCell}{\\sv 1}}}"
    "\\picscalex100\\picscaley100\\piccropl0\\piccropr0\\piccropt0\\piccropb0"
    "\\picw3175\\pich3175\\picwgoal1800\\pichgoal1800\\pngblip\\bliptag-1958676829"
    "{\\*\\blipuid ";

const std::string& placeholderTail() {
    static const std::string tail = [] {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string s = "}";
        s.reserve(2 * kPlaceholderPngSize + 2);
        for (uint8_t b : kPlaceholderPng) {
            s.push_back(kHex[b >> 4]);
            s.push_back(kHex[b & 0x0F]);
        }
        s.push_back('}');
        return s;
    }();
    return tail;
}

bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// A run text as a C string: up to its first NUL, within its length.
std::string cString(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

// "\cs" followed by digits, the first such word; empty when there is none.
std::string footnoteStyleWord(std::string_view s) {
    for (std::size_t at = s.find("\\cs"); at != std::string_view::npos; at = s.find("\\cs", at + 1)) {
        std::size_t end = at + 3;
        while (end < s.size() && isAsciiDigit(static_cast<unsigned char>(s[end]))) ++end;
        if (end > at + 3) return std::string(s.substr(at, end - at));
    }
    return {};
}


// The first byte at or after from that bracesHold looks at (NUL, "\\",
// "{" or "}"), or size: stored pictures and tables are long runs of other
// bytes.
std::size_t nextBraceByte(const char* s, std::size_t from, std::size_t size) {
    if (from >= size) return size;
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i nul = _mm_setzero_si128();
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    for (; size - i >= 16; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, nul), _mm_cmpeq_epi8(x, backslash)),
                                         _mm_or_si128(_mm_cmpeq_epi8(x, open), _mm_cmpeq_epi8(x, close)));
        if (const int mask = _mm_movemask_epi8(hit); mask != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)));
        }
    }
#endif
    for (; i < size; ++i) {
        const char c = s[i];
        if (c == '\0' || c == '\\' || c == '{' || c == '}') return i;
    }
    return size;
}

// Whether stored RTF keeps its braces to itself: no NUL byte (a reader
// refuses one in picture data), no "}" closing more than it opened and every
// group closed at its end, \binN data passed over. oneGroup: the text is
// exactly one group.
bool bracesHold(std::string_view rtf, bool oneGroup) {
    if (oneGroup && (rtf.empty() || rtf[0] != '{')) return false;
    auto digit = [&](std::size_t at) {
        return at < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[at])) != 0;
    };
    int depth = 0;
    for (std::size_t i = nextBraceByte(rtf.data(), 0, rtf.size()); i < rtf.size();
         i = nextBraceByte(rtf.data(), i + 1, rtf.size())) {
        const char c = rtf[i];
        if (c == '\0') return false;
        if (c == '\\') {
            if (rtf.size() - i > 4 && rtf[i + 1] == 'b' && rtf[i + 2] == 'i' && rtf[i + 3] == 'n' && digit(i + 4)) {
                std::size_t end = i + 4;
                std::size_t n = 0;
                while (digit(end) && n <= rtf.size()) n = n * 10 + static_cast<std::size_t>(rtf[end++] - '0');
                if (end < rtf.size() && rtf[end] == ' ') ++end;
                if (n > rtf.size() - end) return false;
                i = end + n - 1;
                continue;
            }
            // The escaped byte is passed over, whatever it is.
            ++i;
        } else if (c == '{') {
            ++depth;
        } else if (--depth < 0) {
            return false;
        } else if (depth == 0 && oneGroup) {
            return i + 1 == rtf.size();
        }
    }
    return depth == 0 && !oneGroup;
}

std::string_view asText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Whether stored RTF (a picture, note, table, style sheet) reads back when
// written as it stands: its braces hold and an RTF reader takes all of it.
bool readsBack(std::string_view rtf, bool oneGroup) {
    if (!bracesHold(rtf, oneGroup)) return false;
    StringInputStream in(rtf);
    InputStreamBuffer buffer(in);
    StringOutputStream text;
    RTFToTextParser reader(buffer, text);
    return reader.parse();
}

}  // namespace

VelBinToRTFParser::VelBinToRTFParser(InputStreamBuffer& input, OutputStream& out,
                                     VelBinToRTFParser* companion)
    : BinParser(input), writer(out, true, 0, 1252), companion(companion) {
    // The RTF goes out in large pieces; endDocument writes the rest.
    writer.holdWrites(true);
}

bool VelBinToRTFParser::parse() {
    if (companion != nullptr) {
        if (!companion->parse()) {
            setParseError(companion->parseError());
            return false;
        }
        pictures = companion->pictures;
        pictureChecks.clear();
    }
    if (!writer.beginDocument()) return false;
    bool parsed = BinParser::parse();
    bool closed = writer.endDocument();
    return parsed && closed;
}

// Entries: (code 0x80 only) a charset byte and a byte with the family in its
// high nibble and the pitch in its low nibble; then the name up to
// its NUL. A name without NUL ends at the payload's end; an entry cut inside
// its two leading bytes ends the table.
void VelBinToRTFParser::onFontTable(const char* data, int length, int kind) {
    if (length <= 0) return;
    bool written = writer.beginFontTable();
    int pos = 0;
    while (written && pos < length) {
        uint8_t charset = 0;
        uint8_t family = 0;
        uint8_t pitch = 0;
        if (kind == kCodeFontTable) {
            if (length - pos < 2) break;
            charset = static_cast<uint8_t>(data[pos]);
            uint8_t familyPitch = static_cast<uint8_t>(data[pos + 1]);
            family = familyPitch & 0xF0;
            pitch = familyPitch & 0x0F;
            pos += 2;
        }
        const char* nameStart = data + pos;
        const void* nul = std::memchr(nameStart, 0, static_cast<std::size_t>(length - pos));
        int nameLength = nul != nullptr ? static_cast<int>(static_cast<const char*>(nul) - nameStart)
                                        : length - pos;
        std::string name(nameStart, static_cast<std::size_t>(nameLength));
        // A longer name would not read back: it is cut to the longest the RTF
        // reader takes (its escapes read back as one character each).
        if (name.size() > RTFParser::kMaxFontNameLength) name.resize(RTFParser::kMaxFontNameLength);
        written = writer.writeFontEntry(name.c_str(), charset, family, pitch);
        pos += nameLength + 1;
    }
    if (!written || !writer.endFontTable()) failParse(kBinWriteFailed);
}

void VelBinToRTFParser::onColorTable(const unsigned char* data, int length) {
    if (!writeColorTable(data, length)) failParse(kBinWriteFailed);
}

bool VelBinToRTFParser::writeColorTable(const unsigned char* data, int length) {
    colorTableWritten = true;
    std::memcpy(colorTable.data(), data,
                std::min(static_cast<std::size_t>(std::max(length, 0)), colorTable.size()));
    return writer.writeColorTableBlock(data, static_cast<uint16_t>(length));
}

void VelBinToRTFParser::onSideBlock(int subtype, const char* data, int length) {
    std::string_view payload(data, static_cast<std::size_t>(length));
    switch (subtype) {
    case kSideStyleSheet:
        styleSheet.assign(payload);
        break;
    case kSideInfo:
        documentInfo.assign(payload);
        break;
    case kSidePicture: {
        // Name, NUL, the picture's RTF text.
        std::size_t nul = payload.find('\0');
        if (nul == std::string_view::npos) {
            failParse(kBinBadSideBlock);
            break;
        }
        std::string name(payload.substr(0, nul));
        pictures.findOrAdd(name.c_str(), data + nul + 1, payload.size() - nul - 1);
        break;
    }
    case kSideFootnote:
        footnoteTexts.emplace_back(payload);
        break;
    case kSideTable:
        tableTexts.emplace_back(payload);
        break;
    case kSideAnnotation:
        annotationTexts.emplace_back(payload);
        break;
    case kSideSettings: {
        std::memcpy(documentSettings.data(), data,
                    std::min(payload.size(), kDocumentSettingsSize));
        if (!writer.setDefaultLanguage(static_cast<int16_t>(documentSettings.language())) ||
            !writer.setViewKind(documentSettings.viewKind())) {
            failParse(kBinWriteFailed);
        }
        break;
    }
    case kSidePageSetup:
        std::memcpy(pageSetup.data(), data, std::min(payload.size(), kPageSetupSize));
        break;
    default:
        break;
    }
}

bool VelBinToRTFParser::writePreamble() {
    // Stored RTF that would not read back is left out.
    return (styleSheet.empty() || !readsBack(styleSheet, false) || writer.setStyleSheet(styleSheet.c_str())) &&
           (documentInfo.empty() || !readsBack(documentInfo, false) ||
            writer.setDocumentInfo(documentInfo.c_str())) &&
           writer.writeToken("\\ftnbj") && writer.writeToken("\\fet2") &&
           writer.writePageSetup(pageSetup.data());
}

bool VelBinToRTFParser::onParagraphBreak() {
    bool ok;
    if (firstParagraphPending) {
        firstParagraphPending = false;
        ok = writePreamble();
        ok = writer.writeByte('\n') && ok;
    } else {
        ok = writer.writeByte('\n') && writer.endParagraph();
    }
    paragraphBreakPending = false;
    return ok && writer.writeParagraphFormat(paragraphFormat.data());
}

bool VelBinToRTFParser::onTextPart(const char* data, int length, bool /*first*/, int remaining) {
    if (remaining == 0 && runBuffer.empty()) return onText(data, length);
    runBuffer.append(data, static_cast<std::size_t>(length));
    if (remaining != 0) return true;
    bool ok = onText(runBuffer.data(), static_cast<int>(runBuffer.size()));
    runBuffer.clear();
    return ok;
}

bool VelBinToRTFParser::onText(const char* text, int length) {
    if (!colorTableWritten && !writeColorTable(kDefaultColorTable.data(), kColorTableSize)) {
        return false;
    }

    if (!charFormat.isSpecial()) {
        if (paragraphBreakPending) {
            if (!writer.endParagraph()) return false;
            paragraphBreakPending = false;
        }
        return writer.writeTextRun(charFormat.data(), text, static_cast<unsigned>(length));
    }

    uint8_t kind = charFormat.kind();
    std::string_view runText(text, static_cast<std::size_t>(std::max(length, 0)));
    // The object kinds end their text with a NUL of their own.
    if (kind >= kRunBookmark && kind <= kRunFootnote && !runText.empty()) runText.remove_suffix(1);
    uint16_t index = charFormat.objectIndex();

    switch (kind) {
    case kRunPicture:
        return writePicture(cString(runText));
    case kRunBookmark:
        return writeBookmark(cString(runText.substr(0, kMaxBookmarkName)));
    case kRunAnnotation:
        return writeAnnotation(index, std::string(runText));
    case kRunTable:
        return writeTable(index, std::string(runText));
    case kRunFootnote:
        return writeFootnote(index, std::string(runText));
    default:
        return true;
    }
}

bool VelBinToRTFParser::writePicture(const std::string& name) {
    std::size_t entry = 0;
    // A stored picture that would not read back is written as a missing one.
    if (pictures.findByName(name.c_str(), entry) && pictureReadsBack(entry)) {
        auto data = pictures.data(entry);
        return writer.insertPicture(name.c_str(), data.data(), static_cast<unsigned>(data.size()));
    }
    ++placeholders;
    return writer.writeToken(kPlaceholderStart) && writer.writeToken(escapedName(name).c_str()) &&
           writer.writeToken(placeholderTail().c_str());
}

// Entries never change once stored, and a document names the same few
// pictures again and again: each entry is read back once.
bool VelBinToRTFParser::pictureReadsBack(std::size_t entry) {
    if (entry >= pictureChecks.size()) pictureChecks.resize(pictures.count(), PictureCheck::Unknown);
    PictureCheck& check = pictureChecks[entry];
    if (check == PictureCheck::Unknown) {
        check = readsBack(asText(pictures.data(entry)), true) ? PictureCheck::ReadsBack : PictureCheck::Refused;
    }
    return check == PictureCheck::ReadsBack;
}

bool VelBinToRTFParser::writeBookmark(std::string name) {
    if (name.empty()) name = "BM";
    if (charFormat[2] != kHiddenBookmark) {
        if (!isAsciiLetter(static_cast<unsigned char>(name[0]))) name[0] = 'B';
        for (std::size_t i = 1; i < name.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(name[i]);
            if (!isAsciiLetter(c) && !isAsciiDigit(c)) name[i] = '_';
        }
    }
    auto [it, added] = bookmarkCounts.try_emplace(name, 0);
    if (!added) name += std::to_string(++it->second);
    return writer.insertBookmark(name.c_str());
}

// Run text: the annotation text, NUL, the author id.
bool VelBinToRTFParser::writeAnnotation(uint16_t index, const std::string& runText) {
    // Stored RTF that would not read back gives way to the run's text.
    bool stored = index < annotationTexts.size() && readsBack(annotationTexts[index], false);
    if (!stored && runText.empty()) return true;
    std::size_t nul = runText.find('\0');
    std::string text = runText.substr(0, nul);
    std::string author = nul == std::string::npos ? std::string() : cString(runText.substr(nul + 1));

    if (!writer.beginGroup() || !writer.writeToken("\\v\\fs16")) return false;
    // The mark is highlighted in the first yellow of the highlight palette,
    // or bold when the palette has none.
    int yellow = 0;
    for (int i = 1; i < 16; ++i) {
        const uint8_t* entry = colorTable.data() + 64 + 4 * i;
        if (entry[1] == 255 && entry[2] == 255 && entry[3] <= 198) {
            yellow = i;
            break;
        }
    }
    bool ok = writer.beginGroup() &&
              (yellow != 0 ? writer.setHighlightColor(yellow) : writer.setBold(true)) &&
              writer.writeAnnotationMark() &&
              (yellow != 0 ? writer.setHighlightColor(0) : writer.setBold(false)) &&
              writer.endGroup();

    ok = ok && writer.beginGroup() && writer.writeToken("\\*\\") && writer.writeToken("atnid") &&
         writer.writeToken(" ") && writer.writeToken(escapedName(author).c_str()) &&
         writer.endGroup();

    ok = ok && (stored ? writer.writeAnnotationGroup(annotationTexts[index].c_str())
                       : writer.writeAnnotation(author.c_str(), text.c_str()));
    return ok && writer.endGroup();
}

bool VelBinToRTFParser::writeTable(uint16_t index, const std::string& runText) {
    if (index < tableTexts.size() && readsBack(tableTexts[index], false)) {
        paragraphBreakPending = true;
        return writer.writeTable(tableTexts[index].c_str());
    }
    // No stored table (a document written without side records), or one that
    // would not read back: its plain text, so that the table does not vanish.
    std::string text = cString(runText);
    if (text.empty()) return true;
    for (unsigned char c : text) {
        bool ok = (c == '\n' || c == '\r') ? writer.writeToken("\\par ") : writer.writeByte(c);
        if (!ok) return false;
    }
    paragraphBreakPending = true;
    return true;
}

bool VelBinToRTFParser::writeFootnote(uint16_t index, const std::string& runText) {
    bool endnote = (charFormat[2] & kEndnote) != 0;
    if (index >= footnoteTexts.size() || !readsBack(footnoteTexts[index], false)) {
        std::string text = cString(runText);
        return text.empty() || writer.writeFootnote(text.c_str(), endnote);
    }
    const std::string& s = footnoteTexts[index];
    std::string style = footnoteStyleWord(s);

    std::string body;
    std::size_t alt = s.find("ftnalt");
    if (alt != std::string::npos && !endnote) {
        std::size_t from = alt > 0 && s[alt - 1] == '\\' ? alt - 1 : alt;
        body = s.substr(0, from) + s.substr(alt + 6);
    } else if (alt == std::string::npos && endnote) {
        std::size_t word = s.find("footnote");
        if (word == std::string::npos) return true;
        std::size_t end = word + 8;
        body = s.substr(0, end) + "\\ftnalt";
        if (end >= s.size() || (s[end] != ' ' && s[end] != '\\')) body += ' ';
        body += s.substr(end);
    } else {
        body = s;
    }
    std::string group = "{" + style + "\\super \\chftn " + body + "}";
    return writer.writeFootnoteGroup(group.c_str());
}

}  // namespace vel
