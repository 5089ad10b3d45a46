#pragma once

#include <cstdint>
#include <string_view>

namespace vel {

// The RTF reader's vocabulary as data. One lookup by exact name answers every
// list a keyword is in; the dispatch tries them in its fixed order.

enum class PropertyAction : uint8_t { None, Byte, Int, Flag, Special };
enum class PropertyTarget : uint8_t { None, Character, Paragraph, Section, Document };
enum class SpecialAction : uint8_t { None, ResetParagraph, ResetCharacter, ResetSection };

// What a keyword-table row stores: a field of one property record.
struct PropertyRow {
    PropertyAction action;
    PropertyTarget target;
    uint16_t offset;  // byte offset of the field in its record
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

// nullptr when the name is in no list. Built once on first use.
const KeywordEntry* findKeyword(std::string_view name);

}  // namespace vel
