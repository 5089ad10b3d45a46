#include "rtfread/RTFKeywordTable.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "rtfread/CharacterTables.h"
#include "rtfread/RTFParser.h"

namespace vel {

namespace {

using A = PropertyAction;
using T = PropertyTarget;
using S = SpecialAction;

#define CHAR_FIELD(f) offsetof(CharacterProperties, f)
#define PARA_FIELD(f) offsetof(ParagraphProperties, f)
#define SECT_FIELD(f) offsetof(SectionProperties, f)
#define DOC_FIELD(f) offsetof(DocumentProperties, f)

}  // namespace

// Flag rows store value != 0, so {\b256 x} is bold and closes cleanly.
const PropertyRow kPropertyTable[kPropertyCount] = {
    {A::Flag, T::Character, CHAR_FIELD(bold), S::None},                       // 0
    {A::Flag, T::Character, CHAR_FIELD(italic), S::None},                     // 1
    {A::Flag, T::Character, CHAR_FIELD(underline), S::None},                  // 2
    {A::Flag, T::Character, CHAR_FIELD(strikeout), S::None},                  // 3
    {A::Int, T::Paragraph, PARA_FIELD(leftIndent), S::None},                  // 4
    {A::Int, T::Paragraph, PARA_FIELD(rightIndent), S::None},                 // 5
    {A::Int, T::Paragraph, PARA_FIELD(firstLineIndent), S::None},             // 6
    {A::Int, T::Section, SECT_FIELD(columns), S::None},                       // 7
    {A::Int, T::Section, SECT_FIELD(pageNumberX), S::None},                   // 8
    {A::Int, T::Section, SECT_FIELD(pageNumberY), S::None},                   // 9
    {A::Int, T::Document, DOC_FIELD(paperWidth), S::None},                    // 10
    {A::Int, T::Document, DOC_FIELD(paperHeight), S::None},                   // 11
    {A::Int, T::Document, DOC_FIELD(marginLeft), S::None},                    // 12
    {A::Int, T::Document, DOC_FIELD(marginRight), S::None},                   // 13
    {A::Int, T::Document, DOC_FIELD(marginTop), S::None},                     // 14
    {A::Int, T::Document, DOC_FIELD(marginBottom), S::None},                  // 15
    {A::Int, T::Document, DOC_FIELD(pageNumberStart), S::None},               // 16
    {A::Byte, T::Section, SECT_FIELD(breakKind), S::None},                    // 17
    {A::Byte, T::Section, SECT_FIELD(pageNumberFormat), S::None},             // 18
    {A::Byte, T::Document, DOC_FIELD(facingPages), S::None},                  // 19
    {A::Byte, T::Document, DOC_FIELD(landscape), S::None},                    // 20
    {A::Byte, T::Paragraph, PARA_FIELD(alignment), S::None},                  // 21
    {A::Special, T::Paragraph, 0, S::ResetParagraph},                         // 22 \pard
    {A::Special, T::Character, 0, S::ResetCharacter},                         // 23 \plain
    {A::Special, T::Section, 0, S::ResetSection},                             // 24 no keyword
    {A::Int, T::Paragraph, PARA_FIELD(spaceBefore), S::None},                 // 25
    {A::Int, T::Paragraph, PARA_FIELD(spaceAfter), S::None},                  // 26
    {A::Int, T::Character, CHAR_FIELD(fontSize), S::None},                    // 27
    {A::Int, T::Character, CHAR_FIELD(font), S::None},                        // 28
    {A::Byte, T::Character, CHAR_FIELD(superSub), S::None},                   // 29
    {A::Byte, T::Document, DOC_FIELD(charset), S::None},                      // 30
    {A::Int, T::Paragraph, PARA_FIELD(style), S::None},                       // 31
    {A::Byte, T::Paragraph, PARA_FIELD(pageBreakBefore), S::None},            // 32
    {A::Byte, T::Paragraph, PARA_FIELD(keepTogether), S::None},               // 33
    {A::Byte, T::Paragraph, PARA_FIELD(keepWithNext), S::None},               // 34
    {A::Int, T::Character, CHAR_FIELD(textColor), S::None},                   // 35
    {A::Int, T::Character, CHAR_FIELD(highlight), S::None},                   // 36
    {A::Int, T::Paragraph, PARA_FIELD(lineSpacing), S::None},                 // 37
    {A::Flag, T::Paragraph, PARA_FIELD(lineSpacingMultiple), S::None},        // 38
    {A::Int, T::Paragraph, PARA_FIELD(outlineLevel), S::None},                // 39
    {A::Int, T::Character, CHAR_FIELD(font), S::None},                        // 40 \deff
    {A::Int, T::Document, DOC_FIELD(languageAndWidowControl), S::None},       // 41
    {A::Int, T::Document, DOC_FIELD(mirrorMargins), S::None},                 // 42
    {A::Byte, T::Document, DOC_FIELD(gutter), S::None},                       // 43
    {A::Byte, T::Document, DOC_FIELD(viewKind), S::None},                     // 44
};

#undef CHAR_FIELD
#undef PARA_FIELD
#undef SECT_FIELD
#undef DOC_FIELD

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
const int kKeywordCount = static_cast<int>(std::size(kKeywordTable));

namespace {

struct DestinationName {
    const char* name;
    Destination destination;
};

using D = Destination;

const DestinationName kDestinations[] = {
    {"par", D::ParagraphEnd}, {"line", D::ParagraphEnd}, {"\n", D::ParagraphEnd},
    {"trowd", D::TableRowStart}, {"row", D::TableRowEnd}, {"cell", D::TableCellEnd},
    {"*", D::Ignorable}, {"fonttbl", D::FontTable}, {"colortbl", D::ColorTable},
    {"stylesheet", D::StyleSheet}, {"info", D::Info}, {"pict", D::Picture},
    {"shp", D::Shape}, {"footnote", D::Footnote}, {"author", D::Author},
    {"buptim", D::BackupTime}, {"comment", D::Comment}, {"creatim", D::CreationTime},
    {"doccomm", D::DocComment}, {"footer", D::Footer}, {"footerf", D::FooterFirst},
    {"footerl", D::FooterLeft}, {"footerr", D::FooterRight},
    {"ftncn", D::FootnoteContinuationNotice}, {"ftnsep", D::FootnoteSeparator},
    {"ftnsepc", D::FootnoteContinuationSeparator}, {"header", D::Header},
    {"headerf", D::HeaderFirst}, {"headerl", D::HeaderLeft}, {"headerr", D::HeaderRight},
    {"keywords", D::Keywords}, {"operator", D::Operator}, {"printim", D::PrintTime},
    {"privatel", D::Private}, {"revtim", D::RevisionTime}, {"rxe", D::IndexRange},
    {"subject", D::Subject}, {"tc", D::TocEntry}, {"txe", D::IndexText}, {"xe", D::IndexEntry},
};

// Open addressing over a power-of-two table; names are at most 29 bytes.
class KeywordIndex {
public:
    KeywordIndex() {
        for (int i = 0; i < kSpecialCharacterCount; ++i) {
            slot(kAnsiSpecialCharacters[i].name).entry.special = static_cast<int8_t>(i);
        }
        slot("bin").entry.bin = true;
        for (int i = 0; i < kKeywordCount; ++i) {
            KeywordEntry& e = slot(kKeywordTable[i].name).entry;
            if (e.keyword < 0) e.keyword = static_cast<int16_t>(i);  // first match wins
        }
        for (const DestinationName& d : kDestinations) {
            KeywordEntry& e = slot(d.name).entry;
            if (e.destination == Destination::None) e.destination = d.destination;
        }
        slot("page").entry.page = true;
    }

    const KeywordEntry* find(std::string_view name) const {
        for (uint32_t i = hash(name) & kMask;; i = (i + 1) & kMask) {
            const Slot& s = slots[i];
            if (s.name.empty()) return nullptr;
            if (s.name == name) return &s.entry;
        }
    }

private:
    static constexpr uint32_t kSize = 512;  // well above the ~130 names
    static constexpr uint32_t kMask = kSize - 1;

    struct Slot {
        std::string_view name;
        KeywordEntry entry;
    };

    // Length and three letters tell the known names apart well enough; no
    // loop over the name on the hot path.
    static uint32_t hash(std::string_view name) {
        if (name.empty()) return 0;
        auto at = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(name[i])); };
        uint32_t h = static_cast<uint32_t>(name.size()) * 0x9E3779B1u;
        h ^= at(0) * 0x85EBCA77u;
        h ^= at(name.size() - 1) * 0xC2B2AE3Du;
        h ^= at(name.size() / 2) * 0x27D4EB2Fu;
        return h ^ (h >> 15);
    }

    Slot& slot(std::string_view name) {
        for (uint32_t i = hash(name) & kMask;; i = (i + 1) & kMask) {
            Slot& s = slots[i];
            if (s.name.empty()) s.name = name;
            if (s.name == name) return s;
        }
    }

    std::array<Slot, kSize> slots{};
};

}  // namespace

const KeywordEntry* findKeyword(std::string_view name) {
    static const KeywordIndex index;
    return index.find(name);
}

}  // namespace vel
