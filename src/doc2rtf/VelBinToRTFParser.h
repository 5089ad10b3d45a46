#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "doc2rtf/BinParser.h"
#include "rtfwrite/RTFWriter.h"
#include "streams/InputStreamBuffer.h"
#include "streams/OutputStream.h"
#include "writer/PictureStore.h"
#include "writer/RichFormat.h"

namespace vel {

// Translates the rich binary text of a document into RTF. The side blocks
// give back what the document kept aside (style sheet, information, stored
// pictures, footnote, table and annotation sources, settings, page setup);
// the companion database, when given, is parsed first for its pictures.
class VelBinToRTFParser : public BinParser {
public:
    // companion is borrowed and may be null; its own output is not used.
    VelBinToRTFParser(InputStreamBuffer& input, OutputStream& out, VelBinToRTFParser* companion);
    ~VelBinToRTFParser() override = default;

    // The companion, the prologue, the document, the closing; false at the
    // first failure, with parseError set.
    [[nodiscard]] bool parse() override;
    // Pictures written as the placeholder because no stored picture had their name.
    unsigned placeholderPictures() const { return placeholders; }

    void onFontTable(const char* data, int length, int kind) override;
    void onColorTable(const unsigned char* data, int length) override;
    void onSideBlock(int subtype, const char* data, int length) override;
    bool onParagraphBreak() override;
    bool onTextPart(const char* data, int length, bool first, int remaining) override;
    // A whole run; text holds length bytes and is not NUL-terminated.
    bool onText(const char* text, int length) override;

    const PictureStore& pictureStore() const { return pictures; }

private:
    // The colour table block, remembered for the annotation marks.
    bool writeColorTable(const unsigned char* data, int length);
    bool writePreamble();
    bool writePicture(const std::string& name);
    // Whether the stored picture at entry reads back, found once per entry.
    bool pictureReadsBack(std::size_t entry);
    bool writeBookmark(std::string name);
    bool writeAnnotation(uint16_t index, const std::string& runText);
    bool writeTable(uint16_t index, const std::string& runText);
    bool writeFootnote(uint16_t index, const std::string& runText);

    RTFWriter writer;  // writes to the borrowed output stream
    std::string runBuffer;  // pieces of a run that spans chunks
    bool firstParagraphPending = true;
    bool paragraphBreakPending = false;  // a table was written; the next run starts a paragraph
    bool colorTableWritten = false;
    VelBinToRTFParser* companion;  // borrowed, may be null
    std::string styleSheet;
    std::string documentInfo;
    PictureStore pictures;
    enum class PictureCheck : uint8_t { Unknown, ReadsBack, Refused };
    std::vector<PictureCheck> pictureChecks;  // per entry of pictures
    unsigned placeholders = 0;  // pictures written as the placeholder
    std::unordered_map<std::string, int> bookmarkCounts;  // name written -> repeats so far
    std::vector<std::string> footnoteTexts;
    std::vector<std::string> tableTexts;
    std::vector<std::string> annotationTexts;
    DocumentSettings documentSettings;
    PageSetup pageSetup;
    std::array<uint8_t, kColorTableSize> colorTable{};  // the colour table block last written
};

}  // namespace vel
