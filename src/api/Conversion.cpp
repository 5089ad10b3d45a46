#include "api/Conversion.h"

#include <algorithm>
#include <string>

#include "doc/DocHeaderRecord.h"
#include "doc/DocInputStream.h"
#include "doc/PalmDocCodec.h"
#include "doc2rtf/DocPDBToRtf.h"
#include "pdb/PalmFile.h"
#include "pdb/PalmPDB.h"
#include "rtf2doc/RTFToDocParser.h"
#include "rtfread/RTFResult.h"
#include "writer/VelBinWriter.h"

namespace vel {

// The writer's bound on document text is the database's own.
static_assert(VelBinWriter::kMaxDatabaseRecords == PalmPDB::kMaxRecords);
static_assert(VelBinWriter::kMaxTextRecordBytes == kMaxRecordSize);

namespace {

bool failedToRead(const ReadFailed& readFailed) { return readFailed && readFailed(); }

// What the RTF parser's code says of the input, for the failure message.
std::string parseFailure(int code) {
    switch (code) {
        case kRtfUnclosedGroup:
        case kRtfEndOfInput: return "the RTF could not be parsed: it ends before all its groups are closed";
        case kRtfBadHexDigit: return "the RTF could not be parsed: a \\' is not followed by two hex digits";
        default: return "the RTF could not be parsed";
    }
}

// The name field holds 32 bytes with the NUL that ends the name.
DocumentOptions withStorableTitle(DocumentOptions options) {
    const std::size_t nul = options.title.find('\0');
    if (nul != std::string::npos) options.title.resize(nul);
    constexpr std::size_t kMaxTitle = static_cast<std::size_t>(PalmFile::kNameSize) - 1;
    if (options.title.size() > kMaxTitle) options.title.resize(kMaxTitle);
    return options;
}

// Input bytes per worker started ahead of the compression at the end.
constexpr std::size_t kInputPerWorker = std::size_t{512} << 10;
constexpr std::size_t kInputForWorkersAhead = std::size_t{4} << 20;

}  // namespace

bool hasRtfSignature(std::string_view bytes) {
    bytes = bytes.substr(0, std::min(bytes.size(), kRtfSignatureBytes));
    bytes = bytes.substr(0, std::min(bytes.size(), bytes.find('\0')));
    return bytes.find("\\rtf") != std::string_view::npos;
}

RtfToDocConversion::RtfToDocConversion(const DocumentOptions& options, WorkerPool* pool)
    : options(withStorableTitle(options)),
      pool(pool),
      main(this->options.title.c_str()),
      mainStream(main),
      pictures(this->options.title.c_str()),
      picturesStream(pictures) {
    main.setPool(pool);
    // Records are compressed on the pool as the writer fills the next: the
    // side records too when the document keeps them, and the companion's,
    // which is compressed in every case.
    const bool keepsSideRecords =
        this->options.keepSideRecords || this->options.keepStyleSheet || this->options.keepPictures;
    if (this->options.compress) main.compressAsCut(keepsSideRecords);
    main.header()->setVersion(5);  // uncompressed, rich
    if (this->options.position) main.header()->setPosition(*this->options.position);
    pictures.setPool(pool);
    pictures.compressAsCut(true);
    pictures.header()->setVersion(5);
}

ErrorCode RtfToDocConversion::convert(InputStreamBuffer& rtf, const ReadFailed& readFailed,
                                      ConversionReport& report) {
    VelBinWriter writer(mainStream, picturesStream, options.keepStyleSheet, options.keepPictures);
    writer.reserveText(inputSize);
    // The side records are cut at the end, all at once: the workers that
    // compress them are started while the RTF is read, each by the one
    // before, as many as the input's size will keep busy.
    if (pool != nullptr && options.compress && inputSize >= kInputForWorkersAhead) {
        pool->startWorkers(static_cast<unsigned>(std::min<std::size_t>(inputSize / kInputPerWorker, WorkerPool::kMaxThreads)));
    }
    // With workers, the body's records are cut and compressed while the RTF is read.
    DocPDB ahead(options.title.c_str());
    ahead.setPool(pool);
    ahead.compressAsCut();
    DocOutputStream aheadStream(ahead);
    if (main.compressingAsCut()) {
        writer.writeParagraphsAhead(aheadStream, [&](bool use) {
            return use ? main.takeTextRecords(ahead) : (ahead.dropTextRecords(), false);
        });
    }
    RTFToDocParser parser(rtf, writer);
    parser.extractTablesOn(pool);
    // A read error is not the end of the input: half a file is no document.
    const bool parsed = parser.parse();
    // Text beyond what one document holds is refused as soon as it arrives,
    // even where the parser goes on without it.
    if (writer.tooLarge()) {
        return report.fail(ErrorCode::WriteFailed, ConversionFile::Input,
                           "too large for one document: at most 65,535 records, about 268 MB of text");
    }
    const bool readError = failedToRead(readFailed);
    if (!parsed || readError) {
        if (readError) return report.fail(ErrorCode::ParseFailed, ConversionFile::Input, "reading failed");
        // Without an error of its own the parser failed because the writer
        // could not write the document it was given; too many objects is a
        // fault of the input.
        if (parser.parseError() == kRtfOk && writer.objectsFit()) {
            return report.fail(ErrorCode::WriteFailed, ConversionFile::Output, "the document could not be written");
        }
        return report.fail(ErrorCode::ParseFailed, ConversionFile::Input, parseFailure(parser.parseError()));
    }
    if (int open = parser.groupsClosedAtEnd(); open > 0) {
        report.warn(ConversionFile::Input, "input closed early: " + std::to_string(open) +
                                               (open == 1 ? " group" : " groups") + " left open, closed at its end");
    }

    if (!options.keepSideRecords && !options.keepStyleSheet && !options.keepPictures && !main.removeSideRecords()) {
        return report.fail(ErrorCode::WriteFailed, ConversionFile::Output, "the document could not be written");
    }
    if (options.compress && !main.compress()) {
        return report.fail(ErrorCode::CompressionFailed, ConversionFile::Output, "compressing the document failed");
    }
    main.setType(kVelmoraType);
    main.setCreator(kVelmoraCreator);
    pictures.setType(kVelmoraType);
    pictures.setCreator(kVelmoraCreator);
    return ErrorCode::Ok;
}

ErrorCode RtfToDocConversion::compressCompanion(ConversionReport& report) {
    if (pictures.compress()) return ErrorCode::Ok;
    return report.fail(ErrorCode::CompressionFailed, ConversionFile::Companion, "compressing the companion failed");
}

DocToRtfConversion::DocToRtfConversion(WorkerPool* pool) : document(""), pictures("") {
    // The records are decoded on the pool before the text is read.
    document.setPool(pool);
    pictures.setPool(pool);
}

ErrorCode DocToRtfConversion::readDocument(InputStream& in, const ReadFailed& readFailed,
                                           ConversionReport& report) {
    if (document.read(in)) return ErrorCode::Ok;
    if (failedToRead(readFailed)) return report.fail(ErrorCode::NotADocument, ConversionFile::Input, "reading failed");
    return report.fail(ErrorCode::NotADocument, ConversionFile::Input,
                       "not a readable document database (a Velmora document or a plain PalmDOC file)");
}

bool DocToRtfConversion::readCompanion(InputStream& in) {
    usable = pictures.read(in) && pictures.decompress();
    return usable;
}

bool DocToRtfConversion::writeRtf(OutputStream& out) {
    DocInputStream picturesStream(pictures);
    const bool converted =
        toRtfStream(document, out, usable ? &picturesStream : nullptr, 0, 1252, &placeholderCount);
    return converted && out.flush() != -1;
}

std::string DocToRtfConversion::placeholderText() const {
    if (placeholderCount == 0) return "none was read";
    return std::to_string(placeholderCount) +
           (placeholderCount == 1 ? " picture is a placeholder" : " pictures are placeholders");
}

void DocToRtfConversion::warnOfPlaceholders(ConversionReport& report) const {
    if (!usable && placeholderCount != 0) {
        report.warn(ConversionFile::Companion, "companion missing or unreadable; " + placeholderText());
    }
}

// The rewrite happens only when it loses nothing: a database from which
// reading dropped records (foreign categories, invalid bookmarks, side
// records that are not ours) is refused, and an already compressed one is
// left alone.
ErrorCode compressDatabase(InputStream& in, const ReadFailed& readFailed, WorkerPool* pool, OutputStream& image,
                           bool& compressed, ConversionReport& report) {
    compressed = false;
    DocPDB pdb("");
    pdb.setPool(pool);
    const bool readOk = pdb.read(in);
    if (!readOk || failedToRead(readFailed)) {
        return report.fail(ErrorCode::NotADocument, ConversionFile::Input, "not a readable document database");
    }
    if (pdb.isCompressed()) {
        compressed = true;
        return ErrorCode::Ok;
    }
    const char* lossy = "holds records that a rewrite would lose; not compressed";
    if (pdb.droppedRecords() != 0) return report.fail(ErrorCode::NotADocument, ConversionFile::Input, lossy);

    const unsigned records = pdb.recordCount();
    const char* compressFailed = "compressing the document failed";
    if (!pdb.decompress()) return report.fail(ErrorCode::CompressionFailed, ConversionFile::Input, compressFailed);
    if (pdb.recordCount() != records) return report.fail(ErrorCode::NotADocument, ConversionFile::Input, lossy);
    // Fails as well for a text record above 4096 bytes, which could never be
    // decompressed again.
    if (!pdb.compress()) return report.fail(ErrorCode::CompressionFailed, ConversionFile::Input, compressFailed);
    if (!pdb.write(image)) {
        return report.fail(ErrorCode::WriteFailed, ConversionFile::Input, "the document could not be written");
    }
    return ErrorCode::Ok;
}

}  // namespace vel
