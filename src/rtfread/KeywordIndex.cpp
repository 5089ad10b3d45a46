/*
 * Gathers the special characters, the keyword table and the destination names into one hash table,
 * so that a single lookup tells everything a name stands for. The constructor makes one pass per
 * list; slot finds or claims the place of a name, and each pass sets its own field of the entry,
 * so a name on several lists collects all its roles.
 */
#include "rtfread/KeywordIndex.h"

#include "rtfread/CharacterTables.h"

namespace vel {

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

}  // namespace

KeywordIndex::KeywordIndex() {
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
        // As with the keywords, a name listed twice keeps its first destination.
        if (e.destination == Destination::None) e.destination = d.destination;
    }
    slot("page").entry.page = true;
}

KeywordIndex::Slot& KeywordIndex::slot(std::string_view name) {
    // Linear probing from the hash, wrapping from 511 to 0. The loop has no other end than a match
    // or a free slot, so the table must never fill up.
    for (uint32_t i = hash(name) & kMask;; i = (i + 1) & kMask) {
        Slot& s = slots[i];
        // Size 0 marks a free slot, so a name must not be empty, and it must fit in text. Once
        // claimed, the slot matches the comparison below and is returned.
        if (s.size == 0) {
            std::memcpy(s.text, name.data(), name.size());
            s.size = static_cast<uint8_t>(name.size());
        }
        if (std::string_view(s.text, s.size) == name) return s;
    }
}

const KeywordIndex kKeywordIndex;

}  // namespace vel
