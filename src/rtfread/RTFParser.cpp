/*
 * Drives the reading of an RTF document: parse takes bytes one at a time, collects text runs,
 * opens and closes groups and sends each control word through the keyword tables. A formatting
 * word is first stored in the current property record and then given to a handler, which compares
 * it with the delivered record and raises an event. Braces save and restore the current records,
 * and after a group end the differences are delivered through the same handlers. While skipping is
 * nonzero nothing is stored or raised, apart from font table notes, until the group that set it is
 * closed.
 */
#include "rtfread/RTFParser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "rtfread/CodePage.h"
#include "rtfread/DoubleByteCodePage.h"
#include "rtfread/KeywordIndex.h"
#include "rtfread/RTFKeywordTable.h"

namespace vel {

// The lexer works on the same input as the parser, so bytes that one of them consumes or gives
// back are seen by the other.
RTFParser::RTFParser(InputStreamBuffer& input, bool translateSpecialCharacters, bool skipBinary)
    : Parser(input),
      translateSpecialCharacters(translateSpecialCharacters),
      skipBinary(skipBinary),
      lexer(input) {
    groups.reserve(64);  // documents rarely nest deeper; the vector grows beyond
    resetCharacter();
    // Current and delivered records start out equal, so nothing counts as a change until a word or
    // a group end makes them differ.
    deliveredCharacter = character;
    deliveredParagraph = paragraph;
    // Named with its class because a derived class is not yet constructed at this point: the call
    // sets this class's character table and nothing more.
    RTFParser::onCharset(kCharsetAnsi);
}

RTFParser::~RTFParser() = default;

// Used for \plain as well as at the start: the font returns to the one \deff chose, all other
// fields to the defaults of their record.
void RTFParser::resetCharacter() {
    character = CharacterProperties{};
    character.font = defaultFont;
}

// Answers true when the input ends, even with groups still open, and false after an error, which
// setParseError has then recorded. Text errors surface through plainText and dispatchControl; a
// refused flush before a brace or a control word does not stop the loop.
bool RTFParser::parse() {
    textLength = 0;
    document = DocumentProperties{};
    resetCharacter();
    section = SectionProperties{};
    paragraph = ParagraphProperties{};
    deliveredCharacter = character;
    deliveredParagraph = paragraph;
    defaultFont = 0;
    unicodeSkip = 1;
    substituteLeft = 0;
    pendingDoubleByte = -1;
    ansiCodePage = 1252;
    fontCharsets.clear();
    fontTableDepth = 0;
    tableFont = 0;
    keptPictureDepth = 0;
    // Marks the document as Mac text before the first byte, as \mac would. The charset field makes
    // plainText convert its bytes, and onCharset switches the special characters to match.
    if (macText) {
        document.charset = kCharsetMac;
        onCharset(kCharsetMac);
    }
    closedAtEnd = 0;

    while (depth >= 0) {
        int ch = input.get();
        int result = kRtfOk;
        switch (ch) {
            case -1:
                (void)flushText();
                closeGroupsAtEnd();
                return true;
            case '\r':
            case '\n':
            case 0:
                // Line ends and NUL bytes are not text. The pending run is left unflushed, so a
                // word broken over two lines of the file is still delivered as one run.
                continue;
            case '\\':
                // Text read so far must go out under the format it was read with, before the word
                // can change that format. The two brace cases flush for the same reason.
                if (textLength != 0) (void)flushText();
                result = dispatchControl();
                // A control word cut by the end of the input is dropped: the
                // input ends before it.
                if (result == kCutControlWord) {
                    // The failed read left kRtfEndOfInput behind; it is cleared because the parse
                    // counts as successful.
                    setParseError(kRtfOk);
                    closeGroupsAtEnd();
                    return true;
                }
                break;
            case '{':
                if (textLength != 0) (void)flushText();
                result = pushGroup(true);
                break;
            case '}':
                if (textLength != 0) (void)flushText();
                // A stray "}" and a refused group end are ignored.
                if (popGroup(true) == kRtfOk) {
                    deliverCharacterChanges();
                    deliverParagraphChanges();
                }
                break;
            default:
                result = plainText(ch);
                break;
        }
        if (result != kRtfOk) {
            setParseError(result);
            return false;
        }
    }
    setParseError(kRtfNegativeDepth);
    return false;
}

// A run of ordinary bytes, read in a tight loop: the byte that ends it is
// handed back to the main loop. Mac text is converted on the way.
int RTFParser::plainText(int ch) {
    if (substituteLeft > 0 && skipping == 0) {
        if (pendingDoubleByte < 0) {
            --substituteLeft;  // one byte of a \uN character's substitute
            return kRtfOk;
        }
        // exchange clears the waiting character whatever happens next, so it cannot be delivered a
        // second time by a later "?".
        const int bytes = std::exchange(pendingDoubleByte, -1);
        substituteLeft = 0;
        if (ch == '?') return appendDoubleByte(bytes);
        // Any other substitute is the character as its writer encoded it: kept.
    }
    // Skipped text is read up to the next byte with a meaning, which goes back to the main loop so
    // that braces are still counted. The byte passed in is plain already and is simply dropped.
    if (skipping != 0) {
        do ch = input.get();
        while (ch >= 0 && kPlainByte[ch]);
        input.unget(ch);
        return kRtfOk;
    }
    const bool mac = document.charset == kCharsetMac;
    // textBuffer may hold characters from earlier hex escapes or an earlier call, so the run
    // continues where they end.
    int length = textLength;
    for (;;) {
        textBuffer[length++] = static_cast<char>(mac ? macToAnsi(ch) : ch);
        // The buffer is emptied as soon as it is full, which keeps the store above within bounds
        // on each pass.
        if (length == kMaxTextRun) {
            textLength = length;
            if (!flushText()) return kRtfSyntax;
            length = 0;
        }
        // Mac bytes need a conversion each and go through the outer loop singly; other text can be
        // copied as it stands.
        if (!mac) {
            // The plain bytes waiting in the block, taken in one step.
            for (;;) {
                // Goes round again only when the copy filled the buffer. Otherwise the block is
                // used up or a byte with a meaning is next, and get() below decides which.
                const std::string_view waiting = input.unread();
                const std::size_t room = std::min<std::size_t>(waiting.size(), kMaxTextRun - length);
                const std::size_t k = leadingPlainBytes(waiting.substr(0, room));
                if (k > 0) std::memcpy(textBuffer.data() + length, waiting.data(), k);
                input.skip(k);
                length += static_cast<int>(k);
                if (length < kMaxTextRun) break;
                textLength = length;
                if (!flushText()) return kRtfSyntax;
                length = 0;
            }
        }
        ch = input.get();
        // The test for the end comes first because -1 must not be used as an index into
        // kPlainByte.
        if (ch < 0 || !kPlainByte[ch]) break;
    }
    // The run stays in the buffer unflushed; the main loop sends it before the next control word,
    // brace or end of input.
    textLength = length;
    input.unget(ch);
    return kRtfOk;
}

// --- control dispatch ---

int RTFParser::dispatchControl() {
    if (!readKeyword(token)) return parseError() == kRtfEndOfInput ? kCutControlWord : kRtfSyntax;
    const KeywordEntry* entry = findKeyword(token);
    if (substituteLeft > 0 && skipping == 0 && pendingDoubleByte >= 0) {
        // Any control word ends the wait for a substitute. Only \'3f, the hex form of "?", is
        // replaced by the waiting double-byte character; any other word goes on through the
        // dispatch with substituteLeft at 0.
        const int bytes = std::exchange(pendingDoubleByte, -1);
        substituteLeft = 0;
        if (token.isHexEscape() && token.parameter() == '?') return appendDoubleByte(bytes);
        // Any other substitute is read as it stands, as without the \uN.
    }
    if (substituteLeft > 0 && skipping == 0) {
        // A word, symbol or hex escape is one substitute character; \binN
        // with its data is one too.
        --substituteLeft;
        // Without reading the data here its bytes would be parsed as RTF after the word had been
        // dropped.
        if (skipBinary && entry != nullptr && entry->bin && token.hasParameter()) {
            return skipBinaryData(token.parameter()) ? kRtfOk : kRtfSyntax;
        }
        return kRtfOk;
    }
    if (skipping != 0) {
        // The font table is skipped as far as text and events go, but its words are needed for the
        // code page of later text.
        if (fontTableDepth != 0) noteFontWord();
        // Binary data inside a skipped group is skipped too: its bytes may
        // hold braces that must not end groups.
        if (skipBinary && entry != nullptr && entry->bin && token.hasParameter()) {
            return skipBinaryData(token.parameter()) ? kRtfOk : kRtfSyntax;
        }
        return kRtfOk;
    }
    // Comes before the name lists because the value of a hex escape is a character, whatever its
    // one-letter name could match.
    if (token.isHexEscape()) return textChar(token.parameter());
    if (entry != nullptr) {
        if (translateSpecialCharacters && entry->special >= 0) {
            // specialTable is the table onCharset last chose, so the same word can yield a
            // different byte in a Mac document.
            return textChar((*specialTable)[entry->special].code);
        }
        if (skipBinary && entry->bin) {
            // Without a count there is no telling where the data ends, so the parse stops instead
            // of reading the data as RTF.
            if (!token.hasParameter()) return kRtfBadBinary;
            return skipBinaryData(token.parameter()) ? kRtfOk : kRtfSyntax;
        }
        if (entry->keyword >= 0) {
            const KeywordRow& row = kKeywordTable[entry->keyword];
            // \b has no parameter and takes the row's 1, \b0 takes 0, and \qc5 takes the row's 2
            // because that row ignores parameters.
            int value = (row.ignoreParameter || !token.hasParameter()) ? row.defaultValue
                                                                       : token.parameter();
            // The store comes before the handler call, so a handler that looks at the current
            // records sees the new value. The result of the store is answered after the call.
            int result = applyProperty(row.property, value);
            // Gives the handler what was stored: \b256 is stored as 1 and reported as 1.
            if (kPropertyTable[row.property].action == PropertyAction::Flag) value = value != 0;
            callFormattingHandler(static_cast<int>(row.handler), token, value);
            return result;
        }
        if (entry->destination != Destination::None) {
            int result = dispatchDestination(static_cast<int>(entry->destination), token);
            // A negative result means that the handler did not take the word, which then goes on
            // to the page list and in the end to handleUnknownKeyword.
            if (result >= 0) return result;
        }
        if (entry->page) {
            (void)handlePageBreak(token);
            return kRtfOk;
        }
    }
    // Most unknown words are none of the encoding words: one letter tells.
    if (entry == nullptr && (token.name()[0] == 'u' || token.name()[0] == 'a')) {
        if (int result = encodingWord(); result >= 0) return result;
    }
    return handleUnknownKeyword(token);
}

// Answers the control word's result, or -1 when the word counts as not taken.
int RTFParser::dispatchDestination(int destination, const RTFTokenKeyword& k) {
    switch (static_cast<Destination>(destination)) {
        case Destination::None: return -1;
        // A paragraph end that was refused counts as not taken and does not stop the parse with
        // its error code. The row end and cell end below drop their results altogether.
        case Destination::ParagraphEnd: return handleParagraphEnd(k) == 0 ? 0 : -1;
        // A table that cannot be read stops the parse like any destination:
        // going on would report success with the table lost.
        case Destination::TableRowStart: return handleTableRowStart(k);
        case Destination::TableRowEnd: (void)handleTableRowEnd(k); return 0;
        case Destination::TableCellEnd: (void)handleTableCellEnd(k); return 0;
        case Destination::Ignorable: return handleIgnorableDestination(k);
        case Destination::FontTable: return handleFontTable(k);
        case Destination::ColorTable: return handleColorTable(k);
        case Destination::StyleSheet: return handleStyleSheet(k);
        case Destination::Info: return handleInfo(k);
        case Destination::Picture: return handlePicture(k);
        case Destination::Shape: return handleShape(k);
        case Destination::Footnote: return handleFootnote(k);
        case Destination::Author: return handleAuthor(k);
        case Destination::BackupTime: return handleBackupTime(k);
        case Destination::Comment: return handleComment(k);
        case Destination::CreationTime: return handleCreationTime(k);
        case Destination::DocComment: return handleDocComment(k);
        case Destination::Footer: return handleFooter(k);
        case Destination::FooterFirst: return handleFooterFirst(k);
        case Destination::FooterLeft: return handleFooterLeft(k);
        case Destination::FooterRight: return handleFooterRight(k);
        case Destination::FootnoteContinuationNotice: return handleFootnoteContinuationNotice(k);
        case Destination::FootnoteSeparator: return handleFootnoteSeparator(k);
        case Destination::FootnoteContinuationSeparator:
            return handleFootnoteContinuationSeparator(k);
        case Destination::Header: return handleHeader(k);
        case Destination::HeaderFirst: return handleHeaderFirst(k);
        case Destination::HeaderLeft: return handleHeaderLeft(k);
        case Destination::HeaderRight: return handleHeaderRight(k);
        case Destination::Keywords: return handleKeywords(k);
        case Destination::Operator: return handleOperator(k);
        case Destination::PrintTime: return handlePrintTime(k);
        case Destination::Private: return handlePrivate(k);
        case Destination::RevisionTime: return handleRevisionTime(k);
        case Destination::IndexRange: return handleIndexRange(k);
        case Destination::Subject: return handleSubject(k);
        case Destination::TocEntry: return handleTocEntry(k);
        case Destination::IndexText: return handleIndexText(k);
        case Destination::IndexEntry: return handleIndexEntry(k);
    }
    // Reached by a number outside the enumeration, which the cast lets through.
    return -1;
}

// The formatting step of dispatchControl on its own, for words that arrive another way, such as
// after \*. It answers whether the word is a formatting word; result is set only then and may
// still hold an error. With notify false the value is stored without a handler call.
bool RTFParser::applyKeyword(const RTFTokenKeyword& keyword, bool notify, int& result) {
    const KeywordEntry* entry = findKeyword(keyword);
    if (entry == nullptr || entry->keyword < 0) return false;
    const KeywordRow& row = kKeywordTable[entry->keyword];
    int value = (row.ignoreParameter || !keyword.hasParameter()) ? row.defaultValue
                                                                 : keyword.parameter();
    result = applyProperty(row.property, value);
    if (notify) {
        if (kPropertyTable[row.property].action == PropertyAction::Flag) value = value != 0;
        callFormattingHandler(static_cast<int>(row.handler), keyword, value);
    }
    return true;
}

// The four specializations link a record type to the parser's current record of that type.
// applyProperty learns the type from the member pointer in the table row, so a new record type
// needs one here as well.
template <>
CharacterProperties& RTFParser::record<CharacterProperties>() {
    return character;
}
template <>
ParagraphProperties& RTFParser::record<ParagraphProperties>() {
    return paragraph;
}
template <>
SectionProperties& RTFParser::record<SectionProperties>() {
    return section;
}
template <>
DocumentProperties& RTFParser::record<DocumentProperties>() {
    return document;
}

int RTFParser::applyProperty(int property, int value) {
    // Words in a skipped group leave the records alone and still report success, so the parse goes
    // on.
    if (skipping != 0) return kRtfOk;
    if (property < 0 || property >= kPropertyCount) return kRtfBadProperty;
    const PropertyRow& row = kPropertyTable[property];
    switch (row.action) {
        case PropertyAction::Byte:
        case PropertyAction::Flag:
        case PropertyAction::Int: {
            const bool flag = row.action == PropertyAction::Flag;
            const bool stored = std::visit(
                Overloaded{
                    [](std::monostate) { return false; },
                    [&]<class Record>(uint8_t Record::*field) {
                        // For the value 256 a Flag row stores 1, while a Byte row stores the low
                        // byte, 0.
                        record<Record>().*field = static_cast<uint8_t>(flag ? value != 0 : value & 0xFF);
                        return true;
                    },
                    [&]<class Record>(int32_t Record::*field) {
                        record<Record>().*field = value;
                        return true;
                    },
                },
                row.field);
            return stored ? kRtfOk : kRtfBadProperty;
        }
        case PropertyAction::Special:
            switch (row.special) {
                case SpecialAction::ResetParagraph:
                    // The record is reset first and the handlers are then called for each field
                    // that differs from what was delivered, so \pard after \li720 raises a left
                    // indent of 0.
                    paragraph = ParagraphProperties{};
                    deliverParagraphChanges();
                    break;
                case SpecialAction::ResetCharacter:
                    resetCharacter();
                    deliverCharacterChanges();
                    break;
                // The section record has no delivered copy to compare with, so its reset raises
                // nothing.
                case SpecialAction::ResetSection: section = SectionProperties{}; break;
                case SpecialAction::None: return kRtfBadProperty;
            }
            return kRtfOk;
        case PropertyAction::None: break;
    }
    return kRtfBadProperty;
}

// Turns the handler number of a table row into a call. A word whose row names None has done its
// work with the store. The results of these handlers do not reach the caller, so none of them can
// stop the parse.
void RTFParser::callFormattingHandler(int handler, const RTFTokenKeyword& k, int v) {
    switch (static_cast<FormatHandler>(handler)) {
        case FormatHandler::None: break;
        case FormatHandler::Bold: handleBold(k, v); break;
        case FormatHandler::Italic: handleItalic(k, v); break;
        case FormatHandler::Underline: handleUnderline(k, v); break;
        case FormatHandler::Strikeout: handleStrikeout(k, v); break;
        case FormatHandler::LeftIndent: handleLeftIndent(k, v); break;
        case FormatHandler::RightIndent: handleRightIndent(k, v); break;
        case FormatHandler::FirstLineIndent: handleFirstLineIndent(k, v); break;
        case FormatHandler::SectionBreakPage: handleSectionBreakPage(k, v); break;
        case FormatHandler::AlignCenter: handleAlignCenter(k, v); break;
        case FormatHandler::AlignLeft: handleAlignLeft(k, v); break;
        case FormatHandler::AlignRight: handleAlignRight(k, v); break;
        case FormatHandler::AlignJustify: handleAlignJustify(k, v); break;
        case FormatHandler::PaperWidth: handlePaperWidth(k, v); break;
        case FormatHandler::PaperHeight: handlePaperHeight(k, v); break;
        case FormatHandler::MarginLeft: handleMarginLeft(k, v); break;
        case FormatHandler::MarginRight: handleMarginRight(k, v); break;
        case FormatHandler::MarginTop: handleMarginTop(k, v); break;
        case FormatHandler::MarginBottom: handleMarginBottom(k, v); break;
        case FormatHandler::PageNumberStart: handlePageNumberStart(k, v); break;
        case FormatHandler::FacingPages: handleFacingPages(k, v); break;
        case FormatHandler::Landscape: handleLandscape(k, v); break;
        case FormatHandler::SpaceBefore: handleSpaceBefore(k, v); break;
        case FormatHandler::SpaceAfter: handleSpaceAfter(k, v); break;
        case FormatHandler::FontSize: handleFontSize(k, v); break;
        case FormatHandler::Font: handleFont(k, v); break;
        case FormatHandler::NoSuperSub: handleNoSuperSub(k, v); break;
        case FormatHandler::Superscript: handleSuperscript(k, v); break;
        case FormatHandler::Subscript: handleSubscript(k, v); break;
        // Called with the character set's own number, not the keyword's value.
        case FormatHandler::Charset:
            onCharset(k.is("mac") ? kCharsetMac : kCharsetAnsi);
            break;
        case FormatHandler::Style: handleStyle(k, v); break;
        case FormatHandler::PageBreakBefore: handlePageBreakBefore(k, v); break;
        case FormatHandler::KeepTogether: handleKeepTogether(k, v); break;
        case FormatHandler::KeepWithNext: handleKeepWithNext(k, v); break;
        case FormatHandler::TextColor: handleTextColor(k, v); break;
        case FormatHandler::Highlight: handleHighlight(k, v); break;
        case FormatHandler::LineSpacing: handleLineSpacing(k, v); break;
        case FormatHandler::LineSpacingMultiple: handleLineSpacingMultiple(k, v); break;
        case FormatHandler::OutlineLevel: handleOutlineLevel(k, v); break;
        case FormatHandler::DefaultFont: (void)handleDefaultFont(k, v); break;
        case FormatHandler::DefaultLanguage: handleDefaultLanguage(k, v); break;
        case FormatHandler::WidowControl: handleWidowControl(k, v); break;
        case FormatHandler::MirrorMargins: handleMirrorMargins(k, v); break;
        case FormatHandler::Gutter: handleGutter(k, v); break;
        case FormatHandler::ViewKind: handleViewKind(k, v); break;
    }
}

// --- groups ---

int RTFParser::pushGroup(bool notify) {
    // The limit keeps a deeply nested input from growing the stack without end; the error goes
    // back to parse, which stops.
    if (depth >= kMaxGroupDepth) return kRtfGroupAllocFailed;
    groups.push_back(SavedGroup{character, paragraph, section, document, skipping, unicodeSkip});
    ++depth;
    substituteLeft = 0;
    pendingDoubleByte = -1;
    return notify ? onGroupStart() : kRtfOk;
}

// Restores the state saved by the matching pushGroup. With notify true it first reports the end of
// a destination, and a refusal leaves the group open with nothing changed here. It raises no
// format events itself: callers that want them call the two deliver methods afterwards.
int RTFParser::popGroup(bool notify) {
    if (groups.empty()) return kRtfNegativeDepth;
    // A difference in skipping shows that this group began a destination; groups nested inside it
    // saved the same value and do not report an end.
    if (notify && skipping != groups.back().skipping) {
        if (int r = onDestinationEnd(skipping); r != 0) return r;
        // The handler may have closed groups itself, so the stack is tested again before back() is
        // used.
        if (groups.empty()) return kRtfNegativeDepth;
    }
    // What was in force inside the group is taken as delivered. The restored records are compared
    // with it later, which yields the events that lead back to the outer format.
    deliveredCharacter = character;
    deliveredParagraph = paragraph;
    const SavedGroup& g = groups.back();
    character = g.character;
    paragraph = g.paragraph;
    section = g.section;
    document = g.document;
    skipping = g.skipping;
    unicodeSkip = g.unicodeSkip;
    substituteLeft = 0;  // a group end stops a \uN character's substitute
    pendingDoubleByte = -1;
    // Follows the last use of g, which refers to the element removed here.
    groups.pop_back();
    --depth;
    // For a font table at depth 2, closing a group inside it goes from 3 to 2 and keeps the mark;
    // closing the table goes to 1 and clears it. The kept picture group below follows the same
    // rule.
    if (depth < fontTableDepth) fontTableDepth = 0;
    if (depth < keptPictureDepth) keptPictureDepth = 0;
    return kRtfOk;
}

// Each group still open is closed as its "}" would close it, innermost
// first, so that every handler sees its end. A handler that keeps its group
// open cannot keep it here: the group is then closed without it.
void RTFParser::closeGroupsAtEnd() {
    while (depth > 0) {
        // The second call passes over the handler that refused. It fails only with an empty stack,
        // and the break then prevents an endless loop.
        if (popGroup(true) != kRtfOk && popGroup(false) != kRtfOk) break;
        // Tells afterwards how many closing braces the document was short of; parse sets it to 0
        // at its start.
        ++closedAtEnd;
        deliverCharacterChanges();
        deliverParagraphChanges();
    }
}

namespace {

// The words the delivered changes are reported with, spelled once.
const RTFTokenKeyword kWordB("b");
const RTFTokenKeyword kWordCf("cf");
const RTFTokenKeyword kWordF("f");
const RTFTokenKeyword kWordFi("fi");
const RTFTokenKeyword kWordFs("fs");
const RTFTokenKeyword kWordHighlight("highlight");
const RTFTokenKeyword kWordI("i");
const RTFTokenKeyword kWordKeep("keep");
const RTFTokenKeyword kWordKeepn("keepn");
const RTFTokenKeyword kWordLi("li");
const RTFTokenKeyword kWordNosupersub("nosupersub");
const RTFTokenKeyword kWordOutlinelevel("outlinelevel");
const RTFTokenKeyword kWordPagebb("pagebb");
const RTFTokenKeyword kWordQc("qc");
const RTFTokenKeyword kWordQj("qj");
const RTFTokenKeyword kWordQl("ql");
const RTFTokenKeyword kWordQr("qr");
const RTFTokenKeyword kWordRi("ri");
const RTFTokenKeyword kWordS("s");
const RTFTokenKeyword kWordSa("sa");
const RTFTokenKeyword kWordSb("sb");
const RTFTokenKeyword kWordSl("sl");
const RTFTokenKeyword kWordSlmult("slmult");
const RTFTokenKeyword kWordStrike("strike");
const RTFTokenKeyword kWordSub("sub");
const RTFTokenKeyword kWordSuper("super");
const RTFTokenKeyword kWordUl("ul");

}  // namespace

// Compares the current character record with the delivered one and calls, for each difference, the
// handler that the word itself would have reached. d refers to the live delivered record, which
// the handlers update as they raise their events, so a second call with no change in between finds
// nothing to report.
void RTFParser::deliverCharacterChanges() {
    const CharacterProperties& c = character;
    CharacterProperties& d = deliveredCharacter;
    if (d.bold != c.bold) handleBold(kWordB, c.bold);
    if (d.underline != c.underline) handleUnderline(kWordUl, c.underline);
    if (d.italic != c.italic) handleItalic(kWordI, c.italic);
    if (d.strikeout != c.strikeout) handleStrikeout(kWordStrike, c.strikeout);
    if (d.font != c.font) handleFont(kWordF, c.font);
    if (d.fontSize != c.fontSize) handleFontSize(kWordFs, c.fontSize);
    // One field holds both positions: 0 normal, 1 superscript, 2 subscript. The handlers take
    // their meaning from their name and ignore the 0 passed to them. A stored value outside the
    // three is reported to no one.
    if (d.superSub != c.superSub) {
        switch (c.superSub) {
            case 0: handleNoSuperSub(kWordNosupersub, 0); break;
            case 1: handleSuperscript(kWordSuper, 0); break;
            case 2: handleSubscript(kWordSub, 0); break;
            default: break;
        }
    }
    if (d.textColor != c.textColor) handleTextColor(kWordCf, c.textColor);
    if (d.highlight != c.highlight) handleHighlight(kWordHighlight, c.highlight);
}

// The paragraph counterpart, called after \pard and after a group end. Fields are compared one by
// one, so a new field in ParagraphProperties needs its line here as well, or its change is not
// reported when a group closes.
void RTFParser::deliverParagraphChanges() {
    const ParagraphProperties& p = paragraph;
    ParagraphProperties& d = deliveredParagraph;
    if (d.leftIndent != p.leftIndent) handleLeftIndent(kWordLi, p.leftIndent);
    if (d.rightIndent != p.rightIndent) handleRightIndent(kWordRi, p.rightIndent);
    if (d.firstLineIndent != p.firstLineIndent) {
        handleFirstLineIndent(kWordFi, p.firstLineIndent);
    }
    if (d.spaceBefore != p.spaceBefore) handleSpaceBefore(kWordSb, p.spaceBefore);
    if (d.spaceAfter != p.spaceAfter) handleSpaceAfter(kWordSa, p.spaceAfter);
    if (d.style != p.style) handleStyle(kWordS, p.style);
    if (d.pageBreakBefore != p.pageBreakBefore) {
        handlePageBreakBefore(kWordPagebb, p.pageBreakBefore);
    }
    if (d.keepTogether != p.keepTogether) {
        handleKeepTogether(kWordKeep, p.keepTogether);
    }
    if (d.keepWithNext != p.keepWithNext) {
        handleKeepWithNext(kWordKeepn, p.keepWithNext);
    }
    if (d.lineSpacing != p.lineSpacing) handleLineSpacing(kWordSl, p.lineSpacing);
    if (d.lineSpacingMultiple != p.lineSpacingMultiple) {
        handleLineSpacingMultiple(kWordSlmult, p.lineSpacingMultiple);
    }
    if (d.outlineLevel != p.outlineLevel) {
        handleOutlineLevel(kWordOutlinelevel, p.outlineLevel);
    }
    // Uses the stored numbering, where 1 is right and 2 is centre; the handlers translate it for
    // the event.
    if (d.alignment != p.alignment) {
        switch (p.alignment) {
            case 0: handleAlignLeft(kWordQl, 0); break;
            case 1: handleAlignRight(kWordQr, 0); break;
            case 2: handleAlignCenter(kWordQc, 0); break;
            case 3: handleAlignJustify(kWordQj, 0); break;
            default: break;
        }
    }
}

// --- services ---

int RTFParser::readGroupText(const RTFTokenKeyword& keyword, std::string& text,
                             bool convertCharset) {
    text.clear();
    // The raw read below consumes the group's closing brace, so the main loop will not see it. The
    // group is therefore closed here, before its text is read, and the outer format is back in
    // force. When the close is refused, text stays empty.
    if (int r = popGroup(true); r != 0) return r;
    int r = readGroupRaw(keyword, text);
    // Tests the charset after the group was closed, so it is the enclosing group's setting that
    // counts.
    if (r == kRtfOk && convertCharset && document.charset == kCharsetMac) {
        for (char& c : text) c = static_cast<char>(macToAnsi(static_cast<unsigned char>(c)));
    }
    return r;
}

// Finds the first "blipuid" in the raw text and copies what follows into id, which must have room
// for kPictureIdCapacity bytes. From "{\*\blipuid 1a2b}" it takes "1a2b". On failure id is an
// empty string.
bool RTFParser::extractPictureId(std::string_view pictureRtf, char* id) {
    id[0] = '\0';
    size_t at = pictureRtf.find("blipuid");
    if (at == std::string_view::npos) return false;
    // Seven letters and one delimiter are stepped over, whatever the delimiter is.
    size_t start = at + 7 + 1;  // the word and its delimiter
    if (start >= pictureRtf.size()) return false;
    // The id is a C string: a NUL ends it as a brace does.
    size_t end = pictureRtf.find_first_of(std::string_view("}\0", 2), start);
    if (end == std::string_view::npos) end = pictureRtf.size();
    size_t n = end - start;
    if (n == 0) return false;
    // An overlong id is cut to leave room for the terminating NUL, and the answer is still true.
    if (n > static_cast<size_t>(kPictureIdCapacity - 1)) n = kPictureIdCapacity - 1;
    std::memcpy(id, pictureRtf.data() + start, n);
    id[n] = '\0';
    return true;
}

// A group inside a font entry (an alternative name, a panose number): read to
// its end and dropped. Escaped braces do not count.
int RTFParser::skipNestedGroup(int open) {
    while (open > 0) {
        int ch = input.get();
        if (ch == -1) return kRtfEndOfInput;
        if (ch == '\\') {
            // Takes the character after a backslash unseen, which covers \{ and \} as well as an
            // escaped backslash. The letters of a control word need no care here.
            if (input.get() == -1) return kRtfEndOfInput;
        } else if (ch == '{') {
            ++open;
        } else if (ch == '}') {
            --open;
        }
    }
    return kRtfOk;
}

// --- text encoding ---

int RTFParser::encodingWord() {
    const std::string_view name(token.name(), static_cast<std::size_t>(token.nameLength()));
    if (name == "u") {
        if (!token.hasParameter()) return kRtfOk;
        // A signed 16-bit value: negative numbers stand for N + 65536.
        int64_t n = token.parameter();
        if (n < 0) n += 65536;
        const int byte = n < 0 ? -1 : unicodeByte(static_cast<uint32_t>(n));
        // A character the code page lacks: its substitute is the text.
        if (byte < 0) {
            noteDoubleByte(static_cast<uint32_t>(n < 0 ? 0 : n));
            return kRtfOk;
        }
        // Set only when the character itself was delivered. Otherwise the substitute stays in the
        // text and is read as usual, so the reader still gets something for the character.
        substituteLeft = unicodeSkip;
        return appendChar(byte) ? kRtfOk : kRtfSyntax;
    }
    if (name == "uc") {
        unicodeSkip = token.hasParameter() ? std::max(token.parameter(), 0) : 1;
        return kRtfOk;
    }
    if (name == "upr") return readUnicodeAlternative();
    if (name == "ansicpg") {
        if (token.hasParameter()) ansiCodePage = token.parameter();
        return kRtfOk;
    }
    return -1;
}

// The current font's charset picks the page; the default charset and a font
// without one take \ansicpg. A Mac document's text is delivered as
// Windows-1252, so its characters are looked up there and not converted again.
int RTFParser::codePageInForce() const {
    // A page handed down from outside takes precedence over the font and the document.
    if (inheritedCodePage >= 0) return inheritedCodePage;
    int number = CodePage::kFromDocument;
    // Looks up the font in force now, so the answer can change with each \fN. A font without an
    // entry keeps kFromDocument and is settled by the next test.
    if (auto it = fontCharsets.find(character.font); it != fontCharsets.end()) {
        number = CodePage::numberOfCharset(it->second);
    }
    if (number == CodePage::kFromDocument) {
        number = document.charset == kCharsetMac ? 1252 : ansiCodePage;
    }
    return number;
}

// In a double-byte page a \uN character keeps its substitute, which its
// writer encodes in the page, unless that substitute is a bare "?": a writer
// that knew no better, whose character is then taken from the page itself.
void RTFParser::noteDoubleByte(uint32_t codePoint) {
    if (unicodeSkip != 1) return;
    const DoubleByteCodePage* page = DoubleByteCodePage::find(codePageInForce());
    // No double-byte page in force, or a character that page lacks as well: nothing is kept
    // waiting, and the substitute becomes the text.
    if (page == nullptr) return;
    const int bytes = page->bytesOf(codePoint);
    if (bytes < 0) return;
    // The character is held back until the next text byte or control word shows what the
    // substitute is. plainText and dispatchControl both make that decision and clear the two
    // fields set here.
    pendingDoubleByte = bytes;
    substituteLeft = 1;
}

// Sends the lead byte before the trail byte: 0x8140 goes out as 0x81 and 0x40, a value below 0x100
// as one byte. If the first is refused the second is not tried.
int RTFParser::appendDoubleByte(int bytes) {
    const bool ok = bytes < 0x100 ? appendChar(bytes) : appendChar(bytes >> 8) && appendChar(bytes & 0xFF);
    return ok ? kRtfOk : kRtfSyntax;
}

// Answers the byte in the page in force, or -1 when no such page is found or the page lacks the
// character. encodingWord then tries the double-byte pages.
int RTFParser::unicodeByte(uint32_t codePoint) const {
    const CodePage* page = CodePage::find(codePageInForce());
    return page != nullptr ? page->byteOf(codePoint) : -1;
}

// {\upr{ansi text}{\*\ud{unicode text}}}: the first group is dropped and the
// \ud group is read as ordinary text, not skipped as a starred group.
int RTFParser::readUnicodeAlternative() {
    int ch = skipSpace();
    if (ch == '{') {
        std::string dropped;
        // The opening brace is already consumed, so the raw read runs to the matching one. The
        // name is empty because the text is thrown away; reading it raw keeps its words from
        // changing the format.
        const int r = lexer.readGroupRaw("", dropped, false);
        // The end of the input is met again, and reported, by the main loop.
        if (r == kRtfEndOfInput) return kRtfOk;
        if (r != kRtfOk) return r;
        ch = skipSpace();
    }
    if (ch != '{') {
        // No second group follows: the character read, or the end of the input, is handed back for
        // the main loop.
        input.unget(ch);
        return kRtfOk;
    }
    // Collects what is read from the brace on, so that a group of another kind can be handed back
    // whole and read in the ordinary way.
    std::string seen(1, '{');
    auto take = [&](char expected) {
        const int c = input.get();
        if (c >= 0) seen.push_back(static_cast<char>(c));
        return c == expected;
    };
    // The && stops at the first mismatch, so no byte beyond the mismatch is read.
    bool matched = take('\\') && take('*');
    if (matched) {
        int c = input.get();
        while (c == ' ' || c == '\r' || c == '\n') {
            seen.push_back(static_cast<char>(c));
            c = input.get();
        }
        if (c >= 0) seen.push_back(static_cast<char>(c));
        matched = c == '\\' && take('u') && take('d');
    }
    if (matched) {
        const int c = input.get();
        if (c >= 0) seen.push_back(static_cast<char>(c));
        // A letter after "ud" makes it a longer word, which is not the one looked for.
        matched = !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        // Ends the word as the lexer does: a blank is consumed, any other delimiter is read again
        // as content of the group.
        if (matched && c >= 0 && c != ' ') input.unget(c);
    }
    if (!matched) {
        input.giveBack(seen);
        return kRtfOk;
    }
    return pushGroup(true);
}

// Skipped like other tables, but its \fN and \fcharsetN words are noted on the
// way so that \uN finds each font's code page.
int RTFParser::handleFontTable(const RTFTokenKeyword& /*keyword*/) {
    skipping = 1;
    // Remembers which group is the table; popGroup clears the mark when that group closes.
    fontTableDepth = depth;
    return kRtfOk;
}

void RTFParser::noteFontWord() {
    if (!token.hasParameter()) return;
    if (token.is("f")) {
        tableFont = token.parameter();
        // A new entry starts without a charset, which also removes the one of an earlier entry
        // with the same number. A \fcharsetN that follows fills it in for tableFont.
        rememberFontCharset(tableFont, -1);
    } else if (token.is("fcharset")) {
        const int charset = token.parameter();
        // Values that do not fit the stored byte are replaced by 0, so the cast in
        // rememberFontCharset loses nothing.
        rememberFontCharset(tableFont, charset >= 0 && charset <= 255 ? charset : 0);
    }
}

void RTFParser::rememberFontCharset(int fontNumber, int charset) {
    // A negative charset means no entry, and codePageInForce then falls back to the document's
    // page.
    if (charset < 0) {
        fontCharsets.erase(fontNumber);
    } else {
        fontCharsets[fontNumber] = static_cast<uint8_t>(charset);
    }
}

// Reads a font entry's name up to its semicolon, which is consumed. Control words among the
// letters are dropped, while hex escapes and escaped backslashes or braces add their character. A
// name longer than maxLength bytes is an error and is not cut.
int RTFParser::readFontName(std::string& name, std::size_t maxLength) {
    name.clear();
    auto add = [&](int ch) {
        if (name.size() >= maxLength) return false;
        name.push_back(static_cast<char>(ch));
        return true;
    };
    for (;;) {
        int ch = input.get();
        if (ch == -1) return kRtfEndOfInput;
        if (ch == ';') return kRtfOk;
        if (ch == '{') {
            // An alternative name or a panose number: dropped.
            if (int r = skipNestedGroup(); r != kRtfOk) return r;
            continue;
        }
        if (ch == '\\') {
            RTFTokenKeyword word;
            if (!readKeyword(word)) return kRtfSyntax;
            int character = -1;
            if (word.isHexEscape()) {
                character = word.parameter();
            } else if (word.nameLength() == 1 && std::strchr("\\{}", word.name()[0]) != nullptr) {
                character = static_cast<unsigned char>(word.name()[0]);
            }
            // Leaves out -1, the mark of a word without a character, and also 0. strchr finds the
            // end of its own string when asked for a NUL, so a backslash followed by a NUL byte
            // passes the test above with character 0.
            if (character > 0 && !add(character)) return kRtfTooLong;
            continue;
        }
        if (!add(ch)) return kRtfTooLong;
    }
}

// --- default handlers ---

void RTFParser::onCharset(int charset) {
    // Any number other than the ANSI one selects the Mac table. The choice lies outside the saved
    // group state, so the end of a group does not undo it.
    specialTable = charset == kCharsetAnsi ? &kAnsiSpecialCharacters : &kMacSpecialCharacters;
}

int RTFParser::handleDefaultFont(const RTFTokenKeyword& /*keyword*/, int value) {
    // The table row for \deff has already stored the number as the current font. This keeps it for
    // later resets by \plain as well, and a group end does not take it back.
    defaultFont = value;
    onDefaultFont(value);
    return kRtfOk;
}

// Called for \*, which marks the group's destination as one a reader may pass over. It reads the
// next control word and lets handleStarredWord decide; when no backslash follows, the group is
// skipped.
int RTFParser::handleIgnorableDestination(const RTFTokenKeyword& /*keyword*/) {
    int ch = input.get();
    if (ch != '\\') {
        input.unget(ch);
        skipping = 1;
        return kRtfOk;
    }
    RTFTokenKeyword word;
    if (!readKeyword(word)) return kRtfSyntax;
    return handleStarredWord(word);
}

// Writers star words that older readers do not know: the footnote, the field
// result and formatting words mean what they mean unstarred. Only the other
// destinations are skipped.
int RTFParser::handleStarredWord(const RTFTokenKeyword& word) {
    const std::string_view name(word.name(), word.nameLength());
    const KeywordEntry* entry = findKeyword(word);
    if (entry != nullptr && entry->destination == Destination::Footnote) return handleFootnote(word);
    // The field result is the field's visible text; a character style is a
    // word this reader does not apply.
    if (name == "fldrslt" || name == "cs") return kRtfOk;
    // Inside a picture group that is already being kept, a further \shppict is not examined and
    // falls through to the steps below.
    if (name == "shppict" && skipping == 0 && keptPictureDepth == 0) return readShapePicture();
    int result = kRtfOk;
    if (applyKeyword(word, true, result)) return result;
    skipping = 1;
    // Binary data right after the word is skipped as data, braces and all.
    if (skipBinary && entry != nullptr && entry->bin && word.hasParameter()) {
        return skipBinaryData(word.parameter()) ? kRtfOk : kRtfSyntax;
    }
    return kRtfOk;
}

// Some writers put a picture only in "{\*\shppict{\pict ...}}"; others add a
// "{\nonshppict ...}" copy after it for readers that skip the starred group,
// and that copy is the one kept. The group is read ahead to see what follows
// it, then given back with everything read after it: with a copy after it
// (or when it cannot be read whole) it is skipped as any starred group, else
// its content is read as that of a plain group.
int RTFParser::readShapePicture() {
    std::string group;
    std::string after;
    bool atEnd = false;
    const int r = readRawRest(group, atEnd);
    // The text after the group is looked at only if the group was read to its closing brace;
    // otherwise there is no known place where a copy could start.
    const bool copy = r == kRtfOk && shapePictureCopyFollows(after, atEnd);
    // The end of the input, when it was read, is read again after the bytes.
    if (atEnd) (void)input.unget(-1);
    // Given back in reverse order of reading, last bytes first, so the input delivers the group
    // and then what followed it, exactly as before.
    input.giveBack(after);
    input.giveBack(group);
    if (r != kRtfOk || copy) {
        skipping = 1;
    } else {
        // Marks this group as the kept one until popGroup closes it. skipping stays as it was, so
        // the \pict inside reaches its handler.
        keptPictureDepth = depth;
    }
    return kRtfOk;
}

// Reads to the end of the current group by the same brace and \binN rules as the lexer's raw read,
// but keeps each byte, NUL included, and adds no opening text. Whatever the result, text holds
// exactly what was consumed, because the caller has to give it back.
int RTFParser::readRawRest(std::string& text, bool& atEnd) {
    text.clear();
    auto isLetter = [](int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto isDigit = [](int c) { return c >= '0' && c <= '9'; };
    // Each byte read is kept, so that all of them can be given back.
    auto next = [&]() {
        const int c = input.get();
        if (c < 0) {
            atEnd = true;
        } else {
            text.push_back(static_cast<char>(c));
        }
        return c;
    };
    int open = 0;
    for (;;) {
        // Tested on each pass before more is read, so the string stays within the limit and room
        // below cannot wrap.
        if (text.size() >= RTFLexer::kMaxRawGroupLength) return kRtfTooLong;
        // Ordinary bytes (most of a picture's hex data) in one step.
        const std::string_view waiting = input.unread();
        const std::size_t room = std::min(waiting.size(), RTFLexer::kMaxRawGroupLength - text.size());
        const std::size_t k = leadingPlainBytes(waiting.substr(0, room));
        if (k > 0) {
            text.append(waiting.data(), k);
            input.skip(k);
            continue;
        }
        int c = next();
        if (c < 0) return kRtfEndOfInput;
        if (c == '{') {
            ++open;
        } else if (c == '}') {
            if (--open < 0) return kRtfOk;
        } else if (c == '\\') {
            // An escaped brace does not count; \binN data is taken unread.
            c = next();
            if (c < 0) return kRtfEndOfInput;
            if (!isLetter(c)) continue;
            // The first letter is the last byte in text. When the loop ends, the delimiter is in
            // text too, which is why the word's length is size - 1 - wordStart: for "bin5" that is
            // 4 - 1 - 0 = 3.
            const std::size_t wordStart = text.size() - 1;
            do c = next();
            while (isLetter(c));
            if (c < 0) return kRtfEndOfInput;
            const std::string_view word(text.data() + wordStart, text.size() - 1 - wordStart);
            if (word != "bin" || !isDigit(c)) {
                // The delimiter will be read again, so it is taken out of text; otherwise it would
                // be given back twice.
                text.pop_back();
                (void)input.unget(c);
                continue;
            }
            int64_t count = 0;
            while (isDigit(c)) {
                // Held at the largest 32-bit number, so further digits cannot overflow the
                // product.
                count = std::min<int64_t>(count * 10 + (c - '0'), INT32_MAX);
                c = next();
            }
            if (c < 0) return kRtfEndOfInput;
            if (c != ' ') {
                text.pop_back();
                (void)input.unget(c);
            }
            // The data bytes are taken without looking at them, so a brace among them does not end
            // the group.
            for (; count > 0; --count) {
                if (text.size() >= RTFLexer::kMaxRawGroupLength) return kRtfTooLong;
                if (next() < 0) return kRtfEndOfInput;
            }
        }
    }
}

// Answers whether the next thing in the input is a group that starts with \nonshppict. Each byte
// read goes into seen, also on a false answer, and atEnd is set when the end was reached; the
// caller uses both to put the input back.
bool RTFParser::shapePictureCopyFollows(std::string& seen, bool& atEnd) {
    // White space beyond this is not looked through: no copy follows.
    static constexpr std::size_t kMaxSpaceBetween = 4096;
    seen.clear();
    auto next = [&]() {
        const int c = input.get();
        if (c < 0) {
            atEnd = true;
        } else {
            seen.push_back(static_cast<char>(c));
        }
        return c;
    };
    int c = next();
    while ((c == ' ' || c == '\t' || c == '\r' || c == '\n') && seen.size() <= kMaxSpaceBetween) c = next();
    if (c != '{') return false;
    // Line ends are not text anywhere, also between the brace and the word.
    do c = next();
    while ((c == '\r' || c == '\n') && seen.size() <= 2 * kMaxSpaceBetween);
    if (c != '\\') return false;
    for (char expected : std::string_view("nonshppict")) {
        // The cast brings the expected letter to the 0 to 255 range that next() answers, and -1
        // matches none of them.
        if (next() != static_cast<unsigned char>(expected)) return false;
    }
    c = next();
    // A letter here would make it a longer word. A digit, a blank or the end of the input
    // completes the name.
    return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
}

// This handler and those after it pass a document setting on to its event and drop the answer, so
// an event that refuses a value does not stop the parse. They compare with nothing: each
// occurrence of the word raises its event.
void RTFParser::handleDefaultLanguage(const RTFTokenKeyword&, int v) { (void)onDefaultLanguage(v); }
void RTFParser::handlePaperWidth(const RTFTokenKeyword&, int v) { (void)onPaperWidth(v); }
void RTFParser::handlePaperHeight(const RTFTokenKeyword&, int v) { (void)onPaperHeight(v); }
void RTFParser::handleMarginLeft(const RTFTokenKeyword&, int v) { (void)onMarginLeft(v); }
void RTFParser::handleMarginRight(const RTFTokenKeyword&, int v) { (void)onMarginRight(v); }
void RTFParser::handleMarginTop(const RTFTokenKeyword&, int v) { (void)onMarginTop(v); }
void RTFParser::handleMarginBottom(const RTFTokenKeyword&, int v) { (void)onMarginBottom(v); }
void RTFParser::handleGutter(const RTFTokenKeyword&, int v) { (void)onGutter(v); }
void RTFParser::handlePageNumberStart(const RTFTokenKeyword&, int v) { (void)onPageNumberStart(v); }
// The event takes a bool, so any nonzero number counts as on.
void RTFParser::handleFacingPages(const RTFTokenKeyword&, int v) { (void)onFacingPages(v != 0); }
void RTFParser::handleLandscape(const RTFTokenKeyword&, int v) { (void)onLandscape(v != 0); }
void RTFParser::handleMirrorMargins(const RTFTokenKeyword&, int v) { (void)onMirrorMargins(v != 0); }
void RTFParser::handleWidowControl(const RTFTokenKeyword&, int v) { (void)onWidowControl(v != 0); }
void RTFParser::handleViewKind(const RTFTokenKeyword&, int v) { (void)onViewKind(v); }

namespace {

// The flag rule of bold, underline, italic and strikeout.
template <typename Raise>
void deliverFlag(uint8_t& delivered, int value, Raise raise) {
    // The same handler serves the word and the return to an outer group, so a change is raised
    // only when it switches the state. In {\b a\b b} the second \b raises nothing, and the group
    // end raises one event for off.
    if (value != 0 && delivered == 0) {
        raise(true);
        delivered = 1;
    } else if (value == 0 && delivered == 1) {
        raise(false);
        delivered = 0;
    }
}

// Raises when value differs from the delivered field, which then takes it.
template <typename Field, typename Raise>
void deliverOnChange(Field& delivered, int value, Raise raise) {
    // Compares in the width of the field. Unlike deliverFlag it stores the value before raising,
    // so an event that looks at the delivered record finds the new value there.
    if (delivered != static_cast<Field>(value)) {
        delivered = static_cast<Field>(value);
        raise(value);
    }
}

}  // namespace

void RTFParser::handleBold(const RTFTokenKeyword&, int v) {
    deliverFlag(deliveredCharacter.bold, v, [this](bool on) { onBold(on); });
}
void RTFParser::handleUnderline(const RTFTokenKeyword&, int v) {
    deliverFlag(deliveredCharacter.underline, v, [this](bool on) { onUnderline(on); });
}
void RTFParser::handleItalic(const RTFTokenKeyword&, int v) {
    deliverFlag(deliveredCharacter.italic, v, [this](bool on) { onItalic(on); });
}
void RTFParser::handleStrikeout(const RTFTokenKeyword&, int v) {
    deliverFlag(deliveredCharacter.strikeout, v, [this](bool on) { onStrikeout(on); });
}

void RTFParser::handleSuperscript(const RTFTokenKeyword&, int) {
    // Sets the delivered state after the event, and a repeated \super raises nothing.
    if (deliveredCharacter.superSub != 1) {
        onSuperscript(true);
        deliveredCharacter.superSub = 1;
    }
}

void RTFParser::handleSubscript(const RTFTokenKeyword&, int) {
    if (deliveredCharacter.superSub != 2) {
        onSubscript(true);
        deliveredCharacter.superSub = 2;
    }
}

void RTFParser::handleNoSuperSub(const RTFTokenKeyword&, int) {
    // Ends whichever position was delivered. If neither was, no event is raised.
    if (deliveredCharacter.superSub == 1) onSuperscript(false);
    if (deliveredCharacter.superSub == 2) onSubscript(false);
    deliveredCharacter.superSub = 0;
}

// Raised every time; the delivered value follows so that \plain restores it.
void RTFParser::handleFontSize(const RTFTokenKeyword&, int v) {
    deliveredCharacter.fontSize = v;
    onFontSize(v);
}

void RTFParser::handleFont(const RTFTokenKeyword&, int v) {
    // Stored even though the event is raised each time: deliverCharacterChanges compares with this
    // field after \plain and after a group end.
    deliveredCharacter.font = v;
    onFont(v);
}

void RTFParser::handleTextColor(const RTFTokenKeyword&, int v) {
    deliverOnChange(deliveredCharacter.textColor, v, [this](int x) { onTextColor(x); });
}
void RTFParser::handleHighlight(const RTFTokenKeyword&, int v) {
    deliverOnChange(deliveredCharacter.highlight, v, [this](int x) { onHighlight(x); });
}

// Stored alignment 0 left, 1 right, 2 centre, 3 justified; the event's
// numbering is 0 left, 1 centre, 2 right, 3 justified.
void RTFParser::handleAlignLeft(const RTFTokenKeyword&, int) {
    // The delivered record keeps the stored numbering, and only the event's argument is
    // translated. Mixing the two would make the comparison in deliverParagraphChanges fail for
    // centre and right.
    if (deliveredParagraph.alignment != 0) {
        onAlignment(0);
        deliveredParagraph.alignment = 0;
    }
}
void RTFParser::handleAlignCenter(const RTFTokenKeyword&, int) {
    if (deliveredParagraph.alignment != 2) {
        // Centre is event 1 but stored 2.
        onAlignment(1);
        deliveredParagraph.alignment = 2;
    }
}
void RTFParser::handleAlignRight(const RTFTokenKeyword&, int) {
    if (deliveredParagraph.alignment != 1) {
        // Right is event 2 but stored 1.
        onAlignment(2);
        deliveredParagraph.alignment = 1;
    }
}
void RTFParser::handleAlignJustify(const RTFTokenKeyword&, int) {
    if (deliveredParagraph.alignment != 3) {
        onAlignment(3);
        deliveredParagraph.alignment = 3;
    }
}

void RTFParser::handleStyle(const RTFTokenKeyword&, int v) {
    deliverOnChange(deliveredParagraph.style, v, [this](int x) { onStyle(x); });
}
void RTFParser::handleSpaceBefore(const RTFTokenKeyword&, int v) {
    deliverOnChange(deliveredParagraph.spaceBefore, v, [this](int x) { onSpaceBefore(x); });
}
void RTFParser::handleSpaceAfter(const RTFTokenKeyword&, int v) {
    deliverOnChange(deliveredParagraph.spaceAfter, v, [this](int x) { onSpaceAfter(x); });
}
void RTFParser::handleLeftIndent(const RTFTokenKeyword&, int v) {
    deliverOnChange(deliveredParagraph.leftIndent, v, [this](int x) { onLeftIndent(x); });
}
void RTFParser::handleRightIndent(const RTFTokenKeyword&, int v) {
    deliverOnChange(deliveredParagraph.rightIndent, v, [this](int x) { onRightIndent(x); });
}
void RTFParser::handleFirstLineIndent(const RTFTokenKeyword&, int v) {
    deliverOnChange(deliveredParagraph.firstLineIndent, v, [this](int x) { onFirstLineIndent(x); });
}
void RTFParser::handlePageBreakBefore(const RTFTokenKeyword&, int v) {
    // The mask gives the same low byte that applyProperty stored, so the comparison and the event
    // work with one value.
    deliverOnChange(deliveredParagraph.pageBreakBefore, v & 0xFF,
                    [this](int x) { onPageBreakBefore(x != 0); });
}
void RTFParser::handleKeepTogether(const RTFTokenKeyword&, int v) {
    deliverOnChange(deliveredParagraph.keepTogether, v & 0xFF,
                    [this](int x) { onKeepTogether(x != 0); });
}
void RTFParser::handleKeepWithNext(const RTFTokenKeyword&, int v) {
    deliverOnChange(deliveredParagraph.keepWithNext, v & 0xFF,
                    [this](int x) { onKeepWithNext(x != 0); });
}
void RTFParser::handleLineSpacing(const RTFTokenKeyword&, int v) {
    deliverOnChange(deliveredParagraph.lineSpacing, v, [this](int x) { onLineSpacing(x); });
}
void RTFParser::handleLineSpacingMultiple(const RTFTokenKeyword&, int v) {
    // The word reaches this already reduced by its Flag row, so \slmult2 arrives as 1 and the
    // event's number is 0 or 1.
    deliverOnChange(deliveredParagraph.lineSpacingMultiple, v & 0xFF,
                    [this](int x) { onLineSpacingMultiple(x); });
}
void RTFParser::handleOutlineLevel(const RTFTokenKeyword&, int v) {
    deliverOnChange(deliveredParagraph.outlineLevel, v, [this](int x) { onOutlineLevel(x); });
}

// Raised for each \sbkpage without a look at the delivered paragraph record, which it leaves
// unchanged. A later \pagebb is therefore still reported on its own.
void RTFParser::handleSectionBreakPage(const RTFTokenKeyword&, int) { onPageBreakBefore(true); }

// Raises the end of the paragraph and then the break after it; when the first is refused the
// second is not raised. dispatchDestination turns a failure into a word not taken.
int RTFParser::handleParagraphEnd(const RTFTokenKeyword& /*keyword*/) {
    if (!onParagraphEnd()) return kRtfSyntax;
    if (!onParagraphBreak()) return kRtfSyntax;
    return kRtfOk;
}

// The result is for direct callers: dispatchControl drops it and treats the page word as done.
int RTFParser::handlePageBreak(const RTFTokenKeyword& /*keyword*/) {
    return onPageBreak() ? kRtfOk : kRtfSyntax;
}

// The destinations this class does not read: the rest of the group is skipped.
#define VEL_SKIP_DESTINATION(handler)                               \
    int RTFParser::handler(const RTFTokenKeyword& /*keyword*/) {    \
        skipping = 1;                                               \
        return kRtfOk;                                              \
    }
// Each handler sets skipping and leaves the reading to the main loop, which passes over the
// content while still counting braces. The group's end restores the saved value, and popGroup
// notices the difference and calls onDestinationEnd. A handler that reads its destination itself
// must not leave the group half consumed.
VEL_SKIP_DESTINATION(handleStyleSheet)
VEL_SKIP_DESTINATION(handleInfo)
VEL_SKIP_DESTINATION(handlePicture)
VEL_SKIP_DESTINATION(handleShape)
VEL_SKIP_DESTINATION(handleFootnote)
VEL_SKIP_DESTINATION(handleDrawingObject)
VEL_SKIP_DESTINATION(handleAuthor)
VEL_SKIP_DESTINATION(handleBackupTime)
VEL_SKIP_DESTINATION(handleComment)
VEL_SKIP_DESTINATION(handleCreationTime)
VEL_SKIP_DESTINATION(handleDocComment)
VEL_SKIP_DESTINATION(handleColorTable)
VEL_SKIP_DESTINATION(handleFooter)
VEL_SKIP_DESTINATION(handleFooterFirst)
VEL_SKIP_DESTINATION(handleFooterLeft)
VEL_SKIP_DESTINATION(handleFooterRight)
VEL_SKIP_DESTINATION(handleFootnoteContinuationNotice)
VEL_SKIP_DESTINATION(handleFootnoteSeparator)
VEL_SKIP_DESTINATION(handleFootnoteContinuationSeparator)
VEL_SKIP_DESTINATION(handleHeader)
VEL_SKIP_DESTINATION(handleHeaderFirst)
VEL_SKIP_DESTINATION(handleHeaderLeft)
VEL_SKIP_DESTINATION(handleHeaderRight)
VEL_SKIP_DESTINATION(handleKeywords)
VEL_SKIP_DESTINATION(handleOperator)
VEL_SKIP_DESTINATION(handlePrintTime)
VEL_SKIP_DESTINATION(handlePrivate)
VEL_SKIP_DESTINATION(handleRevisionTime)
VEL_SKIP_DESTINATION(handleIndexRange)
VEL_SKIP_DESTINATION(handleSubject)
VEL_SKIP_DESTINATION(handleTocEntry)
VEL_SKIP_DESTINATION(handleIndexText)
VEL_SKIP_DESTINATION(handleIndexEntry)
#undef VEL_SKIP_DESTINATION

}  // namespace vel
