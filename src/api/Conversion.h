#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "api/ConversionReport.h"
#include "doc/DocOutputStream.h"
#include "doc/DocPDB.h"
#include "doc/WorkerPool.h"
#include "streams/InputStream.h"
#include "streams/InputStreamBuffer.h"
#include "streams/OutputStream.h"
#include "velmora/velmora.h"

// The conversions themselves, over streams: the in-memory calls feed them
// memory, the file jobs files (read as they go, never whole). The jobs keep
// what belongs to files: opening, same-file checks, atomic replacement and
// the names in their messages.
namespace vel {

// Answers whether the source beneath a conversion's input failed to read,
// as opposed to ending; an empty function: it cannot fail.
using ReadFailed = std::function<bool()>;

// How many first bytes the RTF test looks at.
inline constexpr std::size_t kRtfSignatureBytes = 9;
// True when the first kRtfSignatureBytes bytes of bytes hold "\rtf" (a NUL
// among them ends the search); more bytes are ignored.
bool hasRtfSignature(std::string_view bytes);
// Why input without that signature is refused.
inline constexpr const char* kNotRtf = "not an RTF file (its first bytes hold no \\rtf)";

// RTF into a document database and its companion. The streams live as long
// as the conversion: the databases are written after convert.
class RtfToDocConversion {
public:
    // options.threads is not read: pool (borrowed, may be null: one thread)
    // does the compressing.
    RtfToDocConversion(const DocumentOptions& options, WorkerPool* pool);
    RtfToDocConversion(const RtfToDocConversion&) = delete;
    RtfToDocConversion& operator=(const RtfToDocConversion&) = delete;

    // Parses rtf, which starts as RTF, into the document and the companion,
    // then leaves out the side records and compresses the document as the
    // options say. Ok, or the failure in report.
    [[nodiscard]] ErrorCode convert(InputStreamBuffer& rtf, const ReadFailed& readFailed,
                                    ConversionReport& report);
    // The size of the RTF when it is known before convert: its text takes
    // at most about as much, and its buffer is taken at that size at once.
    void setInputSize(std::size_t bytes) { inputSize = bytes; }
    DocPDB& document() { return main; }
    DocPDB& companion() { return pictures; }
    // The companion holds something: it is to be written.
    bool hasCompanion() { return pictures.sideDataSize() != 0; }
    // Before the companion is written.
    [[nodiscard]] ErrorCode compressCompanion(ConversionReport& report);

private:
    DocumentOptions options;
    WorkerPool* pool;  // borrowed; may be null
    std::size_t inputSize = 0;  // 0: not known
    DocPDB main;
    DocOutputStream mainStream;
    DocPDB pictures;
    DocOutputStream picturesStream;
};

// A document database into RTF, with the pictures of its companion.
class DocToRtfConversion {
public:
    // pool is borrowed and may be null: one thread.
    explicit DocToRtfConversion(WorkerPool* pool);
    DocToRtfConversion(const DocToRtfConversion&) = delete;
    DocToRtfConversion& operator=(const DocToRtfConversion&) = delete;

    // Ok, or NotADocument with the reason in report.
    [[nodiscard]] ErrorCode readDocument(InputStream& in, const ReadFailed& readFailed, ConversionReport& report);
    // Reads and decompresses the companion; false leaves the pictures out
    // (placeholders take their place), which is no failure.
    bool readCompanion(InputStream& in);
    // Writes the RTF to out and flushes it; false when the text cannot be
    // converted or a write failed (the caller knows which from its stream):
    // the RTF must not be used then.
    [[nodiscard]] bool writeRtf(OutputStream& out);

    bool companionUsable() const { return usable; }
    // Pictures written as the placeholder picture.
    unsigned placeholders() const { return placeholderCount; }
    // What became of the pictures, for a warning: "none was read", "1
    // picture is a placeholder", "2 pictures are placeholders".
    std::string placeholderText() const;
    // After writeRtf: the warning that pictures are placeholders for want of
    // a usable companion, when they are.
    void warnOfPlaceholders(ConversionReport& report) const;

    static constexpr const char* kCannotConvert =
        "its text cannot be converted: the document is damaged or cut short";

private:
    DocPDB document;
    DocPDB pictures;
    bool usable = false;
    unsigned placeholderCount = 0;
};

// Reads a document database from in and writes it compressed to image, as
// the in-place compression rewrites a file. Ok with nothing written when the
// document already is compressed (compressed then says so); refused with
// NotADocument when the rewrite would lose records. pool is borrowed and may
// be null.
[[nodiscard]] ErrorCode compressDatabase(InputStream& in, const ReadFailed& readFailed, WorkerPool* pool,
                                         OutputStream& image, bool& compressed, ConversionReport& report);

}  // namespace vel
