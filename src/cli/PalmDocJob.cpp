#include "cli/PalmDocJob.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "api/Conversion.h"
#include "cli/CommandLine.h"
#include "cli/DocConverter.h"
#include "doc/DocPDB.h"
#include "doc2rtf/DocTextRenderer.h"
#include "pdb/PalmPDB.h"
#include "streams/AtomicFileOutputStream.h"
#include "streams/FileInputStream.h"
#include "streams/InputStreamBuffer.h"

namespace vel {

namespace {

// The name a bookmark record stores: a name byte 0xFF makes the record
// invalid to readers, so it is stored as '?'.
std::string storedName(std::string name) {
    for (char& c : name) {
        if (static_cast<unsigned char>(c) == 0xFF) c = '?';
    }
    return name;
}

// One job's files and report.
class PalmDocJob {
public:
    explicit PalmDocJob(const RtfToDocOptions& options)
        : options(options),
          inputPath(options.input != nullptr ? options.input : ""),
          outputPath(options.output != nullptr ? options.output : ""),
          report(options.report != nullptr ? *options.report : ownReport) {}

    ExitCode run();

private:
    bool inputIsStandard() const { return isStandardStream(inputPath.c_str()); }
    bool outputIsStandard() const { return isStandardStream(outputPath.c_str()); }
    ExitCode open();
    // The Velmora document of the RTF, made in memory and left uncompressed.
    ExitCode translate(RtfToDocConversion& conversion);
    // The PalmDOC database of the text and its bookmarks.
    ExitCode build(const DocTextRenderer& rendered, DocPDB& palmDoc);
    ExitCode writeFailed() {
        return report.fail(ExitCode::WriteFailed, outputPath, "writing failed: " + systemReason(output.error()));
    }

    const RtfToDocOptions& options;
    std::string inputPath;
    std::string outputPath;
    JobReport ownReport;
    JobReport& report;
    FileInputStream input;
    AtomicFileOutputStream output;
};

ExitCode PalmDocJob::open() {
    if (!inputIsStandard() && !isRtfFile(inputPath.c_str())) {
        std::FILE* file = std::fopen(inputPath.c_str(), "rb");
        if (file == nullptr) {
            return report.fail(ExitCode::NotRtf, inputPath, "cannot be read: " + systemReason(errno));
        }
        std::fclose(file);
        return report.fail(ExitCode::NotRtf, inputPath, kNotRtf);
    }
    // Standard input and output have no name to compare.
    if (!inputIsStandard() && !outputIsStandard() && isSameFile(inputPath, outputPath)) {
        return report.fail(ExitCode::SamePath, outputPath, "is the input itself");
    }
    const bool opened = inputIsStandard() ? input.openStandardInput() : input.open(inputPath.c_str());
    if (!opened) return report.fail(ExitCode::CannotOpen, inputPath, "cannot be read: " + systemReason(errno));
    return openOutput(output, outputPath, options.outputDerived ? LinkPolicy::Refuse : LinkPolicy::Follow, report);
}

ExitCode PalmDocJob::translate(RtfToDocConversion& conversion) {
    // Standard input cannot be read twice: its first bytes are read through
    // the parser's own buffer, checked and given back.
    InputStreamBuffer buffer(input);
    if (inputIsStandard()) {
        std::string first;
        for (int b; first.size() < kRtfTestBytes && (b = buffer.get()) != -1;) first.push_back(static_cast<char>(b));
        if (input.hadError()) return report.fail(ExitCode::ParseFailed, inputPath, "reading standard input failed");
        if (!startsAsRtf(first)) return report.fail(ExitCode::NotRtf, inputPath, kNotRtf);
        buffer.giveBack(first);
    }
    // The pictures go to a companion that is never written: the text only
    // names them.
    ConversionReport said;
    return reportConversion(conversion.convert(buffer, [this] { return input.hadError(); }, said), said, inputPath,
                            outputPath, outputPath, report);
}

ExitCode PalmDocJob::build(const DocTextRenderer& rendered, DocPDB& palmDoc) {
    const std::string& text = rendered.text();
    std::size_t visible = 0;
    for (const TextBookmark& mark : rendered.bookmarks()) visible += mark.hidden || mark.name[0] == '_' ? 0 : 1;
    // Notes and tables make the text longer than the document's: it may
    // need more records than a database holds.
    const std::size_t textRecords = text.empty() ? 1 : (text.size() + kMaxRecordSize - 1) / kMaxRecordSize;
    if (1 + textRecords + visible > PalmPDB::kMaxRecords) {
        return report.fail(ExitCode::WriteFailed, outputPath,
                           "too large for one PalmDOC: at most 65,535 records of text and bookmarks");
    }
    palmDoc.setPool(options.pool);
    palmDoc.header()->setVersion(1);  // uncompressed
    palmDoc.header()->setSizesWritten(false);  // a plain PalmDOC header has no size table
    DocOutputStream stream(palmDoc);
    // Each bookmark takes the offset where the text stands when it is added.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    std::size_t done = 0;
    for (const TextBookmark& mark : rendered.bookmarks()) {
        if (mark.hidden) continue;
        const std::size_t at = std::clamp<std::size_t>(mark.position, done, text.size());
        if (!palmDoc.putBytes(bytes + done, at - done)) return writeFailed();
        done = at;
        // A name starting with '_' is left out here as well.
        palmDoc.addBookmark(storedName(mark.name).c_str());
    }
    if (!palmDoc.putBytes(bytes + done, text.size() - done)) return writeFailed();
    if (options.compress && !palmDoc.compress()) {
        return report.fail(ExitCode::CompressionFailed, outputPath, "compressing the document failed");
    }
    return ExitCode::Ok;
}

// Nothing is replaced before everything is written: the database goes to a
// temporary file that is committed when complete.
ExitCode PalmDocJob::run() {
    if (ExitCode opened = open(); opened != ExitCode::Ok) return opened;
    DocumentOptions made;
    made.title = options.title != nullptr ? options.title : "";
    made.compress = false;
    RtfToDocConversion conversion(made, nullptr);
    if (const int size = inputIsStandard() ? -1 : input.fileSize(); size > 0) {
        conversion.setInputSize(static_cast<std::size_t>(size));
    }
    if (ExitCode translated = translate(conversion); translated != ExitCode::Ok) return translated;
    DocTextRenderer rendered(true);
    if (!rendered.render(conversion.document())) {
        return report.fail(ExitCode::WriteFailed, outputPath, "the text of the document could not be made");
    }
    DocPDB palmDoc(options.title);
    if (ExitCode built = build(rendered, palmDoc); built != ExitCode::Ok) return built;
    if (!palmDoc.write(output) || output.flush() != 0 || output.hadError() || !output.commit()) return writeFailed();
    return ExitCode::Ok;
}

}  // namespace

ExitCode convertRtfToPalmDoc(const RtfToDocOptions& options) {
    PalmDocJob job(options);
    return job.run();
}

}  // namespace vel
