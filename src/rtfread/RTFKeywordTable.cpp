/*
 * Holds the two constant tables that turn an RTF formatting word into a stored value and a handler
 * call. A keyword row gives a default value, the index of a property row and a handler; the
 * property row says which field of which record takes the value, and how. The parser finds a
 * keyword row by name, picks the word's parameter or the default, passes the property index to
 * applyProperty and then calls the handler. The two tables are tied together by position alone, so
 * a property row that moves takes its keywords' meaning with it.
 */
#include "rtfread/RTFKeywordTable.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "rtfread/CharacterTables.h"
#include "rtfread/RTFParser.h"

namespace vel {

namespace {

using A = PropertyAction;
using S = SpecialAction;
using C = CharacterProperties;
using P = ParagraphProperties;
using Sect = SectionProperties;
using Doc = DocumentProperties;

// Row makers: each takes only a field of the width its action stores.
template <class Record>
constexpr PropertyRow flagField(uint8_t Record::*field) {
    // Flag reduces the value to 0 or 1 before the store. A field stored through byteField would
    // keep the low byte instead, and 256 would become 0.
    return {A::Flag, field, S::None};
}
template <class Record>
constexpr PropertyRow byteField(uint8_t Record::*field) {
    // Byte keeps the low eight bits of the value, which suits the small codes that the keyword
    // rows give as defaults, such as 0 to 4 for sbknone to sbkpage.
    return {A::Byte, field, S::None};
}
template <class Record>
constexpr PropertyRow intField(int32_t Record::*field) {
    // Int stores the parameter unchanged, negative numbers included, so a hanging indent such as
    // \fi-360 keeps its sign.
    return {A::Int, field, S::None};
}
// A special row holds std::monostate in place of a field, so a visit of the row finds nothing to
// store and the action decides what is reset.
constexpr PropertyRow special(SpecialAction action) { return {A::Special, std::monostate{}, action}; }

// A row's action stores exactly as many bytes as its field holds.
constexpr bool fitsItsField(const PropertyRow& row) {
    // Visits the row's variant and answers by the width of the alternative it holds: a uint8_t
    // member goes with Byte or Flag, an int32_t member with Int, and no member with Special. An
    // action of None fails in each branch, so a row left without an action is refused too.
    return std::visit(Overloaded{
                          [&](std::monostate) { return row.action == A::Special; },
                          [&]<class Record>(uint8_t Record::*) {
                              return row.action == A::Byte || row.action == A::Flag;
                          },
                          [&]<class Record>(int32_t Record::*) { return row.action == A::Int; },
                      },
                      row.field);
}

}  // namespace

// Flag rows store value != 0, so {\b256 x} is bold and closes cleanly.
constexpr PropertyRow kPropertyTable[kPropertyCount] = {
    flagField(&C::bold),                           // 0
    flagField(&C::italic),                         // 1
    flagField(&C::underline),                      // 2
    flagField(&C::strikeout),                      // 3
    intField(&P::leftIndent),                      // 4
    intField(&P::rightIndent),                     // 5
    intField(&P::firstLineIndent),                 // 6
    intField(&Sect::columns),                      // 7
    intField(&Sect::pageNumberX),                  // 8
    intField(&Sect::pageNumberY),                  // 9
    intField(&Doc::paperWidth),                    // 10
    intField(&Doc::paperHeight),                   // 11
    intField(&Doc::marginLeft),                    // 12
    intField(&Doc::marginRight),                   // 13
    intField(&Doc::marginTop),                     // 14
    intField(&Doc::marginBottom),                  // 15
    intField(&Doc::pageNumberStart),               // 16
    byteField(&Sect::breakKind),                   // 17
    byteField(&Sect::pageNumberFormat),            // 18
    byteField(&Doc::facingPages),                  // 19
    byteField(&Doc::landscape),                    // 20
    byteField(&P::alignment),                      // 21
    special(S::ResetParagraph),                    // 22 \pard
    special(S::ResetCharacter),                    // 23 \plain
    special(S::ResetSection),                      // 24 no keyword
    intField(&P::spaceBefore),                     // 25
    intField(&P::spaceAfter),                      // 26
    intField(&C::fontSize),                        // 27
    intField(&C::font),                            // 28
    byteField(&C::superSub),                       // 29
    byteField(&Doc::charset),                      // 30
    intField(&P::style),                           // 31
    byteField(&P::pageBreakBefore),                // 32
    byteField(&P::keepTogether),                   // 33
    byteField(&P::keepWithNext),                   // 34
    intField(&C::textColor),                       // 35
    intField(&C::highlight),                       // 36
    intField(&P::lineSpacing),                     // 37
    flagField(&P::lineSpacingMultiple),            // 38
    intField(&P::outlineLevel),                    // 39
    intField(&C::font),                            // 40 \deff
    intField(&Doc::languageAndWidowControl),       // 41
    intField(&Doc::mirrorMargins),                 // 42
    byteField(&Doc::gutter),                       // 43
    byteField(&Doc::viewKind),                     // 44
};
// Runs while compiling, which works because the table and the check are both constexpr. A row
// written by hand with a mismatched action and field stops the build here instead of failing when
// a document is read.
static_assert(std::ranges::all_of(kPropertyTable, fitsItsField));

using H = FormatHandler;

const KeywordRow kKeywordTable[] = {
    {"b", 1, false, 0, H::Bold},
    {"i", 1, false, 1, H::Italic},
    {"ul", 1, false, 2, H::Underline},
    {"strike", 1, false, 3, H::Strikeout},
    {"li", 0, false, 4, H::LeftIndent},
    {"ri", 0, false, 5, H::RightIndent},
    {"fi", 0, false, 6, H::FirstLineIndent},
    {"cols", 1, false, 7, H::None},
    {"sbknone", 0, true, 17, H::None},
    {"sbkcol", 1, true, 17, H::None},
    {"sbkeven", 2, true, 17, H::None},
    {"sbkodd", 3, true, 17, H::None},
    {"sbkpage", 4, true, 17, H::SectionBreakPage},
    {"pgnx", 0, false, 8, H::None},
    {"pgny", 0, false, 9, H::None},
    {"pgndec", 0, true, 18, H::None},
    {"pgnucrm", 1, true, 18, H::None},
    {"pgnlcrm", 2, true, 18, H::None},
    {"pgnucltr", 3, true, 18, H::None},
    {"pgnlcltr", 4, true, 18, H::None},
    {"qc", 2, true, 21, H::AlignCenter},
    {"ql", 0, true, 21, H::AlignLeft},
    {"qr", 1, true, 21, H::AlignRight},
    {"qj", 3, true, 21, H::AlignJustify},
    {"paperw", 12240, false, 10, H::PaperWidth},
    {"paperh", 15840, false, 11, H::PaperHeight},
    {"margl", 1800, false, 12, H::MarginLeft},
    {"margr", 1800, false, 13, H::MarginRight},
    {"margt", 1440, false, 14, H::MarginTop},
    {"margb", 1440, false, 15, H::MarginBottom},
    {"pgnstart", 1, false, 16, H::PageNumberStart},
    {"facingp", 1, true, 19, H::FacingPages},
    {"landscape", 1, true, 20, H::Landscape},
    {"plain", 0, false, 23, H::None},
    {"pard", 0, false, 22, H::None},
    {"sb", 0, false, 25, H::SpaceBefore},
    {"sa", 0, false, 26, H::SpaceAfter},
    {"fs", 24, false, 27, H::FontSize},
    {"f", 0, false, 28, H::Font},
    {"nosupersub", 0, true, 29, H::NoSuperSub},
    {"super", 1, true, 29, H::Superscript},
    {"sub", 2, true, 29, H::Subscript},
    {"ansi", 0, true, 30, H::Charset},
    {"mac", 77, true, 30, H::Charset},
    {"s", 0, false, 31, H::Style},
    {"pagebb", 1, true, 32, H::PageBreakBefore},
    {"keep", 1, true, 33, H::KeepTogether},
    {"keepn", 1, true, 34, H::KeepWithNext},
    {"cf", 0, false, 35, H::TextColor},
    {"highlight", 0, false, 36, H::Highlight},
    {"sl", 0, false, 37, H::LineSpacing},
    {"slmult", 0, false, 38, H::LineSpacingMultiple},
    {"outlinelevel", 0, false, 39, H::OutlineLevel},
    {"deff", 0, false, 40, H::DefaultFont},
    {"ulnone", 0, true, 2, H::Underline},
    {"uld", 1, true, 2, H::Underline},
    {"uldash", 1, true, 2, H::Underline},
    {"uldashd", 1, true, 2, H::Underline},
    {"uldashdd", 1, true, 2, H::Underline},
    {"uldb", 1, true, 2, H::Underline},
    {"ulth", 1, true, 2, H::Underline},
    {"ulw", 1, true, 2, H::Underline},
    {"ulwave", 1, true, 2, H::Underline},
    {"deflang", 1033, false, 41, H::DefaultLanguage},
    {"widowctrl", 1, true, 41, H::WidowControl},
    {"margmirror", 1, true, 42, H::MirrorMargins},
    {"gutter", 0, false, 43, H::Gutter},
    {"viewkind", 4, false, 44, H::ViewKind},
};
// Taken from the array itself, so a row added above is counted without a second edit. The header
// declares the table without a size, which leaves this as the way for other code to learn its
// length.
const int kKeywordCount = static_cast<int>(std::size(kKeywordTable));

}  // namespace vel
