#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

namespace vel {

// The RTF reader's vocabulary as data. One lookup by exact name answers every
// list a keyword is in; the dispatch tries them in its fixed order.

struct CharacterProperties;
struct ParagraphProperties;
struct SectionProperties;
struct DocumentProperties;

// Byte stores the value's low byte, Flag value != 0 (both into a uint8_t
// field), Int the value into an int32_t field; Special runs its SpecialAction.
enum class PropertyAction : uint8_t { None, Byte, Int, Flag, Special };
enum class SpecialAction : uint8_t { None, ResetParagraph, ResetCharacter, ResetSection };

// A field of one property record. The member pointer's type carries the
// field's width, which the table checks against each row's action.
using PropertyField =
    std::variant<std::monostate, uint8_t CharacterProperties::*, int32_t CharacterProperties::*,
                 uint8_t ParagraphProperties::*, int32_t ParagraphProperties::*,
                 uint8_t SectionProperties::*, int32_t SectionProperties::*,
                 uint8_t DocumentProperties::*, int32_t DocumentProperties::*>;

// What a keyword-table row stores: a field of one property record, or a
// special action (and no field).
struct PropertyRow {
    PropertyAction action;
    PropertyField field;
    SpecialAction special;
};
inline constexpr int kPropertyCount = 45;
extern const PropertyRow kPropertyTable[kPropertyCount];

// The formatting handler a keyword-table row reaches after the store.
enum class FormatHandler : uint8_t {
    None, Bold, Italic, Underline, Strikeout, LeftIndent, RightIndent, FirstLineIndent,
    SectionBreakPage, AlignCenter, AlignLeft, AlignRight, AlignJustify, PaperWidth,
    PaperHeight, MarginLeft, MarginRight, MarginTop, MarginBottom, PageNumberStart,
    FacingPages, Landscape, SpaceBefore, SpaceAfter, FontSize, Font, NoSuperSub, Superscript,
    Subscript, Charset, Style, PageBreakBefore, KeepTogether, KeepWithNext, TextColor,
    Highlight, LineSpacing, LineSpacingMultiple, OutlineLevel, DefaultFont, DefaultLanguage,
    WidowControl, MirrorMargins, Gutter, ViewKind,
};

struct KeywordRow {
    const char* name;
    int32_t defaultValue;
    bool ignoreParameter;  // the default is always used
    uint8_t property;      // index into kPropertyTable
    FormatHandler handler;
};
extern const KeywordRow kKeywordTable[];
extern const int kKeywordCount;

// The destination and structure words, in the order of their handlers.
enum class Destination : uint8_t {
    None, ParagraphEnd, TableRowStart, TableRowEnd, TableCellEnd, Ignorable, FontTable,
    ColorTable, StyleSheet, Info, Picture, Shape, Footnote, Author, BackupTime, Comment,
    CreationTime, DocComment, Footer, FooterFirst, FooterLeft, FooterRight,
    FootnoteContinuationNotice, FootnoteSeparator, FootnoteContinuationSeparator, Header,
    HeaderFirst, HeaderLeft, HeaderRight, Keywords, Operator, PrintTime, Private, RevisionTime,
    IndexRange, Subject, TocEntry, IndexText, IndexEntry,
};

// Everything known about one name; -1 / None where the name is not in a list.
struct KeywordEntry {
    int8_t special = -1;     // index into the special-character tables
    bool bin = false;
    int16_t keyword = -1;    // first row of kKeywordTable with this name
    Destination destination = Destination::None;
    bool page = false;
};

// findKeyword (KeywordIndex.h) answers the entry of a name, nullptr when the
// name is in no list.

// A call of std::visit with one lambda per kind of alternative.
template <class... Visitor>
struct Overloaded : Visitor... {
    using Visitor::operator()...;
};
template <class... Visitor>
Overloaded(Visitor...) -> Overloaded<Visitor...>;

}  // namespace vel
