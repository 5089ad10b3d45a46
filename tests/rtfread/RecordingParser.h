/*
 * Turns a parse into one comparable string. RecordingParser overrides the parser's event methods,
 * and each appends an entry to log through the private add overloads; the public answer fields
 * choose what some of them return to the parser. BlockInputStream supplies the bytes from memory,
 * and record joins the pieces: stream, buffer, parser, an optional configure step, then parse. The
 * result copies the log out, so it outlives the parser.
 */
#pragma once

// An RTF parser that writes one line per event, for comparing event traces.
#include <algorithm>
#include <string>
#include <utility>

#include "rtfread/RTFParser.h"
#include "streams/InputStreamBuffer.h"
#include "streams/InputStream.h"

namespace vel::test {

class RecordingParser : public RTFParser {
public:
    explicit RecordingParser(InputStreamBuffer& input, bool translateSpecial = true,
                             bool skipBin = true)
        : RTFParser(input, translateSpecial, skipBin) {}

    // Entries stand in call order, each closed by '|': bold on followed by font size 24 gives
    // "bold(on)|fs(24)|".
    std::string log;

    // Text runs are shown with bytes outside printable ASCII as <xx>.
    bool onText(const char* text, int length) override {
        std::string shown;
        for (int i = 0; i < length; ++i) {
            // Where char is signed, a byte such as 0xE9 would be negative; c >> 4 would then index
            // before the start of hex. As unsigned it gives 14 and 9, shown as <e9>.
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c < 0x20 || c > 0x7E) {
                static const char hex[] = "0123456789abcdef";
                shown += '<';
                shown += hex[c >> 4];
                shown += hex[c & 15];
                shown += '>';
            } else {
                shown += static_cast<char>(c);
            }
        }
        // The run is logged before the answer is returned, so a refused run still shows up in the
        // trace.
        add("text(" + shown + ")");
        return textAnswer;
    }
    // Set to false in configure to have onText refuse the text it was given.
    bool textAnswer = true;

    // The type of v picks the add overload: an int is logged as a number, a bool as on or off.
    // Changing a parameter type here changes the trace text.
    bool onDefaultLanguage(int v) override { return add("lang", v); }
    bool onViewKind(int v) override { return add("viewkind", v); }
    bool onPaperWidth(int v) override { return add("paperw", v); }
    bool onPaperHeight(int v) override { return add("paperh", v); }
    bool onMarginLeft(int v) override { return add("margl", v); }
    bool onMarginRight(int v) override { return add("margr", v); }
    bool onMarginTop(int v) override { return add("margt", v); }
    bool onMarginBottom(int v) override { return add("margb", v); }
    bool onGutter(int v) override { return add("gutter", v); }
    bool onPageNumberStart(int v) override { return add("pgnstart", v); }
    bool onFacingPages(bool v) override { return add("facing", v); }
    bool onMirrorMargins(bool v) override { return add("mirror", v); }
    bool onLandscape(bool v) override { return add("landscape", v); }
    bool onWidowControl(bool v) override { return add("widow", v); }
    void onBold(bool v) override { add("bold", v); }
    void onUnderline(bool v) override { add("ul", v); }
    void onItalic(bool v) override { add("italic", v); }
    void onStrikeout(bool v) override { add("strike", v); }
    void onSuperscript(bool v) override { add("super", v); }
    void onSubscript(bool v) override { add("sub", v); }
    void onTextColor(int v) override { add("color", v); }
    void onHighlight(int v) override { add("highlight", v); }
    void onFontSize(int v) override { add("fs", v); }
    void onFont(int v) override { add("font", v); }
    bool onParagraphBreak() override { add("break"); return paragraphAnswer; }
    bool onParagraphEnd() override { add("pend"); return paragraphAnswer; }
    // Shared by onParagraphBreak and onParagraphEnd, so a test cannot refuse one and accept the
    // other.
    bool paragraphAnswer = true;
    void onStyle(int v) override { add("style", v); }
    void onAlignment(int v) override { add("align", v); }
    void onLeftIndent(int v) override { add("li", v); }
    void onRightIndent(int v) override { add("ri", v); }
    void onFirstLineIndent(int v) override { add("fi", v); }
    void onPageBreakBefore(bool v) override { add("pagebb", v); }
    void onKeepTogether(bool v) override { add("keep", v); }
    void onKeepWithNext(bool v) override { add("keepn", v); }
    void onLineSpacing(int v) override { add("sl", v); }
    void onLineSpacingMultiple(int v) override { add("slmult", v); }
    void onSpaceBefore(int v) override { add("sb", v); }
    void onSpaceAfter(int v) override { add("sa", v); }
    void onOutlineLevel(int v) override { add("outline", v); }
    bool onPageBreak() override { return add("page"); }
    void onDefaultFont(int v) override { add("deff", v); }
    void onCharset(int v) override {
        add("charset", v);
        // The override replaces the base handler, so the base is called explicitly to keep its own
        // treatment of the charset; the other overrides only log.
        RTFParser::onCharset(v);
    }
    int handleUnknownKeyword(const RTFTokenKeyword& k) override {
        // Off by default, so traces do not fill up with keywords that a test does not care about.
        // The answer is 0 either way.
        if (logUnknown) add(std::string("unknown(") + k.name() + ")");
        return 0;
    }
    bool logUnknown = false;
    int handleTableRowStart(const RTFTokenKeyword&) override {
        add("trowd");
        return tableAnswer;
    }
    // Returned by handleTableRowStart only; row and cell ends answer 0 whatever is set here.
    int tableAnswer = 0;
    // The comma drops the true from add, which would otherwise turn into the int 1, and answers 0.
    int handleTableRowEnd(const RTFTokenKeyword&) override { return add("row"), 0; }
    int handleTableCellEnd(const RTFTokenKeyword&) override { return add("cell"), 0; }

private:
    // Returns true so that a bool handler can log and accept in one expression.
    bool add(const std::string& line) {
        log += line;
        log += '|';
        return true;
    }
    bool add(const char* name, int v) { return add(std::string(name) + "(" + std::to_string(v) + ")"); }
    bool add(const char* name, bool v) { return add(std::string(name) + (v ? "(on)" : "(off)")); }
};

// Hands out a string in blocks of blockSize bytes (NUL bytes included).
class BlockInputStream : public InputStream {
public:
    explicit BlockInputStream(std::string bytes, size_t blockSize = 1 << 16)
        : bytes(std::move(bytes)), blockSize(blockSize) {}
    int get() override {
        // The cast keeps byte 0xFF at 255; as a signed char it would equal the -1 that marks the
        // end.
        return position < bytes.size() ? static_cast<unsigned char>(bytes[position++]) : -1;
    }
    // Ignores its argument and steps back over the stored byte, so it can only give back what was
    // read. At the start it answers -1.
    int unget(int) override {
        if (position == 0) return -1;
        return static_cast<unsigned char>(bytes[--position]);
    }
    // Shares position with get, so the two can be mixed. Ten bytes in blocks of 4 come as 4, 4, 2
    // and then 0 at the end. The pointer leads into bytes, which no method changes, so it stays
    // valid while the stream lives.
    int nextBlock(const char** data, int* length) override {
        size_t n = std::min(blockSize, bytes.size() - position);
        *data = bytes.data() + position;
        *length = static_cast<int>(n);
        position += n;
        return static_cast<int>(n);
    }
    void rewind() override { position = 0; }

private:
    std::string bytes;
    size_t blockSize;
    size_t position = 0;
};

// Runs a RecordingParser over text; the answer of parse goes into ok.
struct Recorded {
    bool ok;
    int error;
    std::string log;
};

// configure gets the parser before parsing starts, which is the moment to set the answer fields or
// logUnknown.
template <typename Configure>
Recorded record(const std::string& rtf, Configure configure) {
    // The buffer is built on the stream and the parser on the buffer, so they are declared in this
    // order and destroyed in reverse.
    BlockInputStream in(rtf);
    InputStreamBuffer buffer(in);
    RecordingParser parser(buffer);
    configure(parser);
    // Must run before the result is put together, since parseError and log are filled by it.
    bool ok = parser.parse();
    return {ok, parser.parseError(), parser.log};
}

inline Recorded record(const std::string& rtf) {
    return record(rtf, [](RecordingParser&) {});
}

}  // namespace vel::test
