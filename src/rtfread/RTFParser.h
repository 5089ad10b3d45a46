#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rtfread/CharacterTables.h"
#include "rtfread/Parser.h"
#include "rtfread/RTFLexer.h"
#include "rtfread/RTFResult.h"
#include "rtfread/RTFTokenKeyword.h"

namespace vel {

// Current character formatting. Sizes in half-points; flags 0 or 1.
struct CharacterProperties {
    uint8_t bold = 0;
    uint8_t underline = 0;
    uint8_t italic = 0;
    uint8_t strikeout = 0;
    int32_t fontSize = 24;
    int32_t font = 0;
    uint8_t superSub = 0;  // 0 none, 1 superscript, 2 subscript
    int32_t textColor = 0;
    int32_t highlight = 0;
};

// Current paragraph formatting, in twips. The reset value is all zero.
struct ParagraphProperties {
    int32_t leftIndent = 0;
    int32_t rightIndent = 0;
    int32_t firstLineIndent = 0;
    uint8_t alignment = 0;  // 0 left, 1 right, 2 centre, 3 justified (not the event's numbering)
    int32_t spaceBefore = 0;
    int32_t spaceAfter = 0;
    int32_t style = 0;
    uint8_t pageBreakBefore = 0;
    uint8_t keepTogether = 0;
    uint8_t keepWithNext = 0;
    int32_t lineSpacing = 0;
    uint8_t lineSpacingMultiple = 0;
    int32_t outlineLevel = 0;
    uint8_t inTable = 0;  // set by the translator while it reads a table
};

struct SectionProperties {
    int32_t columns = 0;
    uint8_t breakKind = 0;  // 0 none, 1 column, 2 even page, 3 odd page, 4 page
    int32_t pageNumberX = 0;
    int32_t pageNumberY = 0;
    uint8_t pageNumberFormat = 0;  // 0 decimal, 1/2 upper/lower roman, 3/4 upper/lower letters
};

struct DocumentProperties {
    int32_t paperWidth = 12240;
    int32_t paperHeight = 15840;
    int32_t marginLeft = 1800;
    int32_t marginTop = 1440;
    int32_t marginRight = 1800;
    int32_t marginBottom = 1440;
    int32_t pageNumberStart = 0;
    uint8_t facingPages = 0;
    uint8_t landscape = 0;
    uint8_t charset = 0;  // 0 ANSI (Windows-1252), 77 Mac Roman
    int32_t languageAndWidowControl = 0;  // written by both \deflang and \widowctrl
    int32_t mirrorMargins = 0;
    uint8_t gutter = 0;
    uint8_t viewKind = 4;
};

inline constexpr int kCharsetAnsi = 0;
inline constexpr int kCharsetMac = 77;

// The state saved at "{" and restored at the matching "}".
struct SavedGroup {
    CharacterProperties character;
    ParagraphProperties paragraph;
    SectionProperties section;
    DocumentProperties document;
    int skipping = 0;
    int unicodeSkip = 1;
};

// Turns RTF into the events of Parser plus RTF-level handlers. Keeps the
// formatting state on a stack of groups and reports a property only when it
// differs from what was last delivered. onText is pure: use a subclass.
class RTFParser : public Parser {
public:
    // Longest font name a document's font table gives, in characters.
    static constexpr std::size_t kMaxFontNameLength = 254;

    // Deeper nesting fails the parse with kRtfGroupAllocFailed.
    static constexpr int kMaxGroupDepth = 100000;
    // Capacity of the id buffer that extractPictureId fills, NUL included.
    static constexpr int kPictureIdCapacity = 256;

    RTFParser(InputStreamBuffer& input, bool translateSpecialCharacters, bool skipBinary);
    ~RTFParser() override;

    // One call per object: true when the input was read to its end. Groups
    // still open there are closed (groupsClosedAtEnd counts them).
    [[nodiscard]] bool parse() override;
    // The groups the last parse closed at the end of the input, none in a
    // well-formed file.
    int groupsClosedAtEnd() const { return closedAtEnd; }

    bool onText(const char* text, int length) override = 0;

    // --- events added by the RTF parser ---
    virtual void onSpaceBefore(int /*twips*/) {}
    virtual void onSpaceAfter(int /*twips*/) {}
    virtual void onOutlineLevel(int /*level*/) {}
    virtual bool onPageBreak() { return true; }
    virtual void onDefaultFont(int /*fontNumber*/) {}
    // Raised by subclasses that read these tables themselves.
    virtual bool onFontTableBegin() { return true; }
    virtual bool onFontTableEnd() { return true; }
    virtual bool onFontEntry(int /*fontNumber*/, const char* /*name*/, int /*charset*/,
                             int /*familyAndPitch*/) {
        return true;
    }
    virtual bool onColorTableBegin() { return true; }
    virtual bool onColorTableEnd() { return true; }
    // 0 selects the ANSI special characters, any other value the Mac ones.
    virtual void onCharset(int charset);
    virtual bool onStyleSheet(const char* /*rtf*/) { return true; }
    virtual bool onInfo(const char* /*rtf*/) { return true; }

    // --- hooks: answer a result code, 0 = go on ---
    // Sets this parser's default font number, raises onDefaultFont.
    virtual int handleDefaultFont(const RTFTokenKeyword& keyword, int value);
    virtual int onGroupStart() { return 0; }
    // At "}" when the skipping flag inside differs from the one saved at "{";
    // gets the inner value. Nonzero keeps the group open.
    virtual int onDestinationEnd(int /*skipping*/) { return 0; }
    virtual int handleUnknownKeyword(const RTFTokenKeyword& /*keyword*/) { return 0; }
    // "\*": reads the word after it (handleStarredWord); anything else skips
    // the rest of the group.
    virtual int handleIgnorableDestination(const RTFTokenKeyword& keyword);
    // The word after "\*": a footnote is read like an unstarred one, a field
    // result and a character style word keep the group's text, a formatting
    // word applies, a picture group without a copy after it is read (see
    // readShapePicture); any other word skips the rest of the group.
    int handleStarredWord(const RTFTokenKeyword& word);

    // --- document formatting handlers (value = parameter or the keyword's default) ---
    virtual void handleDefaultLanguage(const RTFTokenKeyword& keyword, int value);
    virtual void handlePaperWidth(const RTFTokenKeyword& keyword, int value);
    virtual void handlePaperHeight(const RTFTokenKeyword& keyword, int value);
    virtual void handleMarginLeft(const RTFTokenKeyword& keyword, int value);
    virtual void handleMarginRight(const RTFTokenKeyword& keyword, int value);
    virtual void handleMarginTop(const RTFTokenKeyword& keyword, int value);
    virtual void handleMarginBottom(const RTFTokenKeyword& keyword, int value);
    virtual void handleGutter(const RTFTokenKeyword& keyword, int value);
    virtual void handlePageNumberStart(const RTFTokenKeyword& keyword, int value);
    virtual void handleFacingPages(const RTFTokenKeyword& keyword, int value);
    virtual void handleLandscape(const RTFTokenKeyword& keyword, int value);
    virtual void handleMirrorMargins(const RTFTokenKeyword& keyword, int value);
    virtual void handleWidowControl(const RTFTokenKeyword& keyword, int value);
    virtual void handleViewKind(const RTFTokenKeyword& keyword, int value);
    // --- character formatting handlers: raise an event when the delivered value changes ---
    virtual void handleBold(const RTFTokenKeyword& keyword, int value);
    virtual void handleUnderline(const RTFTokenKeyword& keyword, int value);
    virtual void handleItalic(const RTFTokenKeyword& keyword, int value);
    virtual void handleStrikeout(const RTFTokenKeyword& keyword, int value);
    virtual void handleSuperscript(const RTFTokenKeyword& keyword, int value);
    virtual void handleSubscript(const RTFTokenKeyword& keyword, int value);
    virtual void handleNoSuperSub(const RTFTokenKeyword& keyword, int value);
    // Raise their event every time.
    virtual void handleFontSize(const RTFTokenKeyword& keyword, int value);
    virtual void handleFont(const RTFTokenKeyword& keyword, int value);
    virtual void handleTextColor(const RTFTokenKeyword& keyword, int value);
    virtual void handleHighlight(const RTFTokenKeyword& keyword, int value);
    // --- paragraph formatting handlers ---
    virtual void handleAlignLeft(const RTFTokenKeyword& keyword, int value);
    virtual void handleAlignCenter(const RTFTokenKeyword& keyword, int value);
    virtual void handleAlignRight(const RTFTokenKeyword& keyword, int value);
    virtual void handleAlignJustify(const RTFTokenKeyword& keyword, int value);
    virtual void handleStyle(const RTFTokenKeyword& keyword, int value);
    virtual void handleSpaceBefore(const RTFTokenKeyword& keyword, int value);
    virtual void handleSpaceAfter(const RTFTokenKeyword& keyword, int value);
    virtual void handleLeftIndent(const RTFTokenKeyword& keyword, int value);
    virtual void handleRightIndent(const RTFTokenKeyword& keyword, int value);
    virtual void handleFirstLineIndent(const RTFTokenKeyword& keyword, int value);
    virtual void handlePageBreakBefore(const RTFTokenKeyword& keyword, int value);
    virtual void handleKeepTogether(const RTFTokenKeyword& keyword, int value);
    virtual void handleKeepWithNext(const RTFTokenKeyword& keyword, int value);
    virtual void handleLineSpacing(const RTFTokenKeyword& keyword, int value);
    virtual void handleLineSpacingMultiple(const RTFTokenKeyword& keyword, int value);
    virtual void handleOutlineLevel(const RTFTokenKeyword& keyword, int value);
    // \sbkpage: raises onPageBreakBefore(true).
    virtual void handleSectionBreakPage(const RTFTokenKeyword& keyword, int value);
    // --- structure handlers: answer a result code ---
    // \trowd; nonzero stops the parse with that code.
    virtual int handleTableRowStart(const RTFTokenKeyword& /*keyword*/) { return 0; }
    // \row and \cell: the answer is not used.
    virtual int handleTableRowEnd(const RTFTokenKeyword& /*keyword*/) { return 0; }
    virtual int handleTableCellEnd(const RTFTokenKeyword& /*keyword*/) { return 0; }
    // Not reached by this class's dispatch; for subclasses reading after "\*".
    virtual int handleAnnotationId(const RTFTokenKeyword& /*keyword*/) { return 0; }
    // \par, \line, backslash-LF: raises onParagraphEnd then onParagraphBreak;
    // 11 when one answers false (which does not stop the parse).
    virtual int handleParagraphEnd(const RTFTokenKeyword& keyword);
    // --- destination handlers: the defaults skip the group and answer 0 ---
    virtual int handleStyleSheet(const RTFTokenKeyword& keyword);
    virtual int handleInfo(const RTFTokenKeyword& keyword);
    virtual int handlePicture(const RTFTokenKeyword& keyword);
    virtual int handleShape(const RTFTokenKeyword& keyword);
    virtual int handleFootnote(const RTFTokenKeyword& keyword);
    virtual int handleDrawingObject(const RTFTokenKeyword& keyword);  // not reached by this class
    virtual int handleAuthor(const RTFTokenKeyword& keyword);
    virtual int handleBackupTime(const RTFTokenKeyword& keyword);
    virtual int handleComment(const RTFTokenKeyword& keyword);
    virtual int handleCreationTime(const RTFTokenKeyword& keyword);
    virtual int handleDocComment(const RTFTokenKeyword& keyword);
    // Skips the table, noting each entry's \fcharset for \uN on the way.
    virtual int handleFontTable(const RTFTokenKeyword& keyword);
    virtual int handleColorTable(const RTFTokenKeyword& keyword);
    virtual int handleFooter(const RTFTokenKeyword& keyword);
    virtual int handleFooterFirst(const RTFTokenKeyword& keyword);
    virtual int handleFooterLeft(const RTFTokenKeyword& keyword);
    virtual int handleFooterRight(const RTFTokenKeyword& keyword);
    virtual int handleFootnoteContinuationNotice(const RTFTokenKeyword& keyword);
    virtual int handleFootnoteSeparator(const RTFTokenKeyword& keyword);
    virtual int handleFootnoteContinuationSeparator(const RTFTokenKeyword& keyword);
    virtual int handleHeader(const RTFTokenKeyword& keyword);
    virtual int handleHeaderFirst(const RTFTokenKeyword& keyword);
    virtual int handleHeaderLeft(const RTFTokenKeyword& keyword);
    virtual int handleHeaderRight(const RTFTokenKeyword& keyword);
    virtual int handleKeywords(const RTFTokenKeyword& keyword);
    virtual int handleOperator(const RTFTokenKeyword& keyword);
    virtual int handlePrintTime(const RTFTokenKeyword& keyword);
    virtual int handlePrivate(const RTFTokenKeyword& keyword);
    virtual int handleRevisionTime(const RTFTokenKeyword& keyword);
    virtual int handleIndexRange(const RTFTokenKeyword& keyword);
    virtual int handleSubject(const RTFTokenKeyword& keyword);
    virtual int handleTocEntry(const RTFTokenKeyword& keyword);
    virtual int handleIndexText(const RTFTokenKeyword& keyword);
    virtual int handleIndexEntry(const RTFTokenKeyword& keyword);
    // \page: raises onPageBreak; the answer is not used.
    virtual int handlePageBreak(const RTFTokenKeyword& keyword);

    // --- read access for translators ---
    const CharacterProperties& characterProperties() const { return character; }
    const ParagraphProperties& paragraphProperties() const { return paragraph; }
    void setInTable(bool on) { paragraph.inTable = on ? 1 : 0; }
    int groupDepth() const { return depth; }
    int documentCharset() const { return document.charset; }
    int defaultFontNumber() const { return defaultFont; }
    bool isSkipping() const { return skipping != 0; }

    // --- character conversion (Mac Roman to Windows-1252 and back) ---
    static int macToAnsi(int ch) { return vel::macToAnsi(ch); }
    static int ansiToMac(int ch) { return vel::ansiToMac(ch); }
    static void macToAnsiString(std::string& text) { vel::macToAnsiString(text); }
    static void macToAnsiChars(char* text) { vel::macToAnsiChars(text); }

    // The id after "blipuid" and its delimiter, up to the next "}" or NUL, into id
    // (kPictureIdCapacity bytes, NUL-terminated, longer ids cut). False with
    // id empty when there is no such id within the text.
    static bool extractPictureId(std::string_view pictureRtf, char* id);

    // --- lexing (see RTFLexer): false sets parseError to the lexer's code ---
    // Right after a backslash: one control word, symbol or hex escape.
    [[nodiscard]] bool readKeyword(RTFTokenKeyword& token) { return lexed(lexer.readKeyword(token)); }
    // Exactly two hex digits (either case) into value 0..255.
    [[nodiscard]] bool readHexByte(int& value) { return lexed(lexer.readHexByte(value)); }
    // Drops count raw bytes; negative count or too few bytes: parseError 6.
    [[nodiscard]] bool skipBinaryData(int count) { return lexed(lexer.skipBinaryData(count)); }

    // --- group state: answer a result code ---
    // Saves the state at "{"; notify raises onGroupStart.
    int pushGroup(bool notify);
    // Restores the state at "}" (1 when no group is open); notify raises
    // onDestinationEnd when the skipping flag changes.
    int popGroup(bool notify);

    // The keyword-table step: false when the name is not in the table; else
    // result is the store's code and, with notify, the formatting handler ran.
    bool applyKeyword(const RTFTokenKeyword& keyword, bool notify, int& result);
    // Stores value into property row property (0..44); nothing while skipping.
    int applyProperty(int property, int value);
    // Reports every field that differs from the delivered record through the
    // formatting handlers, which update the delivered record.
    void deliverCharacterChanges();
    void deliverParagraphChanges();

    // Reads past white space and control characters; answers the first other
    // character, consumed (-1 at the end).
    int skipSpace() { return lexer.skipSpace(); }

    // For a destination handler right after its keyword: closes the group in
    // the parser's state, then reads the group's raw RTF (see readGroupRaw).
    // With convertCharset, a Mac document's text is converted to Windows-1252.
    int readGroupText(const RTFTokenKeyword& keyword, std::string& text, bool convertCharset);
    // The rest of the current group as raw RTF, opened by the keyword's name
    // (RTFLexer::readGroupRaw). On failure (9, 13) text is empty.
    int readGroupRaw(const RTFTokenKeyword& keyword, std::string& text, bool keepZeroBytes = false) {
        return lexer.readGroupRaw(keyword.name(), text, keepZeroBytes);
    }

    // --- text encoding: what \uN needs to pick a byte ---
    // The \fcharset of a font-table entry; a negative charset (none given)
    // leaves the font to the document's \ansicpg.
    void rememberFontCharset(int fontNumber, int charset);
    // The name of a font-table entry, after its words, up to and without its
    // ";": hex escapes and the escaped "\\", "{", "}" are characters of the
    // name, groups and other control words are dropped; read raw, so a Mac
    // document's name keeps its bytes, as a plain name does. kRtfTooLong beyond
    // maxLength bytes, kRtfEndOfInput without the ";".
    int readFontName(std::string& name, std::size_t maxLength);
    // After the "{" of a group inside a font entry: reads it to its end,
    // dropped; with open above 1, the ends of that many groups. Raw input:
    // escaped braces do not count.
    int skipNestedGroup(int open = 1);
    // For RTF taken from a Mac document: its text is read as Mac Roman, as
    // under \mac, and delivered as Windows-1252.
    void readAsMacText() { macText = true; }
    // For RTF taken from parent's document, whose font numbers it does not
    // share: its \uN characters take the code page in force in parent now.
    void useTextEncodingOf(const RTFParser& parent) { inheritedCodePage = parent.codePageInForce(); }
    // The same with that code page taken beforehand (codePageInForce).
    void useCodePage(int codePage) { inheritedCodePage = codePage; }
    // The code page of the current font's charset, else of \ansicpg; 0 for
    // a font of no single-byte page (double-byte, symbol, OEM).
    int codePageInForce() const;

    // One text character: converted from Mac Roman in a Mac document, then appended.
    int textChar(int ch) {
        if (document.charset == kCharsetMac) ch = macToAnsi(ch);
        return appendChar(ch) ? kRtfOk : kRtfSyntax;
    }

protected:
    CharacterProperties character;
    ParagraphProperties paragraph;
    SectionProperties section;
    DocumentProperties document;
    CharacterProperties deliveredCharacter;
    ParagraphProperties deliveredParagraph;
    int skipping = 0;  // 0 or 1: text dropped, keywords lexed and ignored
    int depth = 0;     // open groups
    int closedAtEnd = 0;  // groups left open by the input (groupsClosedAtEnd)
    std::vector<SavedGroup> groups;  // innermost last
    const SpecialCharacterTable* specialTable = &kAnsiSpecialCharacters;
    RTFTokenKeyword token;
    // Set to 0 by parse, by \deff; the font of the character reset.
    int defaultFont = 0;
    bool translateSpecialCharacters;
    bool skipBinary;
    // \ucN: the characters that stand in for a \uN character; scoped to the group.
    int unicodeSkip = 1;
    // Substitute characters still to drop after a \uN that was delivered.
    int substituteLeft = 0;
    int pendingDoubleByte = -1;  // the page's bytes of a \uN whose substitute may be "?"
    int ansiCodePage = 1252;  // \ansicpgN
    std::unordered_map<int, uint8_t> fontCharsets;  // font number to \fcharset
    bool macText = false;
    int inheritedCodePage = -1;  // useTextEncodingOf; -1 when none
    int fontTableDepth = 0;  // the depth of the font table being skipped, 0 outside it
    int tableFont = 0;       // the entry's \fN there
    // The depth of the starred picture group being read as a plain one, 0
    // outside it: a starred picture group inside is skipped, not read ahead,
    // so that nested groups are not read again at every level.
    int keptPictureDepth = 0;

private:
    bool lexed(int result) {
        if (result == kRtfOk) return true;
        setParseError(result);
        return false;
    }
    // dispatchControl's answer for a control word cut by the end of the input.
    static constexpr int kCutControlWord = -2;
    int plainText(int ch);
    // \u, \uc, \upr and \ansicpg: the word's result, or -1 for another word.
    int encodingWord();
    // The byte of codePoint in codePageInForce, -1 when that page lacks it
    // or has no table.
    int unicodeByte(uint32_t codePoint) const;
    void noteDoubleByte(uint32_t codePoint);
    int appendDoubleByte(int bytes);
    int readUnicodeAlternative();
    // After "{\*\shppict": the group is kept when no "{\nonshppict" copy
    // follows it, else skipped; every byte looked at is given back.
    int readShapePicture();
    // The rest of the current group, its closing brace included, as written
    // into text (RTFLexer::readGroupRaw's rules for escapes and \binN data),
    // kept whole on failure: kRtfEndOfInput, or kRtfTooLong beyond
    // RTFLexer::kMaxRawGroupLength bytes. atEnd tells that the end was read.
    int readRawRest(std::string& text, bool& atEnd);
    // White space, then "{\nonshppict" and its delimiter as far as they match,
    // read into seen; true when they all matched.
    bool shapePictureCopyFollows(std::string& seen, bool& atEnd);
    // In a skipped font table: a \fN or \fcharsetN word is remembered.
    void noteFontWord();
    void closeGroupsAtEnd();
    int dispatchControl();
    int dispatchDestination(int destination, const RTFTokenKeyword& keyword);
    void callFormattingHandler(int handler, const RTFTokenKeyword& keyword, int value);
    void resetCharacter();
    // The property record that holds fields of type Record (applyProperty).
    template <class Record>
    Record& record();

    RTFLexer lexer;  // reads this parser's input
};

}  // namespace vel
