#include "doc2rtf/DocPDBToRtf.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "doc/DocInputStream.h"
#include "doc2rtf/VelBinToRTFParser.h"
#include "rtfwrite/RTFWriter.h"
#include "streams/InputStreamBuffer.h"
#include "streams/StringOutputStream.h"

namespace vel {

bool toRtfStream(DocPDB& document, OutputStream& out, InputStream* companion, int charset,
                 int16_t codePage, unsigned* placeholders) {
    if (!document.decompress()) return false;
    if (!document.isRich()) return plainToRtf(document, out, charset, codePage);

    // The companion's own RTF is thrown away: only its pictures are used.
    std::unique_ptr<InputStreamBuffer> companionBuffer;
    std::unique_ptr<StringOutputStream> discarded;
    std::unique_ptr<VelBinToRTFParser> companionParser;
    if (companion != nullptr) {
        companionBuffer = std::make_unique<InputStreamBuffer>(*companion);
        discarded = std::make_unique<StringOutputStream>();
        companionParser =
            std::make_unique<VelBinToRTFParser>(*companionBuffer, *discarded, nullptr);
    }
    DocInputStream text(document);
    InputStreamBuffer buffer(text);
    VelBinToRTFParser parser(buffer, out, companionParser.get());
    const bool parsed = parser.parse();
    if (placeholders != nullptr) *placeholders = parser.placeholderPictures();
    return parsed;
}

namespace {

// Whether any text record holds a byte.
bool hasText(DocPDB& document) {
    for (unsigned t = 0; t < document.textRecordCount(); ++t) {
        if (document.textRecord(t)->size() != 0) return true;
    }
    return false;
}

}  // namespace

bool plainToRtf(DocPDB& document, OutputStream& out, int charset, int16_t codePage) {
    // Text that already is RTF goes through byte for byte. A document without
    // text is no RTF: it gives the empty document.
    bool rtf = hasText(document) && document.isRtfText();
    RTFWriter writer(out, !rtf, charset, static_cast<uint16_t>(codePage));
    if (!rtf) {
        // The prologue: a document of one font.
        bool written =
            writer.beginDocument() && out.put('\n') != -1 && writer.beginFontTable() &&
            writer.writeFontEntry("Times New Roman", static_cast<uint8_t>(charset), 0x10, 0) &&
            writer.endFontTable() && out.put('\n') != -1;
        if (!written) return false;
    }

    // The first bookmark at each position, in text order, so that the text
    // is walked once however many bookmarks there are.
    std::vector<std::pair<uint32_t, std::string>> marks;
    uint16_t texts = document.textRecordCount();
    for (unsigned i = texts + 1u; i < document.recordCount(); ++i) {
        if (auto* mark = dynamic_cast<DocBookmarkRecord*>(document.record(i))) {
            marks.emplace_back(mark->position(), mark->name());
        }
    }
    std::stable_sort(marks.begin(), marks.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t nextMark = 0;

    // The text is held in pieces of this size and written at once; the held
    // text is written before a bookmark.
    constexpr std::size_t kWriteSize = 1 << 16;
    // The text goes out in stretches that end before the next bookmark's
    // position; a line feed in plain text first ends the paragraph.
    uint32_t position = 0;
    for (unsigned t = 0; t < texts; ++t) {
        DocTextRecord* text = document.textRecord(t);
        const uint8_t* bytes = text->data();
        const unsigned size = text->size();
        unsigned k = 0;
        while (k < size) {
            while (nextMark < marks.size() && marks[nextMark].first < position) ++nextMark;
            if (nextMark < marks.size() && marks[nextMark].first == position) {
                if (!writer.writeHeld() || !writer.insertBookmark(marks[nextMark].second.c_str())) {
                    return false;
                }
                // Later bookmarks at the same position are not written.
                while (nextMark < marks.size() && marks[nextMark].first == position) ++nextMark;
            }
            unsigned end = size;
            if (nextMark < marks.size() && marks[nextMark].first - position < end - k) {
                end = k + (marks[nextMark].first - position);
            }
            if (rtf) {
                writer.holdText(bytes + k, end - k);
            } else {
                writer.holdLines(bytes + k, end - k);
            }
            if (writer.heldSize() >= kWriteSize && !writer.writeHeld()) return false;
            position += end - k;
            k = end;
        }
    }
    if (!writer.writeHeld()) return false;

    // The closing is checked too: a failed final write is a failed conversion.
    if (!rtf) return writer.endDocument() && out.put('\n') != -1;
    return true;
}

}  // namespace vel
