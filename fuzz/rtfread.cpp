// RTF parsing of arbitrary bytes: a parser that records every event (and
// reads some groups raw, as the translator does), and the text extractors.
// Any input may fail; none may crash, hang or overrun.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rtfread/RTFFnCommentExtractor.h"
#include "rtfread/RTFParser.h"
#include "rtfread/RTFTableTextExtractor.h"
#include "streams/InputStream.h"
#include "streams/InputStreamBuffer.h"
#include "streams/StringOutputStream.h"

namespace {

// Hands out the input in blocks of a chosen size, so block edges fall anywhere.
class BlockStream : public vel::InputStream {
public:
    BlockStream(const uint8_t* data, size_t size, size_t block) : data(data), size(size), block(block) {}
    // Bytes are unsigned, so a value of 0xFF comes out as 255 and can't be mistaken for the -1
    // that marks the end.
    int get() override { return position < size ? data[position++] : -1; }
    // The argument is ignored: this steps back one byte and returns the byte stored there, or -1
    // at the start.
    int unget(int) override { return position == 0 ? -1 : data[--position]; }
    int nextBlock(const char** out, int* length) override {
        // position never passes size, so the subtraction can't wrap. At the end n is 0, and the
        // returned 0 reports that no block is left.
        size_t n = size - position < block ? size - position : block;
        *out = reinterpret_cast<const char*>(data + position);
        *length = static_cast<int>(n);
        position += n;
        return static_cast<int>(n);
    }
    void rewind() override { position = 0; }

private:
    // Borrowed: the input must outlive the stream.
    const uint8_t* data;
    size_t size;
    size_t block;
    size_t position = 0;
};

class RecordingParser : public vel::RTFParser {
public:
    explicit RecordingParser(vel::InputStreamBuffer& input) : RTFParser(input, true, true) {}

    bool onText(const char* text, int length) override {
        // A run must hold 1 to kMaxTextRun bytes with a zero byte right after them, so it can also
        // be used as a C string.
        if (length <= 0 || length > kMaxTextRun || text[length] != '\0') std::abort();
        note('t', length);
        return true;
    }
    void onBold(bool on) override { note('b', on); }
    void onFont(int font) override { note('f', font); }
    void onFontSize(int size) override { note('s', size); }
    void onAlignment(int alignment) override {
        if (alignment < 0 || alignment > 3) std::abort();
        note('a', alignment);
    }
    bool onParagraphBreak() override { return note('p', 0); }

    // Reads these groups raw as the translator does, and checks the result.
    int handleInfo(const vel::RTFTokenKeyword& keyword) override {
        std::string text;
        int r = readGroupText(keyword, text, true);
        // Success (0) must come with some text and failure with none; either mismatch aborts.
        if ((r == 0) == text.empty()) std::abort();
        return r;
    }
    int handlePicture(const vel::RTFTokenKeyword& keyword) override {
        // A nonzero code from popGroup is passed on before any of the picture is read.
        if (int r = popGroup(true); r != 0) return r;
        std::string text;
        int r = readGroupRaw(keyword, text, true);
        if (r == 0) {
            char id[kPictureIdCapacity];
            // An id reported as found must not be empty.
            if (extractPictureId(text, id) && id[0] == '\0') {
                std::abort();
            }
        }
        return r;
    }
    int handleIgnorableDestination(const vel::RTFTokenKeyword& keyword) override {
        // Look at the next word like the translator, then skip the group.
        int ch = input.get();
        // A keyword read here stays consumed, so the base handler goes on after it; any other
        // character is given back first.
        if (ch == '\\') {
            vel::RTFTokenKeyword word;
            if (!readKeyword(word)) return 11;
            (void)word.toString();
        } else {
            input.unget(ch);
        }
        return RTFParser::handleIgnorableDestination(keyword);
    }

private:
    bool note(char kind, int value) {
        // The size is tested before appending, so memory stays bounded though the last event may
        // pass the limit: at 4095 characters, "t120" still goes in and makes 4099.
        if (log.size() < 4096) {
            log += kind;
            log += std::to_string(value);
        }
        return true;
    }
    std::string log;
};

template <typename Parser>
void runParser(const uint8_t* data, size_t size, size_t block) {
    BlockStream stream(data, size, block);
    vel::InputStreamBuffer buffer(stream);
    vel::StringOutputStream out;
    Parser parser(buffer, out);
    // A failed parse must leave a nonzero error code.
    if (!parser.parse() && parser.parseError() == 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Blocks are 1 to 64 bytes: a first byte of 130 gives 130 % 64 = 2, so 3.
    size_t block = 1 + data[0] % 64;
    const uint8_t* rtf = data + 1;
    size_t length = size - 1;
    {
        BlockStream stream(rtf, length, block);
        vel::InputStreamBuffer buffer(stream);
        RecordingParser parser(buffer);
        bool ok = parser.parse();
        if (!ok && parser.parseError() == 0) std::abort();
        // A parse that succeeds must have closed every group it opened.
        if (ok && parser.groupDepth() != 0) std::abort();
    }
    // Each extractor gets its own stream and buffer, so it reads the same bytes from the start
    // with the same block edges.
    runParser<vel::RTFTableTextExtractor>(rtf, length, block);
    runParser<vel::RTFFnCommentExtractor>(rtf, length, block);
    return 0;
}
