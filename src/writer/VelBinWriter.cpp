#include "writer/VelBinWriter.h"

#include <algorithm>
#include <cstring>

namespace vel {

namespace {

// Object indices are 16 bits; 0xFFFF also means "no source".
constexpr size_t kMaxObjects = 65535;

std::string_view textOf(const char* text) { return text ? std::string_view(text) : std::string_view(); }

void setBit(uint8_t& byte, uint8_t bit, bool on) {
    byte = static_cast<uint8_t>(on ? (byte | bit) : (byte & ~bit));
}

bool hasTerminator(uint8_t kind) { return kind >= kRunBookmark && kind <= kRunFootnote; }

}  // namespace

VelBinWriter::VelBinWriter(OutputStream& documentStream, OutputStream& companionStream,
                           bool preserveStylesheet, bool preservePictures)
    : BinWriter(documentStream),
      preserveStylesheet(preserveStylesheet),
      preservePictures(preservePictures),
      companionStream(companionStream) {
    paragraphs.push_back(Paragraph{});
    runs.push_back(Run{});
}

// --- collecting text ---

// The format of the run that the next formatting call or object changes: the
// last run itself while it is ordinary and empty, else a new empty run based
// on the last ordinary format.
CharFormat& VelBinWriter::currentFormat() {
    Paragraph& p = lastParagraph();
    CharFormat base = kDefaultCharFormat;
    if (lastParagraphHasRuns()) {
        Run& last = runs.back();
        if (!last.format.isSpecial()) {
            p.lastTextFormat = last.format;
            if (last.textLength == 0) return last.format;
            base = last.format;
        } else {
            base = p.lastTextFormat;
        }
    }
    runs.push_back(Run{base, 0, textBuffer.size()});
    return runs.back().format;
}

void VelBinWriter::setObjectText(std::string_view objectText) {
    Run& r = runs.back();
    r.textStart = textBuffer.size();
    r.textLength = static_cast<uint16_t>(std::min(objectText.size(), kMaxRunText));
    textBuffer.append(objectText.substr(0, r.textLength));
}

// Appends to the last run; a full run (65535 bytes) continues in a new run
// with the same format, so every run length fits its 16 bits. Refuses all
// text once the document is too large.
bool VelBinWriter::appendText(const char* data, size_t length) {
    if (tooLarge()) return false;
    if (!lastParagraphHasRuns() || runs.back().format.isSpecial()) currentFormat();
    if ((runs.back().format[3] & kCharSuperscript) == 0) {
        keptText += length;
        if (tooLarge()) return false;
    }
    while (length > 0) {
        if (runs.back().textLength >= kMaxRunText)
            runs.push_back(Run{runs.back().format, 0, textBuffer.size()});
        Run& r = runs.back();
        if (r.textLength == 0) r.textStart = textBuffer.size();
        size_t n = std::min(length, kMaxRunText - r.textLength);
        textBuffer.append(data, n);
        r.textLength = static_cast<uint16_t>(r.textLength + n);
        data += n;
        length -= n;
    }
    return true;
}

bool VelBinWriter::writeByte(int byte) {
    char c = static_cast<char>(byte & 0xFF);
    return appendText(&c, 1);
}

bool VelBinWriter::writeString(const char* text) {
    return !text || appendText(text, std::strlen(text));
}

bool VelBinWriter::writeBytes(const void* data, unsigned length) {
    if (length == 0) return true;
    if (!data) return false;
    return appendText(static_cast<const char*>(data), length);
}

// --- document settings ---

bool VelBinWriter::setDefaultLanguage(int languageId) {
    settings.setLanguage(languageWord(languageId));
    return true;
}

bool VelBinWriter::setPaperWidth(int twips) {
    pageSetup[kPagePaperWidth] = pageUnitsFromTwips(twips);
    return true;
}

bool VelBinWriter::setPaperHeight(int twips) {
    pageSetup[kPagePaperHeight] = pageUnitsFromTwips(twips);
    return true;
}

bool VelBinWriter::setLeftMargin(int twips) {
    pageSetup[kPageLeftMargin] = pageUnitsFromTwips(twips);
    return true;
}

bool VelBinWriter::setRightMargin(int twips) {
    pageSetup[kPageRightMargin] = pageUnitsFromTwips(twips);
    return true;
}

bool VelBinWriter::setTopMargin(int twips) {
    pageSetup[kPageTopMargin] = pageUnitsFromTwips(twips);
    return true;
}

bool VelBinWriter::setBottomMargin(int twips) {
    pageSetup[kPageBottomMargin] = pageUnitsFromTwips(twips);
    return true;
}

bool VelBinWriter::setGutter(int twips) {
    pageSetup[kPageGutter] = pageUnitsFromTwips(twips);
    return true;
}

bool VelBinWriter::setPageNumberStart(int firstPage) {
    pageSetup[kPageFirstNumber] = pageNumberByte(firstPage);
    return true;
}

bool VelBinWriter::setFacingPages(bool on) {
    setBit(pageSetup[kPageFlags], kPageFacing, on);
    return true;
}

bool VelBinWriter::setMirrorMargins(bool on) {
    setBit(pageSetup[kPageFlags], kPageMirror, on);
    return true;
}

bool VelBinWriter::setLandscape(bool on) {
    setBit(pageSetup[kPageFlags], kPageLandscape, on);
    return true;
}

bool VelBinWriter::setWidowControl(bool on) {
    setBit(pageSetup[kPageFlags], kPageWidowControl, on);
    return true;
}

bool VelBinWriter::setViewKind(int viewKind) {
    settings.bytes[2] = static_cast<uint8_t>(std::clamp(viewKind, 0, 255));
    return true;
}

// --- font table, style sheet, information, colour table ---

bool VelBinWriter::beginFontTable() {
    fonts.clear();
    return true;
}

bool VelBinWriter::addFont(const char* name, int fontNumber, uint8_t charset, uint8_t family,
                           uint8_t pitch) {
    FontEntry entry;
    entry.number = fontNumber;
    entry.name = textOf(name);
    entry.charset = charset;
    entry.familyPitch = static_cast<uint8_t>((family & 0xF0) | (pitch & 0x0F));
    fonts.push_back(std::move(entry));
    return true;
}

bool VelBinWriter::setStyleSheet(const char* rtfText) {
    styleSheetText = textOf(rtfText);
    return true;
}

bool VelBinWriter::setDocumentInfo(const char* rtfText) {
    infoText = textOf(rtfText);
    return true;
}

bool VelBinWriter::endColorTable() {
    colors.textColors.assign(1, ColorEntry{});
    colors.highlightColors.assign(1, ColorEntry{255, 255, 255, false, 0});
    colors.textColors.insert(colors.textColors.end(), colors.sourceColors.begin(),
                             colors.sourceColors.end());
    colors.highlightColors.insert(colors.highlightColors.end(), colors.sourceColors.begin(),
                                  colors.sourceColors.end());
    return true;
}

bool VelBinWriter::addColor(uint8_t red, uint8_t green, uint8_t blue) {
    colors.sourceColors.push_back(ColorEntry{red, green, blue, false, 0});
    return true;
}

bool VelBinWriter::writeColorTableBlock(const unsigned char* table, uint16_t length) {
    return outputStream.put(kCodeColorTable) != -1 && outputStream.put(length & 0xFF) != -1 &&
           outputStream.writeBytes(reinterpret_cast<const char*>(table), length) == length;
}

// --- character formatting ---

void VelBinWriter::setStyleBit(uint8_t bit, bool on) { setBit(currentFormat()[3], bit, on); }

bool VelBinWriter::setBold(bool on) {
    setStyleBit(kCharBold, on);
    return true;
}

bool VelBinWriter::setItalic(bool on) {
    setStyleBit(kCharItalic, on);
    return true;
}

bool VelBinWriter::setUnderline(bool on) {
    setStyleBit(kCharUnderline, on);
    return true;
}

bool VelBinWriter::setStrikeout(bool on) {
    setStyleBit(kCharStrikeout, on);
    return true;
}

bool VelBinWriter::setSuperscript(bool on) {
    setStyleBit(kCharSuperscript, on);
    return true;
}

bool VelBinWriter::setSubscript(bool on) {
    setStyleBit(kCharSubscript, on);
    return true;
}

bool VelBinWriter::setTextColor(int colorNumber) {
    int index = colorIndex(colorNumber);
    CharFormat& f = currentFormat();
    f[2] = static_cast<uint8_t>((f[2] & kHighlightMask) | (index & kTextColorMask));
    return true;
}

bool VelBinWriter::setHighlightColor(int colorNumber) {
    int number = highlightIndex(colorNumber);
    CharFormat& f = currentFormat();
    f[2] = static_cast<uint8_t>((f[2] & kTextColorMask) | ((number << 4) & kHighlightMask));
    return true;
}

bool VelBinWriter::setFontSize(int halfPoints) {
    currentFormat()[1] = fontSizeByte(halfPoints);
    return true;
}

bool VelBinWriter::setFont(int fontNumber) {
    int index = fontIndex(fontNumber);
    currentFormat()[0] = static_cast<uint8_t>(index & 0xFF);
    return true;
}

// --- paragraphs ---

// The next paragraph keeps the paragraph format and the character format in
// force: one empty run with the last run's format (or the last ordinary one).
bool VelBinWriter::endParagraph() {
    // Refused once the document is too large: the parse stops.
    if (tooLarge()) return false;
    Paragraph next = lastParagraph();
    next.firstRun = runs.size();
    setBit(next.format[kParaFlags], kPageBreakBefore, pageBreakBefore);
    if (lastParagraphHasRuns()) {
        const CharFormat& f = runs.back().format;
        runs.push_back(Run{f.isSpecial() ? next.lastTextFormat : f, 0, textBuffer.size()});
    }
    paragraphs.push_back(next);
    // Only a page setup gives the paragraphs records of their own.
    if (ahead != nullptr && !aheadFailed && pageSetup != kDefaultPageSetup) writeFinishedAhead();
    return !tooLarge();
}

void VelBinWriter::setParagraphFlag(uint8_t bit, bool on) {
    setBit(lastParagraph().format[kParaFlags], bit, on);
}

bool VelBinWriter::setStyle(int styleNumber) {
    lastParagraph().format[kParaStyle] = styleByte(styleNumber, !styleSheetText.empty());
    return true;
}

bool VelBinWriter::setAlignment(int alignment) {
    uint8_t& flags = lastParagraph().format[kParaFlags];
    flags = static_cast<uint8_t>((flags & ~kAlignMask) | std::clamp(alignment, 0, 3));
    return true;
}

bool VelBinWriter::setSpaceBefore(int twips) {
    lastParagraph().format[kParaSpaceBefore] = pointsFromTwips(twips);
    return true;
}

bool VelBinWriter::setSpaceAfter(int twips) {
    lastParagraph().format[kParaSpaceAfter] = pointsFromTwips(twips);
    return true;
}

bool VelBinWriter::setLeftIndent(int twips) {
    lastParagraph().format[kParaLeftIndent] = indentFromTwips(twips);
    return true;
}

bool VelBinWriter::setRightIndent(int twips) {
    lastParagraph().format[kParaRightIndent] = indentFromTwips(twips);
    return true;
}

bool VelBinWriter::setFirstLineIndent(int twips) {
    lastParagraph().format[kParaFirstIndent] = indentFromTwips(twips);
    return true;
}

bool VelBinWriter::setPageBreakBefore(bool on) {
    setParagraphFlag(kPageBreakBefore, on);
    pageBreakBefore = on;
    return true;
}

bool VelBinWriter::setKeepTogether(bool on) {
    setParagraphFlag(kKeepTogether, on);
    return true;
}

bool VelBinWriter::setKeepWithNext(bool on) {
    setParagraphFlag(kKeepWithNext, on);
    return true;
}

bool VelBinWriter::setLineSpacing(int twips) {
    lastParagraph().format[kParaLineSpacing] = lineSpacingFromTwips(twips);
    return true;
}

bool VelBinWriter::setLineSpacingMultiple(bool on) {
    uint8_t& spacing = lastParagraph().format[kParaLineSpacing];
    if (on) spacing = lineSpacingToMultiple(spacing);
    return true;
}

bool VelBinWriter::setOutlineLevel(int level) {
    uint8_t& outline = lastParagraph().format[kParaOutline];
    outline = static_cast<uint8_t>((outline & ~kOutlineMask) | outlineLevelBits(level));
    return true;
}

bool VelBinWriter::pageBreak() {
    bool ok = endParagraph();
    lastParagraph().format[kParaFlags] |= kPageBreakBefore;
    return ok;
}

// --- objects ---
// Each turns the current run into a special run, then starts a fresh ordinary
// run so that later text does not join the object.

bool VelBinWriter::insertBookmark(const char* name) {
    if (!name) return true;
    CharFormat& f = currentFormat();
    f[3] = kRunBookmark;
    f[2] = name[0] == '_' ? kHiddenBookmark : 0;
    setObjectText(textOf(name).substr(0, kMaxBookmarkName));
    currentFormat();
    return true;
}

namespace {

// Cuts an object's plain text to kMaxObjectText; true when it was cut.
bool cutObjectText(std::string& text, std::string_view source) {
    text = source.substr(0, kMaxObjectText);
    return source.size() > kMaxObjectText;
}

// The index of a new source; an empty source is not stored (no block would
// carry it, and the indices of later sources would shift), so it gets the
// index that readers take as none.
uint16_t addSource(std::vector<std::string>& sources, const char* rtf) {
    if (!rtf || !*rtf) return kNoAnnotationSource;
    sources.emplace_back(rtf);
    return static_cast<uint16_t>(sources.size() - 1);
}

}  // namespace

bool VelBinWriter::insertTable(const char* tableRtf, const char* tableText) {
    uint16_t index = addSource(tableSources, tableRtf);
    std::string text;
    bool cut = cutObjectText(text, textOf(tableText));
    CharFormat& f = currentFormat();
    f = CharFormat{{0, 0, 0, kRunTable}};
    f.setObjectIndex(index);
    if (cut) f[2] |= kTextCut;
    setObjectText(text);
    currentFormat();
    return true;
}

bool VelBinWriter::insertTableLater(const char* tableRtf, std::unique_ptr<PendingText> tableText) {
    uint16_t index = addSource(tableSources, tableRtf);
    CharFormat& f = currentFormat();
    f = CharFormat{{0, 0, 0, kRunTable}};
    f.setObjectIndex(index);
    setObjectText({});
    pendingTables.push_back({paragraphs.size() - 1, runs.size() - 1, std::move(tableText)});
    currentFormat();
    if (pendingTables.size() > kMaxPendingTables) resolveOldestTable();
    return true;
}

// The text goes to the end of the text buffer: a run's text is found by its
// offset, wherever it is.
void VelBinWriter::resolveOldestTable() {
    PendingTable& pending = pendingTables.front();
    const std::string text = pending.text->take();
    const std::string_view kept = std::string_view(text).substr(0, kMaxObjectText);
    Run& r = runs[pending.run];
    if (text.size() > kMaxObjectText) r.format[2] |= kTextCut;
    r.textStart = textBuffer.size();
    r.textLength = static_cast<uint16_t>(kept.size());
    textBuffer.append(kept);
    pendingTables.pop_front();
}

bool VelBinWriter::insertFootnote(const char* noteRtf, const char* noteText, bool endnote) {
    if (!noteRtf || !noteText) return true;
    uint16_t index = addSource(footnoteSources, noteRtf);
    std::string text;
    bool cut = cutObjectText(text, noteText);
    CharFormat& f = currentFormat();
    f = CharFormat{{0, 0, 0, kRunFootnote}};
    f.setObjectIndex(index);
    if (cut) f[2] |= kTextCut;
    if (endnote) f[2] |= kEndnote;
    setObjectText(text);
    currentFormat();
    return true;
}

// Run text: annotation text, zero, author (at most 9 bytes, "*" when none);
// the final zero is added when the run is written.
bool VelBinWriter::insertAnnotation(const char* author, const char* annotationRtf,
                                    const char* annotationText) {
    uint16_t index = addSource(annotationSources, annotationRtf);
    std::string text;
    bool cut = false;
    if (annotationText) {
        cut = cutObjectText(text, annotationText);
        std::string_view who = textOf(author);
        if (who.empty()) who = "*";
        text.push_back('\0');
        text.append(who.substr(0, kMaxAuthorLength));
    }
    CharFormat& f = currentFormat();
    f = CharFormat{{0, 0, 0, kRunAnnotation}};
    f.setObjectIndex(index);
    if (cut) f[2] |= kTextCut;
    setObjectText(text);
    currentFormat();
    return true;
}

bool VelBinWriter::insertPicture(const char* name, const void* data, unsigned length) {
    if (!name) return true;
    if (!data && length > 0) return false;
    // The name is the run text, so it must fit a run.
    std::string cutName(textOf(name).substr(0, kMaxRunText));
    size_t index = pictures.findOrAdd(cutName.c_str(), data, length);
    CharFormat& f = currentFormat();
    f[3] = kRunPicture;
    f.setObjectIndex(static_cast<uint16_t>(index));
    setObjectText(cutName);
    currentFormat();
    return true;
}

bool VelBinWriter::writeSideBlock(int category, int subtype, const void* data, unsigned length) {
    return writeBlock(outputStream, category, subtype, data, length);
}

// Side block layout: 0x06, subtype, u32 length, data.
bool VelBinWriter::writeBlock(OutputStream& stream, int category, int subtype, const void* data,
                              unsigned length) {
    if (length == 0) return true;
    if (!data) return false;
    int saved = stream.category();
    // A refused switch would put the block among the bytes of another category.
    if (!stream.setCategory(category)) return false;
    bool ok = stream.put(kCodeSideBlock) != -1 && stream.put(subtype & 0xFF) != -1 &&
              stream.writeU32(length) &&
              stream.writeBytes(static_cast<const char*>(data), length) ==
                  static_cast<int>(length);
    // Switched back even after a failure; a refused switch back fails too.
    bool restored = stream.setCategory(saved);
    return ok && restored;
}

// --- encoded records ---

bool VelBinWriter::writeCharFormat(const unsigned char format[4], uint16_t textLength) {
    return outputStream.put(kCodeRun) != -1 && outputStream.writeU16(textLength) &&
           outputStream.writeBytes(reinterpret_cast<const char*>(format), kCharFormatSize) ==
               static_cast<int>(kCharFormatSize);
}

bool VelBinWriter::writeParagraphFormat(const unsigned char format[12]) {
    return outputStream.put(kCodeParagraph) != -1 &&
           outputStream.writeBytes(reinterpret_cast<const char*>(format),
                                   kParagraphFormatSize) ==
               static_cast<int>(kParagraphFormatSize);
}

// --- number mapping ---

// Text colours are numbered 1-15 in the order of first use; a colour keeps its
// index once numbered, and a new colour beyond fifteen answers 0 (default).
int VelBinWriter::colorIndex(int sourceColor) {
    if (sourceColor <= 0 || static_cast<size_t>(sourceColor) >= colors.textColors.size()) return 0;
    ColorEntry& entry = colors.textColors[static_cast<size_t>(sourceColor)];
    if (entry.used) return entry.index;
    if (colors.textCount > kMaxTextColors) return 0;
    entry.used = true;
    entry.index = static_cast<uint16_t>(colors.textCount++);
    return entry.index;
}

int VelBinWriter::highlightIndex(int sourceColor) {
    if (colors.highlightCount <= 1) ++colors.highlightCount;
    return highlightNumber(sourceColor);
}

// Fonts are numbered in the order of first use; an index must fit a byte and
// the font table's length 16 bits, so a font beyond kMaxFonts, or one whose
// entry would not fit the table, answers 0 and stays unused.
int VelBinWriter::fontIndex(int sourceFont) {
    auto it = std::find_if(fonts.begin(), fonts.end(),
                           [&](const FontEntry& f) { return f.number == sourceFont; });
    if (it == fonts.end()) return 0;
    if (!it->used) {
        if (nextFontIndex >= kMaxFonts) return 0;
        size_t tableBytes = it->name.size() + 3;
        for (const FontEntry& f : indexedFonts) tableBytes += f.name.size() + 3;
        if (tableBytes > kMaxFontTableSize) return 0;
        it->index = nextFontIndex++;
        it->used = true;
        indexedFonts.push_back(*it);
    }
    return static_cast<int>(it->index);
}

// --- writing the document ---

// Footnote reference marks (superscript runs around a footnote run) are not
// kept: the note itself carries its mark.
template <class Keep>
void VelBinWriter::forKeptRuns(size_t p, Keep keep) const {
    auto superscript = [](const Run& r) { return (r.format[3] & kCharSuperscript) != 0; };
    size_t in = paragraphs[p].firstRun;
    const size_t end = runsEnd(p);
    while (in < end) {
        if (in + 1 < end && !runs[in].format.isSpecial() && superscript(runs[in]) &&
            runs[in + 1].format.kind() == kRunFootnote) {
            ++in;  // the mark before the note
            keep(in++);
            if (in < end && superscript(runs[in])) ++in;  // the mark after it
            continue;
        }
        keep(in++);
    }
}

// One pass compacts the runs of all paragraphs; the text of a removed run
// stays unreferenced in the buffer.
void VelBinWriter::removeFootnoteMarks() {
    size_t out = 0;
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        const size_t first = out;
        forKeptRuns(p, [&](size_t i) { runs[out++] = runs[i]; });
        paragraphs[p].firstRun = first;
    }
    runs.resize(out);
}

// Font table payload: per font, in index order, charset, family and pitch,
// name, zero byte.
bool VelBinWriter::writeFontTable() {
    size_t size = 0;
    for (const FontEntry& f : indexedFonts) size += f.name.size() + 3;
    if (size == 0) return true;
    if (size > kMaxFontTableSize) return false;
    if (outputStream.put(kCodeFontTable) == -1 || !outputStream.writeU16(static_cast<unsigned>(size)))
        return false;
    for (const FontEntry& f : indexedFonts) {
        if (outputStream.put(f.charset) == -1 || outputStream.put(f.familyPitch) == -1 ||
            outputStream.writeBytes(f.name.data(), static_cast<unsigned>(f.name.size())) !=
                static_cast<int>(f.name.size()) ||
            outputStream.put(0) == -1) {
            return false;
        }
    }
    return true;
}

bool VelBinWriter::writeColorTable() {
    std::array<uint8_t, kColorTableSize> table = kDefaultColorTable;
    for (unsigned i = 1; i < colors.textCount; ++i) {
        for (size_t pos = 1; pos < colors.textColors.size(); ++pos) {
            const ColorEntry& c = colors.textColors[pos];
            if (!c.used || c.index != i) continue;
            table[i * 4 + 1] = c.red;
            table[i * 4 + 2] = c.green;
            table[i * 4 + 3] = c.blue;
            break;
        }
    }
    return writeColorTableBlock(table.data(), kColorTableSize);
}

namespace {

// Encoded paragraphs reach a stream in pieces of about this size: the stream
// cuts its records the same way whatever the pieces.
constexpr size_t kPiece = size_t{1} << 16;

}  // namespace

void VelBinWriter::encodeRun(const Run& r, std::string& out) const {
    if (!r.format.isSpecial() && r.textLength == 0) return;
    bool terminated = hasTerminator(r.format.kind()) && r.textLength > 0;
    // 16 bits, as the run's length is written: a full run with its
    // terminator counts 0.
    unsigned length = r.textLength + (terminated ? 1u : 0u);
    // The code, the length and the format in one step.
    char head[3 + kCharFormatSize] = {static_cast<char>(kCodeRun), static_cast<char>((length >> 8) & 0xFF),
                                      static_cast<char>(length & 0xFF)};
    std::memcpy(head + 3, r.format.data(), kCharFormatSize);
    out.append(head, sizeof head);
    out.append(textBuffer.data() + r.textStart, r.textLength);
    if (terminated) out.push_back('\0');
}

template <class Send>
bool VelBinWriter::encodeParagraph(size_t p, bool dropMarks, std::string& out, Send send) const {
    out.push_back(static_cast<char>(kCodeParagraph));
    out.append(reinterpret_cast<const char*>(paragraphs[p].format.data()), kParagraphFormatSize);
    bool sent = true;
    auto add = [&](size_t i) {
        if (!sent) return;  // nothing more is encoded after a failure
        encodeRun(runs[i], out);
        if (out.size() >= kPiece) sent = send();
    };
    if (dropMarks) {
        forKeptRuns(p, add);
    } else {
        for (size_t i = paragraphs[p].firstRun, end = runsEnd(p); i < end; ++i) add(i);
    }
    return sent;
}

bool VelBinWriter::writeParagraphs() {
    std::string piece;
    piece.reserve(kPiece + 2 * kMaxRunText);
    auto send = [&]() {
        const bool sent = piece.empty() || outputStream.writeBytes(piece.data(), static_cast<unsigned>(piece.size())) ==
                                               static_cast<int>(piece.size());
        piece.clear();
        return sent;
    };
    for (size_t p = paragraphsAhead; p < paragraphs.size(); ++p) {
        if (!encodeParagraph(p, false, piece, send)) return false;
    }
    return send();
}

void VelBinWriter::writeParagraphsAhead(OutputStream& stream, std::function<bool(bool use)> take) {
    ahead = &stream;
    takeAhead = std::move(take);
}

// Paragraphs before the last are finished: nothing changes their runs or
// format again. They are encoded as endDocument would after
// removeFootnoteMarks, which has not run yet.
void VelBinWriter::writeFinishedAhead() {
    while (!pendingTables.empty() && pendingTables.front().text->ready()) resolveOldestTable();
    size_t finished = paragraphs.size() - 1;
    if (!pendingTables.empty()) finished = std::min(finished, pendingTables.front().paragraph);
    for (; paragraphsAhead < finished; ++paragraphsAhead) {
        if (!encodeParagraph(paragraphsAhead, true, aheadPiece, [this] { return sendAhead(); })) return;
    }
}

bool VelBinWriter::sendAhead() {
    if (!aheadPiece.empty() &&
        ahead->writeBytes(aheadPiece.data(), static_cast<unsigned>(aheadPiece.size())) !=
            static_cast<int>(aheadPiece.size())) {
        aheadFailed = true;
    }
    aheadPiece.clear();
    return !aheadFailed;
}

bool VelBinWriter::objectsFit() const {
    return pictures.count() <= kMaxObjects && footnoteSources.size() <= kMaxObjects &&
           tableSources.size() <= kMaxObjects && annotationSources.size() <= kMaxObjects;
}

// Settings, style sheet, information, pictures (to the companion unless they
// are preserved), footnote, table and annotation sources, in this order.
bool VelBinWriter::writeSideBlocks() {
    OutputStream& doc = outputStream;
    if (!writeBlock(doc, kSettingsCategory, kSideSettings, settings.data(),
                    kDocumentSettingsSize) ||
        !writeBlock(doc, kSideCategory, kSideStyleSheet, styleSheetText.data(),
                    static_cast<unsigned>(styleSheetText.size())) ||
        !writeBlock(doc, kSideCategory, kSideInfo, infoText.data(),
                    static_cast<unsigned>(infoText.size()))) {
        return false;
    }
    OutputStream& pictureStream = preservePictures ? doc : companionStream;
    for (size_t i = 0; i < pictures.count(); ++i) {
        std::vector<uint8_t> block(pictures.name(i).begin(), pictures.name(i).end());
        block.push_back(0);
        auto data = pictures.data(i);
        block.insert(block.end(), data.begin(), data.end());
        if (!writeBlock(pictureStream, kSideCategory, kSidePicture, block.data(),
                        static_cast<unsigned>(block.size()))) {
            return false;
        }
    }
    for (const std::string& s : footnoteSources) {
        if (!writeBlock(doc, kSideCategory, kSideFootnote, s.data(),
                        static_cast<unsigned>(s.size()))) {
            return false;
        }
    }
    for (const std::string& s : tableSources) {
        if (!writeBlock(doc, kSideCategory, kSideTable, s.data(), static_cast<unsigned>(s.size())))
            return false;
    }
    for (const std::string& s : annotationSources) {
        if (!writeBlock(doc, kSideCategory, kSideAnnotation, s.data(),
                        static_cast<unsigned>(s.size()))) {
            return false;
        }
    }
    return true;
}

bool VelBinWriter::endDocument() {
    // Every table gets its text before the runs are counted and compacted.
    while (!pendingTables.empty()) resolveOldestTable();
    // An index beyond 16 bits would point at a wrong object.
    if (!objectsFit()) return false;
    OutputStream& doc = outputStream;
    // What was encoded ahead is complete; the runs are compacted next.
    if (ahead != nullptr && !aheadFailed) (void)sendAhead();
    if (!writeSideBlocks()) return false;
    removeFootnoteMarks();
    if (!doc.setCategory(kBodyCategory)) return false;

    bool colorsUsed = colors.textCount > 1 || colors.highlightCount > 1;
    uint64_t runCount = runs.size();
    uint64_t textBytes = 0;
    for (const Run& r : runs) textBytes += r.textLength;
    uint64_t fontBytes = 0;
    for (const FontEntry& f : indexedFonts) fontBytes += f.name.size() + 3;
    auto u32 = [](uint64_t v) { return static_cast<unsigned>(std::min<uint64_t>(v, 0xFFFFFFFFu)); };
    if (doc.put(kCodeDocumentMark) == -1 || doc.put(kCodeStatistics) == -1 ||
        !doc.writeU32(u32(paragraphs.size())) || !doc.writeU32(u32(runCount)) ||
        !doc.writeU32(u32(textBytes)) || !doc.writeU32(u32(fontBytes + (colorsUsed ? 128 : 0)))) {
        return false;
    }
    if (!writeFontTable()) return false;
    if (colorsUsed && !writeColorTable()) return false;
    if (pageSetup != kDefaultPageSetup &&
        !writeBlock(doc, kSettingsCategory, kSidePageSetup, pageSetup.data(), kPageSetupSize)) {
        return false;
    }
    if (!doc.setCategory(kBodyCategory)) return false;
    if (ahead != nullptr) {
        // The paragraphs start a record here exactly when a page setup came
        // before them: the records written ahead are then theirs.
        const bool use = pageSetup != kDefaultPageSetup && !aheadFailed && paragraphsAhead > 0;
        if (!takeAhead(use) || !use) paragraphsAhead = 0;
    }
    return writeParagraphs();
}

}  // namespace vel
