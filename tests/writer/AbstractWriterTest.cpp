/*
 * Checks the base writer through a subclass that overrides nothing: document and format calls
 * succeed without output, while the basic byte calls go on to the stream. RecordingStream takes
 * the bytes and can be told to refuse them after a given total, which provokes the failures. The
 * last test covers TraceWriter, which turns calls into lines of text and can be told which of them
 * fail.
 */
#include "writer/AbstractWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "writer/RecordingStream.h"
#include "writer/TraceWriter.h"

namespace vel {
namespace {

class DefaultWriter : public AbstractWriter {
public:
    explicit DefaultWriter(OutputStream& out) : AbstractWriter(out, 0, 1252) {}
};

TEST(AbstractWriter, DefaultsAcceptEverythingAndWriteNothing) {
    RecordingStream out;
    DefaultWriter w(out);
    // writeParagraphFormat and writePageSetup get this array without a length, so it has to cover
    // whatever they may read.
    const unsigned char bytes[12] = {};
    // The lambdas hold w by reference, so all calls run on one writer in list order, from
    // beginDocument to endDocument. A call added to the base class needs a row here to be covered.
    const std::vector<std::function<bool()>> calls = {
        [&] { return w.beginDocument(); },
        [&] { return w.writeDocumentHeader(1, 2, 3, 4); },
        [&] { return w.setDefaultLanguage(1033); },
        [&] { return w.setPaperWidth(1); },
        [&] { return w.setPaperHeight(1); },
        [&] { return w.setLeftMargin(1); },
        [&] { return w.setRightMargin(1); },
        [&] { return w.setTopMargin(1); },
        [&] { return w.setBottomMargin(1); },
        [&] { return w.setGutter(1); },
        [&] { return w.setPageNumberStart(1); },
        [&] { return w.setFacingPages(true); },
        [&] { return w.setMirrorMargins(true); },
        [&] { return w.setLandscape(true); },
        [&] { return w.setWidowControl(true); },
        [&] { return w.setViewKind(1); },
        [&] { return w.beginFontTable(); },
        [&] { return w.addFont("f", 0, 0, 0, 0); },
        [&] { return w.endFontTable(); },
        [&] { return w.writeFontTableBlock(bytes, 1); },
        [&] { return w.setStyleSheet("s"); },
        [&] { return w.setDocumentInfo("i"); },
        [&] { return w.beginColorTable(); },
        [&] { return w.addColor(1, 2, 3); },
        [&] { return w.endColorTable(); },
        [&] { return w.writeColorTableBlock(bytes, 1); },
        [&] { return w.resetCharFormat(); },
        [&] { return w.setBold(true); },
        [&] { return w.setItalic(true); },
        [&] { return w.setUnderline(true); },
        [&] { return w.setStrikeout(true); },
        [&] { return w.setSuperscript(true); },
        [&] { return w.setSubscript(true); },
        [&] { return w.setTextColor(1); },
        [&] { return w.setHighlightColor(1); },
        [&] { return w.setFontAndSize(1, 24); },
        [&] { return w.setFontSize(24); },
        [&] { return w.setFont(1); },
        [&] { return w.endParagraph(); },
        [&] { return w.writeLineEnd(true); },
        [&] { return w.resetParagraphFormat(); },
        [&] { return w.setStyle(1); },
        [&] { return w.setAlignment(1); },
        [&] { return w.setSpaceBefore(1); },
        [&] { return w.setSpaceAfter(1); },
        [&] { return w.setLeftIndent(1); },
        [&] { return w.setRightIndent(1); },
        [&] { return w.setFirstLineIndent(1); },
        [&] { return w.setPageBreakBefore(true); },
        [&] { return w.setKeepTogether(true); },
        [&] { return w.setKeepWithNext(true); },
        [&] { return w.setLineSpacing(240); },
        [&] { return w.setLineSpacingMultiple(true); },
        [&] { return w.setOutlineLevel(1); },
        [&] { return w.pageBreak(); },
        [&] { return w.insertBookmark("b"); },
        [&] { return w.insertTable("t", "t"); },
        [&] { return w.writeFootnote("f", true); },
        [&] { return w.insertFootnote("f", "f", true); },
        [&] { return w.writeAnnotation("a", "a"); },
        [&] { return w.insertAnnotation("a", "a", "a"); },
        [&] { return w.writeAnnotationMark(); },
        [&] { return w.insertPicture("p", bytes, 1); },
        [&] { return w.writeSideBlock(1, 0, bytes, 1); },
        [&] { return w.writeCharFormat(bytes, 1); },
        [&] { return w.writeRunText("x", 1); },
        [&] { return w.writeParagraphFormat(bytes); },
        [&] { return w.writePageSetup(bytes); },
        [&] { return w.endDocument(); },
    };
    // EXPECT lets the loop go on after a failure, and the index tells which row answered false.
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_TRUE(calls[i]()) << "call " << i;
    // The look-ups answer 0 whatever index is asked for.
    EXPECT_EQ(w.colorIndex(3), 0);
    EXPECT_EQ(w.highlightIndex(3), 0);
    EXPECT_EQ(w.fontIndex(3), 0);
    // size counts accepted bytes of all categories, so output outside category 0 would show up
    // too.
    EXPECT_EQ(out.size(), 0u);
}

TEST(AbstractWriter, BasicOutputGoesToTheStream) {
    RecordingStream out;
    DefaultWriter w(out);
    // The high byte goes first: 0x12, then 0x34.
    EXPECT_TRUE(w.writeWord(0x1234));
    EXPECT_TRUE(w.writeByte(0x1FF));
    EXPECT_TRUE(w.writeString("ab"));
    EXPECT_TRUE(w.writeBytes("cd", 2));
    // Writing nothing is a success, although the count of bytes written is 0.
    EXPECT_TRUE(w.writeBytes("", 0));
    EXPECT_TRUE(w.flush());
    EXPECT_TRUE(w.close());
    // The stream starts in category 0, so this also shows that the basic calls don't switch away
    // from it.
    EXPECT_EQ(out.bytesOf(0), (std::vector<uint8_t>{0x12, 0x34, 0xFF, 'a', 'b', 'c', 'd'}));
}

TEST(AbstractWriter, FailedPutsAnswerFalse) {
    RecordingStream out;
    DefaultWriter w(out);
    out.failAfter = 0;
    EXPECT_FALSE(w.writeWord(0x1234));
    EXPECT_EQ(out.size(), 0u) << "the low byte is not tried after the high byte failed";
    // failAfter is compared with the total written since the stream was made, not since it was
    // set. The word's high byte uses up the 1, so its low byte and the writeByte after it both
    // fail.
    out.failAfter = 1;
    EXPECT_FALSE(w.writeWord(0x1234));
    EXPECT_FALSE(w.writeByte(1));
    // A stream that accepts part of the bytes answers a count, not -1: still a failure.
    out.failAfter = 2;
    EXPECT_FALSE(w.writeBytes("abc", 3));
    // Two bytes are in already, so 'a' is the third and last accepted. 'b' at index 1 is refused
    // and the stream answers 0, which must not pass for success.
    out.failAfter = 3;
    EXPECT_FALSE(w.writeString("abc"));
}

TEST(TraceWriter, RecordsOneLinePerCall) {
    TraceWriter t;
    const unsigned char format[4] = {0x05, 0x18, 0x23, 0x01};
    // A name in this set makes the call answer false, but its line is still recorded.
    t.failing.insert("endParagraph");
    t.setBold(true);
    // The quote and the control byte are written as \x22 and \x01, so a quote in the text can't be
    // taken for the end of the argument.
    t.writeString("a\"\x01");
    // A null pointer shows as a bare null, distinct from the quoted text "null".
    t.insertFootnote("{x}", nullptr, false);
    t.writeCharFormat(format, 5);
    EXPECT_FALSE(t.endParagraph());
    // The trace answers the index it was asked for, where the base class answers 0.
    EXPECT_EQ(t.fontIndex(7), 7);
    EXPECT_EQ(t.calls, (std::vector<std::string>{
                           "setBold(1)", "writeString(\"a\\x22\\x01\")",
                           "insertFootnote(\"{x}\", null, 0)", "writeCharFormat(05 18 23 01, 5)",
                           "endParagraph()", "fontIndex(7)"}));
}

}  // namespace
}  // namespace vel
