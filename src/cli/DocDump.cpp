/*
 * Reads a document database, prints a listing of its records and formatted text, and gathers
 * whatever contradicts itself. dumpDocument drives it: the stored sizes and the version are taken
 * first, then the container is checked, the records are decompressed, and the sizes are checked.
 * For a rich document a StreamDumper receives the parser's events, prints them and fills a
 * Contents with counts and references. These are then held against the statistics and against the
 * side blocks of the document and its companion. Every step writes through one Report, which can
 * silence the listing while still collecting problems, and those are printed last and decide the
 * exit status.
 */
#include "cli/DocDump.h"

#include <cinttypes>
#include <cstdarg>
#include <ctime>
#include <string>
#include <vector>

#include "cli/DocConverter.h"
#include "doc/DocInputStream.h"
#include "doc/DocPDB.h"
#include "doc2rtf/BinParser.h"
#include "streams/FileInputStream.h"
#include "streams/InputStreamBuffer.h"
#include "writer/RichFormat.h"

namespace vel {

namespace {

// Counts source bytes, not printed characters: 48 bytes that all need a hex escape print as 192
// characters between the quotes.
constexpr std::size_t kPreviewLength = 48;
constexpr uint32_t kPalmEpochOffset = 2082844800u;  // 1904-01-01 to 1970-01-01 in seconds

// A printable, bounded preview of text bytes.
std::string preview(const char* data, std::size_t length) {
    std::string shown;
    std::size_t n = length < kPreviewLength ? length : kPreviewLength;
    for (std::size_t i = 0; i < n; ++i) {
        // Without the unsigned cast, a byte such as 0xE9 could be negative where char is signed,
        // and would print as \xffffffe9 instead of \xe9.
        auto c = static_cast<unsigned char>(data[i]);
        if (c == '"' || c == '\\') {
            shown += '\\';
            shown += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            shown += hex;
        }
    }
    // The dots stand outside the closing quote, so a cut text cannot be mistaken for one that
    // really ends in dots.
    return "\"" + shown + (length > n ? "\"..." : "\"");
}

// Takes the code from its highest byte down, so 0x54455874 gives "TEXt"; a byte outside printable
// ASCII becomes '?', which keeps the result at four characters.
std::string fourChars(uint32_t code) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        auto c = static_cast<unsigned char>((code >> shift) & 0xFF);
        s += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return s;
}

// Palm dates count seconds from 1904, which sets the top bit of every date
// after January 1972. Many tools write seconds since 1970 instead, which
// leaves it clear until 2038: such a date is shown as what it most likely
// means, and the listing says so.
std::string palmDate(uint32_t seconds) {
    if (seconds == 0) return "0 (never)";
    const bool since1970 = (seconds & 0x80000000u) == 0;
    std::time_t t = static_cast<std::time_t>(seconds);
    // For example, 3000000000 has its top bit set, so 2082844800 is taken off and 917155200 is
    // left, which prints as 1999-01-24 05:20:00 UTC.
    if (!since1970) t -= static_cast<std::time_t>(kPalmEpochOffset);
    std::tm tm{};
    // The "?" stays in place when gmtime_r cannot break the time down; the raw number is printed
    // beside it either way.
    char text[64] = "?";
    if (gmtime_r(&t, &tm) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return std::to_string(seconds) + " (" + text + (since1970 ? ", read as seconds since 1970" : "") + ")";
}

// Names side blocks in the listing, and also the targets of special runs in the problem messages,
// so both use the same words.
const char* subtypeName(int subtype) {
    switch (subtype) {
        case kSideStyleSheet: return "style sheet";
        case kSideInfo: return "information";
        case kSidePicture: return "picture";
        case kSideFootnote: return "footnote source";
        case kSideTable: return "table source";
        case kSideAnnotation: return "annotation source";
        case kSideSettings: return "document settings";
        case kSidePageSetup: return "page setup";
        default: return "unknown";
    }
}

const char* categoryName(int category) {
    switch (category) {
        case kBodyCategory: return "body";
        case kSideCategory: return "side";
        case kSettingsCategory: return "settings";
        default: return "other";
    }
}

// Problems found, and what a listing prints.
struct Report {
    std::FILE* out;
    // False when only checking: line() then prints nothing, while problem() goes on collecting.
    bool listing;
    // Kept in the order found and printed after the listing; a single entry is enough to turn the
    // exit status into 1.
    std::vector<std::string> problems;

    // The attribute counts the hidden this as argument 1, so the format is argument 2 and the
    // values start at 3; with it the compiler checks each call's values against its format.
    void line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (!listing) return;
        va_list args;
        va_start(args, format);
        std::vfprintf(out, format, args);
        va_end(args);
        std::fputc('\n', out);
    }
    void problem(const std::string& text) { problems.push_back(text); }
};

// Counts of what the rich stream holds, for checking the indices of special runs.
struct Contents {
    unsigned paragraphs = 0;
    unsigned runs = 0;
    // Indexed by side block subtype. The companion's counts are added later, so the figures are
    // complete only after both streams have been read.
    unsigned blocks[8] = {};
    struct Reference {
        int kind;
        unsigned index;
    };
    // Special runs are noted here rather than checked on sight, because the block one points at
    // may come later in the stream or lie in the companion.
    std::vector<Reference> references;
    bool statisticsSeen = false;
};

// Prints every code of a rich stream through the binary parser's events.
class StreamDumper : public BinParser {
public:
    // records must be the stream that input reads from: it is asked for its current category at
    // each event, which gives the bracketed word in the listing. All four objects are borrowed and
    // must outlive the dumper.
    StreamDumper(InputStreamBuffer& input, DocInputStream& records, Report& report, Contents& contents)
        : BinParser(input), records(records), report(report), contents(contents) {}

    // Runs once per paragraph break, with the format the parser holds at that moment. The count is
    // compared with the document statistics after the parse.
    bool onParagraphBreak() override {
        ++contents.paragraphs;
        const ParagraphFormat& p = paragraphFormat;
        // Indexed by the flags under kAlignMask, so the mask must not let a value above 3 through.
        static const char* const kAlign[] = {"left", "centred", "right", "justified"};
        std::string flags;
        if (p[kParaFlags] & kPageBreakBefore) flags += ", page break before";
        if (p[kParaFlags] & kKeepTogether) flags += ", keep together";
        if (p[kParaFlags] & kKeepWithNext) flags += ", keep with next";
        std::string spacing = "auto";
        // One byte packs both the spacing value and its mode; the value is printed for the three
        // modes below and ignored for any other, which shows as "auto".
        int value = p[kParaLineSpacing] & kLineValueMask;
        switch (p[kParaLineSpacing] & kLineModeMask) {
            case kLineAtLeast: spacing = "at least " + std::to_string(value) + " pt"; break;
            case kLineExactly: spacing = "exactly " + std::to_string(value) + " pt"; break;
            case kLineMultiple: spacing = std::to_string(value) + " half lines"; break;
            default: break;
        }
        // The indents are signed values kept in bytes, hence the int8_t casts: a stored 0xF6
        // prints as -10, that is -360 twips at 36 twips a unit.
        report.line("  [%s] paragraph: %s, space before %d pt, after %d pt, indent left %d, first %d, "
                    "right %d (x36 twips), style %d, line spacing %s, outline %d%s",
                    categoryName(records.category()), kAlign[p[kParaFlags] & kAlignMask],
                    p[kParaSpaceBefore], p[kParaSpaceAfter], static_cast<int8_t>(p[kParaLeftIndent]),
                    static_cast<int8_t>(p[kParaFirstIndent]), static_cast<int8_t>(p[kParaRightIndent]),
                    p[kParaStyle], spacing.c_str(), p[kParaOutline] & kOutlineMask, flags.c_str());
        return true;
    }

    // A run may arrive in several parts. They are joined in runText and printed when nothing
    // remains, since the preview, the length and the zero bytes inside special runs make sense
    // only for the whole run.
    bool onTextPart(const char* data, int length, bool first, int remaining) override {
        if (first) runText.clear();
        runText.append(data, static_cast<std::size_t>(length));
        if (remaining == 0) printRun();
        return true;
    }

    void onFontTable(const char* data, int length, int code) override {
        report.line("  [%s] font table (code 0x%02x, %d bytes):", categoryName(records.category()), code,
                    length);
        int index = 0;
        // Each entry is a charset byte, a family and pitch byte, and a name ended by a zero byte.
        // An entry needs at least its first two bytes, so a single leftover byte ends the loop.
        for (int at = 0; at + 2 <= length; ++index) {
            int charset = static_cast<unsigned char>(data[at]);
            int familyPitch = static_cast<unsigned char>(data[at + 1]);
            int nameStart = at + 2;
            int nameEnd = nameStart;
            while (nameEnd < length && data[nameEnd] != '\0') ++nameEnd;
            static const char* const kFamilies[] = {"none", "roman", "swiss", "modern", "script",
                                                    "decorative", "technical", "bidirectional"};
            // The high half is the family and the low half the pitch: 0x22 is family 2, "swiss",
            // with pitch 2. The half byte can reach 15 but there are eight names, so larger values
            // print "?".
            int family = familyPitch >> 4;
            report.line("    font %d: %s, charset %d, family %s, pitch %d", index,
                        preview(data + nameStart, static_cast<std::size_t>(nameEnd - nameStart)).c_str(),
                        charset, family < 8 ? kFamilies[family] : "?", familyPitch & 0x0F);
            // Steps over the zero byte. A name that runs to the end of the table without one puts
            // at beyond length, which ends the loop.
            at = nameEnd + 1;
        }
    }

    void onColorTable(const unsigned char* data, int length) override {
        report.line("  [%s] colour table (%d bytes):", categoryName(records.category()), length);
        // Entries are four bytes: a palette index, then red, green and blue. An incomplete last
        // entry is left out, and printing stops after 16 colours.
        for (int i = 0; i + 4 <= length && i < 16 * 4; i += 4) {
            report.line("    colour %d: palette 0x%02x, rgb %d %d %d", i / 4, data[i], data[i + 1],
                        data[i + 2], data[i + 3]);
        }
    }

    void onSideBlock(int subtype, const char* data, int length) override {
        // The count for each subtype is what run indices are checked against later; a subtype
        // outside the array is still listed, but not counted.
        if (subtype >= 0 && subtype < 8) ++contents.blocks[subtype];
        std::string detail;
        // A settings or page setup block too short for its fields falls through to the last branch
        // and is shown as raw bytes, so nothing is read past its end.
        if (subtype == kSideSettings && length >= 4) {
            // The language is stored high byte first: the bytes 0x04 0x09 give 4 * 256 + 9 = 1033.
            detail = ": language " + std::to_string((static_cast<unsigned char>(data[0]) << 8) |
                                                     static_cast<unsigned char>(data[1])) +
                     ", view kind " + std::to_string(static_cast<unsigned char>(data[2]));
        } else if (subtype == kSidePageSetup && length >= 9) {
            char text[160];
            // Each field is a single byte in units of 144 twips, a tenth of an inch: paper 85x110
            // means 8.5 by 11 inches. With three digits at most per number, the text fits the
            // buffer.
            std::snprintf(text, sizeof text,
                          ": paper %dx%d, margins left %d right %d top %d bottom %d, gutter %d (x144 "
                          "twips), first page %d, flags 0x%02x",
                          static_cast<unsigned char>(data[0]), static_cast<unsigned char>(data[1]),
                          static_cast<unsigned char>(data[2]), static_cast<unsigned char>(data[3]),
                          static_cast<unsigned char>(data[4]), static_cast<unsigned char>(data[5]),
                          static_cast<unsigned char>(data[6]), static_cast<unsigned char>(data[7]),
                          static_cast<unsigned char>(data[8]));
            detail = text;
        } else if (subtype == kSidePicture) {
            // A picture block opens with its name, ended by a zero byte. Only the name is
            // previewed; reaching the end of the block without that byte is a problem.
            int nameEnd = 0;
            while (nameEnd < length && data[nameEnd] != '\0') ++nameEnd;
            detail = ": name " + preview(data, static_cast<std::size_t>(nameEnd));
            if (nameEnd == length) report.problem("picture block without a name terminator");
        } else {
            detail = ": " + preview(data, static_cast<std::size_t>(length));
        }
        report.line("  [%s] side block %d, %s (%d bytes)%s", categoryName(records.category()), subtype,
                    subtypeName(subtype), length, detail.c_str());
    }

private:
    void printRun() {
        // Special runs count too, even those of unknown kind, because the total is held against
        // the run count in the statistics.
        ++contents.runs;
        const CharFormat& f = charFormat;
        const char* cat = categoryName(records.category());
        std::size_t n = runText.size();
        if (!f.isSpecial()) {
            std::string style;
            static const char* const kStyles[] = {"bold", "italic", "underline", "strikeout",
                                                  "superscript", "subscript"};
            // Bits 0 to 5 of the style byte follow the order of the names: 0x05 prints ", bold,
            // underline".
            for (int bit = 0; bit < 6; ++bit)
                if (f[3] & (1 << bit)) style += std::string(", ") + kStyles[bit];
            report.line("  [%s] run (%zu bytes): font %d, size %d half-points, colour %d, highlight %d%s: %s",
                        cat, n, f[0], f[1], f[2] & kTextColorMask, (f[2] & kHighlightMask) >> 4,
                        style.c_str(), preview(runText.data(), n).c_str());
            return;
        }
        unsigned index = f.objectIndex();
        // The text of bookmarks, annotations, tables and notes ends with a zero byte.
        std::size_t shown = n > 0 && f.kind() != kRunPicture ? n - 1 : n;
        switch (f.kind()) {
            case kRunPicture:
                contents.references.push_back({kSidePicture, index});
                report.line("  [%s] picture run: index %u, name %s", cat, index,
                            preview(runText.data(), n).c_str());
                break;
            case kRunBookmark:
                report.line("  [%s] bookmark run%s: %s", cat, (f[2] & kHiddenBookmark) ? " (hidden)" : "",
                            preview(runText.data(), shown).c_str());
                break;
            case kRunAnnotation: {
                // kNoAnnotationSource marks an annotation without a source block. Recorded as a
                // reference, it would be checked like a real index.
                if (index != kNoAnnotationSource) contents.references.push_back({kSideAnnotation, index});
                // The run holds the text, a zero byte, then the author and its zero byte. For
                // "note", 0, "Ann", 0 the length is 9 and textEnd is 4, so the author starts at 5
                // and the preview of the text takes 4 bytes.
                std::size_t textEnd = runText.find('\0');
                // No zero byte, or one that is the last byte of the run, means there is no author
                // part, and an empty name is shown.
                std::string author = textEnd == std::string::npos || textEnd + 1 >= n
                                         ? std::string()
                                         : std::string(runText.c_str() + textEnd + 1);
                report.line("  [%s] annotation run: source %s, author %s%s: %s", cat,
                            index == kNoAnnotationSource ? "none" : std::to_string(index).c_str(),
                            preview(author.data(), author.size()).c_str(),
                            (f[2] & kTextCut) ? ", text cut" : "",
                            preview(runText.data(), textEnd == std::string::npos ? shown : textEnd).c_str());
                break;
            }
            case kRunTable:
                contents.references.push_back({kSideTable, index});
                report.line("  [%s] table run: source %u%s: %s", cat, index, (f[2] & kTextCut) ? ", text cut" : "",
                            preview(runText.data(), shown).c_str());
                break;
            case kRunFootnote:
                contents.references.push_back({kSideFootnote, index});
                report.line("  [%s] %s run: source %u%s: %s", cat, (f[2] & kEndnote) ? "endnote" : "footnote",
                            index, (f[2] & kTextCut) ? ", text cut" : "", preview(runText.data(), shown).c_str());
                break;
            default:
                report.line("  [%s] special run of unknown kind 0x%02x (%zu bytes)", cat, f.kind(), n);
                // An unknown kind is reported without stopping the parse, so the rest of the
                // stream is still listed and checked.
                report.problem("special run of unknown kind " + std::to_string(f.kind()));
                break;
        }
    }

    DocInputStream& records;
    Report& report;
    Contents& contents;
    // Holds the run being joined from its parts; the first part of the next run clears it.
    std::string runText;
};

// Reads a database file; 0, or the status to exit with.
int readDatabase(const std::string& path, DocPDB& database) {
    FileInputStream in;
    // The two failures have separate statuses because dumpDocument chooses its words by them and
    // returns them: 2 when the file cannot be opened, 3 when it is not readable as a database.
    if (!in.open(path.c_str())) return 2;
    if (!database.read(in) || in.hadError()) return 3;
    return 0;
}

// The stored (possibly compressed) size of every record, as read.
std::vector<unsigned> storedSizes(DocPDB& database) {
    // Must run before decompress(): afterwards the size of a text record is that of its plain
    // text, and the listing shows both.
    std::vector<unsigned> sizes;
    for (unsigned i = 0; i < database.recordCount(); ++i) sizes.push_back(database.record(i)->size());
    return sizes;
}

// The database has already been through decompress() when it is listed, so the stored sizes and
// the version come from the caller, who took them beforehand.
void listDatabase(DocPDB& database, const std::vector<unsigned>& stored, uint16_t versionAsRead,
                  const char* label, Report& r) {
    r.line("%s \"%s\": type %s, creator %s", label, database.name().c_str(), fourChars(database.type()).c_str(),
           fourChars(database.creator()).c_str());
    r.line("  attributes 0x%04x, version %u, modification number %" PRIu32, database.attributes(),
           database.version(), database.modificationNumber());
    r.line("  created %s", palmDate(database.creationDate()).c_str());
    r.line("  modified %s", palmDate(database.modificationDate()).c_str());
    r.line("  backed up %s", palmDate(database.backupDate()).c_str());
    r.line("  application info at %" PRIu32 ", sort info at %" PRIu32, database.appInfoOffset(),
           database.sortInfoOffset());

    DocHeaderRecord* header = database.header();
    unsigned count = database.recordCount();
    unsigned textCount = database.textRecordCount();
    r.line("records: %u (1 header, %u text, %d bookmarks)", count, textCount, database.bookmarkCount());
    r.line("  index   offset  stored  category  attributes  uncompressed  kind");
    // Offsets are worked out rather than read: 78 bytes of database header, 8 for each entry of
    // the record list and 2 of padding, then the records back to back. With 3 records the first
    // starts at 104.
    uint32_t offset = 80 + 8 * count;
    for (unsigned i = 0; i < count; ++i) {
        PalmRecord* record = database.record(i);
        unsigned size = i < stored.size() ? stored[i] : record->size();
        std::string plain = "-";
        // Record 0 is the header, the text records follow, and bookmarks take the rest: with 6
        // records of which 3 are text, 1 to 3 are text and 4 and 5 are bookmarks.
        std::string kind = i == 0 ? "header" : i <= textCount ? "text" : "bookmark";
        if (i >= 1 && i <= textCount) {
            plain = std::to_string(record->size());
            kind += std::string(" (") + categoryName(record->category()) + ")";
        }
        r.line("  %5u %8" PRIu32 " %7u %9d      0x%02x %13s  %s", i, offset, size, record->category(),
               record->attributes(), plain.c_str(), kind.c_str());
        offset += size;
    }

    if (header != nullptr) {
        uint16_t v = versionAsRead;
        // The two low bits give the compression and the bit of value 4 marks rich text, so version
        // 6 reads "compressed, rich".
        std::string decoded = (v & 3) == 2 ? "compressed" : (v & 3) == 1 ? "uncompressed" : "no compression bits";
        if (v & 4) decoded += ", rich";
        r.line("header record: version %u (%s), text length %" PRIu32 ", %u text records, record size %u, "
               "position %" PRIu32,
               v, decoded.c_str(), header->textLength(), header->recordCount(), header->recordSize(),
               header->position());
        std::string sizes;
        for (uint16_t s : header->sizes()) sizes += " " + std::to_string(s);
        r.line("  sizes:%s", sizes.empty() ? " (none)" : sizes.c_str());
    }
    if (database.bookmarkCount() > 0) r.line("bookmarks: %d", database.bookmarkCount());
    for (unsigned i = textCount + 1; i < count; ++i) {
        auto* bookmark = dynamic_cast<DocBookmarkRecord*>(database.record(i));
        if (bookmark == nullptr) continue;
        std::string name = bookmark->name();
        r.line("  %s at %" PRIu32, preview(name.data(), name.size()).c_str(), bookmark->position());
    }
}

// Checks of the container and the sizes table, before decompression.
void checkStructure(DocPDB& database, Report& r) {
    if (database.droppedRecords() > 0) {
        r.problem(std::to_string(database.droppedRecords()) +
                  " records dropped while reading (category 3-15 or invalid bookmarks)");
    }
    DocHeaderRecord* header = database.header();
    // The checks below compare against the header's fields, so a missing header is reported and
    // ends them.
    if (header == nullptr) {
        r.problem("no header record");
        return;
    }
    unsigned textCount = database.textRecordCount();
    if (header->recordCount() != textCount) {
        r.problem("header counts " + std::to_string(header->recordCount()) + " text records, the database holds " +
                  std::to_string(textCount));
    }
    // A sizes table that does not match is a problem only in a rich database; a plain one may do
    // without it.
    if (header->sizes().size() != header->recordCount() && database.isRich()) {
        r.problem("sizes table holds " + std::to_string(header->sizes().size()) + " entries for " +
                  std::to_string(header->recordCount()) + " text records");
    }
}

// Checks after decompression: record sizes against the sizes table.
void checkSizes(DocPDB& database, Report& r) {
    DocHeaderRecord* header = database.header();
    if (header == nullptr) return;
    uint32_t total = 0;
    for (unsigned i = 0; i < database.textRecordCount(); ++i) {
        DocTextRecord* record = database.textRecord(i);
        // A text record that cannot be had counts as 0 bytes, so it shows up as a mismatch with
        // the table or the total instead of stopping the check.
        unsigned size = record != nullptr ? record->size() : 0;
        total += size;
        if (size > kMaxRecordSize) r.problem("text record " + std::to_string(i + 1) + " holds " +
                                             std::to_string(size) + " bytes, more than 4096");
        // Records beyond the end of the table are not compared here; checkStructure looks at the
        // table's length. Numbers in the messages are i + 1, matching the listing, where index 0
        // is the header.
        if (i < header->sizes().size() && header->sizes()[i] != size) {
            r.problem("sizes table says " + std::to_string(header->sizes()[i]) + " bytes for text record " +
                      std::to_string(i + 1) + ", it holds " + std::to_string(size));
        }
    }
    if (total != header->textLength()) {
        r.problem("header text length " + std::to_string(header->textLength()) + ", the text records hold " +
                  std::to_string(total));
    }
}

// The document statistics that open the body (0x02, 0x04, four u32), if present.
bool readStatistics(DocPDB& database, uint32_t (&stats)[4]) {
    for (unsigned i = 0; i < database.textRecordCount(); ++i) {
        DocTextRecord* record = database.textRecord(i);
        // Skips side and settings records and empty ones, so that the first body record holding
        // bytes decides the answer; later body records are not searched.
        if (record == nullptr || record->category() != kBodyCategory || record->size() == 0) continue;
        if (record->size() < 2 + kStatisticsSize || record->at(0) != kCodeDocumentMark ||
            record->at(1) != kCodeStatistics) {
            return false;
        }
        for (unsigned k = 0; k < 4; ++k) {
            stats[k] = 0;
            // Each value is stored high byte first: the bytes 0, 0, 1, 2 build up to 258. The last
            // byte read is at index 17, which the size test above has to cover.
            for (unsigned b = 0; b < 4; ++b) stats[k] = (stats[k] << 8) | record->at(2 + 4 * k + b);
        }
        return true;
    }
    return false;
}

// Parses a rich stream; false when the parse failed.
bool dumpStream(DocPDB& database, Report& r, Contents& contents) {
    // The records must be decompressed by now. The stream, the buffer and the dumper each borrow
    // the one before, so they are declared in this order and destroyed in reverse.
    DocInputStream records(database);
    InputStreamBuffer buffer(records);
    StreamDumper dumper(buffer, records, r, contents);
    // After a failure contents holds just what was met up to that point, so the caller must not
    // compare its counts when this returns false.
    if (!dumper.parse()) {
        r.line("  parse failed (code %d)", dumper.parseError());
        r.problem("rich stream: parse failed (code " + std::to_string(dumper.parseError()) + ")");
        return false;
    }
    return true;
}

void dumpPlainText(DocPDB& database, Report& r) {
    std::string text;
    for (unsigned i = 0; i < database.textRecordCount(); ++i) {
        DocTextRecord* record = database.textRecord(i);
        if (record != nullptr) text.append(reinterpret_cast<const char*>(record->data()), record->size());
        // Stops once there is more than the preview shows. Exactly 48 bytes are not enough to
        // stop, since one byte more is what tells preview() to add the dots.
        if (text.size() > kPreviewLength) break;
    }
    r.line("plain text: %s", preview(text.data(), text.size()).c_str());
}

}  // namespace

// Returns 0 when no problem was found, 1 when there are some, and 2 or 3 when the file could not
// be opened or read. With checkOnly the listing is left out and only the problems are printed.
int dumpDocument(const char* path, bool checkOnly, std::FILE* out) {
    Report r{out, !checkOnly, {}};
    DocPDB database("");
    if (int status = readDatabase(path, database); status != 0) {
        std::fprintf(out, "%s: %s\n", path, status == 2 ? "cannot open the file" : "not a readable document database");
        return status;
    }
    // Sizes, version and structure are taken from the database as it was read, so these three
    // steps must stay ahead of decompress().
    std::vector<unsigned> stored = storedSizes(database);
    uint16_t version = database.header() != nullptr ? database.header()->version() : 0;
    checkStructure(database, r);
    bool decompressed = database.decompress();
    // Listed even when decompression failed, so that the container can still be examined; the
    // checks of sizes and content are skipped in that case.
    listDatabase(database, stored, version, "database", r);
    if (!decompressed) {
        r.problem("a text record does not decompress");
    } else {
        checkSizes(database, r);
        Contents contents;
        if (database.isRich()) {
            uint32_t stats[4] = {};
            bool haveStats = readStatistics(database, stats);
            if (haveStats) {
                r.line("statistics: %" PRIu32 " paragraphs, %" PRIu32 " runs, %" PRIu32 " text bytes, %" PRIu32
                       " table bytes",
                       stats[0], stats[1], stats[2], stats[3]);
            } else {
                r.problem("the body does not start with the document mark and statistics");
            }
            r.line("rich stream:");
            bool parsed = dumpStream(database, r, contents);
            // Paragraphs must match exactly, whereas runs below may be fewer than the statistics
            // say: with 10 counted, 9 found pass and 11 are a problem. Both need a complete parse
            // to mean anything.
            if (parsed && haveStats && stats[0] != contents.paragraphs) {
                r.problem("statistics count " + std::to_string(stats[0]) + " paragraphs, the body holds " +
                          std::to_string(contents.paragraphs));
            }
            if (parsed && haveStats && stats[1] < contents.runs) {
                r.problem("statistics count " + std::to_string(stats[1]) + " runs, the body holds " +
                          std::to_string(contents.runs));
            }

            // Pictures live in the companion database unless they were kept in the document.
            std::string companion = companionPath(path, nullptr);
            DocPDB side("");
            // A companion that is missing or unreadable is no problem in itself; it shows when a
            // run points at a block that the document alone does not hold.
            if (readDatabase(companion, side) == 0) {
                std::vector<unsigned> sideStored = storedSizes(side);
                uint16_t sideVersion = side.header() != nullptr ? side.header()->version() : 0;
                bool sideDecompressed = side.decompress();
                listDatabase(side, sideStored, sideVersion, "companion database", r);
                if (!sideDecompressed) {
                    r.problem("companion: a text record does not decompress");
                } else {
                    r.line("companion rich stream:");
                    Contents companionContents;
                    dumpStream(side, r, companionContents);
                    // Only the block counts are carried over. The companion's paragraphs and runs
                    // stay out of the document's totals, and its own references are not checked.
                    for (int s = 0; s < 8; ++s) contents.blocks[s] += companionContents.blocks[s];
                }
            }
            if (parsed) {
                for (const auto& ref : contents.references) {
                    // Indices start at 0, so with 3 pictures the valid ones are 0 to 2, and an
                    // index of 3 is reported.
                    if (ref.index >= contents.blocks[ref.kind]) {
                        r.problem(std::string("special run points at ") + subtypeName(ref.kind) + " " +
                                  std::to_string(ref.index) + ", there are " +
                                  std::to_string(contents.blocks[ref.kind]));
                    }
                }
            }
        } else {
            dumpPlainText(database, r);
        }
    }
    // The prefix sets problems apart from the listing above them; when only checking there is no
    // listing, and the bare text is printed.
    for (const auto& p : r.problems) std::fprintf(out, "%s%s\n", checkOnly ? "" : "problem: ", p.c_str());
    return r.problems.empty() ? 0 : 1;
}

}  // namespace vel
