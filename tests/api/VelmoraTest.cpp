// The in-memory calls answer what velconv answers for the same bytes: the
// same files, the same exit status, the same messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "DocBytes.h"
#include "TempDir.h"
#include "velmora/velmora.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// What one run of velconv gave.
struct VelconvRun {
    // Stays -1 for a run that did not exit by itself, for instance one ended by a signal, and so
    // differs from any exit status.
    int status = -1;
    std::vector<std::string> warnings;  // the text of each "warning:" line, in order
    std::string message;                // the text of the failure line; empty: none
};

// Runs velconv with arguments (each quoted here) in dir; its messages are
// "velconv: FILE: text", the text of a warning starting "warning: ".
VelconvRun velconv(const TempDir& dir, const std::vector<std::string>& arguments) {
    std::string command = VELCONV_PATH;
    // The single quotes keep an argument with a space, such as "Corpus title", in one piece for
    // the shell. An argument must therefore hold no single quote itself.
    for (const std::string& a : arguments) command += " '" + a + "'";
    // The redirection empties the file first, so several runs may share one folder and each reads
    // back its own messages.
    const std::string err = dir.file("stderr.txt");
    command += " > /dev/null 2> '" + err + "'";
    const int raw = std::system(command.c_str());
    VelconvRun run;
    // std::system answers a wait status, not an exit status; WEXITSTATUS means something only when
    // WIFEXITED holds.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const std::string text = readFile(err);
    // Takes the text line by line. A last line without a newline counts too: end becomes the size,
    // and the next start lies past it, which ends the loop.
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        const std::string program = "velconv: ";
        EXPECT_EQ(line.rfind(program, 0), 0u) << line;
        // File names here hold no ": ".
        std::size_t colon = line.find(": ", program.size());
        // The search starts after the program's name, so it finds the ": " behind the file name.
        // In "velconv: a.rtf: warning: x" that is at 14; erasing 16 characters leaves "warning:
        // x", and the 9 of "warning: " go next. A line without a file part is passed over.
        if (colon == std::string::npos) continue;
        line.erase(0, colon + 2);
        if (line.rfind("warning: ", 0) == 0) run.warnings.push_back(line.substr(9));
        else run.message = line;
    }
    return run;
}

// Compares what the results of the three calls have in common; the caller compares the bytes. The
// cast works because the values of ErrorCode are the program's exit statuses, with 0 for success.
void expectSameAnswer(const Result& result, const VelconvRun& run) {
    EXPECT_EQ(static_cast<int>(result.error), run.status);
    EXPECT_EQ(result.ok(), run.status == 0);
    EXPECT_EQ(result.message, run.message);
    EXPECT_EQ(result.warnings, run.warnings);
}

// A database's bytes without its creation and modification dates (bytes 36
// to 43), which are the time of the run.
std::string withoutDates(std::string database) {
    // Shorter strings come back unchanged, so the empty bytes of a failed call can be passed
    // through as well.
    if (database.size() >= 44) std::fill(database.begin() + 36, database.begin() + 44, '\0');
    return database;
}

// Lists the given folders without going into their subfolders, so a subfolder such as "odd" has to
// be named itself; "" is the corpus folder. The extension must match in case. Sorting gives a
// fixed order, which directory iteration does not promise.
std::vector<fs::path> corpusFiles(const std::vector<const char*>& folders, const char* extension) {
    std::vector<fs::path> files;
    for (const char* folder : folders) {
        for (const auto& entry : fs::directory_iterator(fs::path(VEL_CORPUS_DIR) / folder)) {
            if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every corpus RTF to a document, compressed or not; the documents back to
// RTF with their companions; the uncompressed ones compressed.
class CorpusAgainstVelconv : public testing::TestWithParam<bool> {};

// Takes each source through three steps, RTF to document, document to RTF, and compression,
// running the call and the program on the same bytes each time. The later steps start from the
// file the program wrote, so a difference in the first step does not spread into them.
TEST_P(CorpusAgainstVelconv, EveryCallAnswersTheProgramsBytesAndMessages) {
    const bool compress = GetParam();
    const std::vector<fs::path> files = corpusFiles({"", "odd"}, ".rtf");
    // Without this an empty or misplaced corpus folder would pass, as the loop below would have
    // nothing to check.
    ASSERT_GT(files.size(), 50u);
    int converted = 0, withCompanion = 0;
    for (const fs::path& source : files) {
        SCOPED_TRACE(source.filename().string());
        // A new folder for each source: an out.dat left by an earlier one would otherwise be taken
        // for this document's companion.
        TempDir dir;
        const std::string pdb = dir.file("out.pdb"), dat = dir.file("out.dat"), rtf = dir.file("back.rtf");
        std::vector<std::string> arguments;
        if (!compress) arguments.push_back("-n");
        arguments.insert(arguments.end(), {source.string(), pdb, "Corpus title"});
        const VelconvRun made = velconv(dir, arguments);

        DocumentOptions options;
        options.title = "Corpus title";
        options.compress = compress;
        const DocumentResult document = rtfToDocument(readFile(source.string()), options);
        expectSameAnswer(document, made);
        // A failed call must hand out no partial bytes. The remaining steps are skipped because
        // they need the document this one should have made.
        if (!document.ok()) {
            EXPECT_TRUE(document.document.empty() && document.companion.empty());
            continue;
        }
        ++converted;
        EXPECT_EQ(withoutDates(document.document), withoutDates(readFile(pdb)));
        // Call and program must agree on whether there is a companion at all, before its bytes are
        // compared.
        EXPECT_EQ(document.companion.empty(), !fs::exists(dat));
        if (!document.companion.empty()) {
            ++withCompanion;
            EXPECT_EQ(withoutDates(document.companion), withoutDates(readFile(dat)));
        }

        // Back to RTF from velconv's own files, the companion beside the document.
        const std::string written = readFile(pdb), writtenCompanion = fs::exists(dat) ? readFile(dat) : "";
        const RtfResult back = documentToRtf(written, writtenCompanion);
        // The program is told just the document's name and finds out.dat by itself, while the call
        // is handed the companion's bytes.
        expectSameAnswer(back, velconv(dir, {"-d", pdb, rtf}));
        EXPECT_EQ(back.rtf, readFile(rtf));

        const CompressResult packed = compressDocument(written);
        // The -c mode rewrites out.pdb in place. That is why the old bytes were read into
        // "written" beforehand, why this step comes last, and why the result is read from the same
        // path. The dates are compared here too.
        expectSameAnswer(packed, velconv(dir, {"-c", pdb}));
        EXPECT_EQ(packed.document, readFile(pdb));
        if (compress) {
            EXPECT_EQ(packed.document, written);  // already compressed: unchanged
        }
    }
    // These floors catch a corpus that is found but mostly fails to convert, or one whose
    // documents hardly ever need a companion.
    EXPECT_GT(converted, 50);
    EXPECT_GT(withCompanion, 3);
}

// Bool() runs the whole corpus twice, once for each value of the parameter. The names returned
// here become part of the test names, which allow letters and digits but no spaces.
INSTANTIATE_TEST_SUITE_P(Compression, CorpusAgainstVelconv, testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Compressed" : "Uncompressed"); });

// The corpus' plain PalmDOC files, written by other programs.
TEST(DocumentToRtf, PlainPalmDocFilesGiveTheProgramsRtf) {
    // Both folders are listed because corpusFiles does not go down into "odd" by itself.
    const std::vector<fs::path> files = corpusFiles({"palmdoc", "palmdoc/odd"}, ".pdb");
    ASSERT_GT(files.size(), 5u);
    for (const fs::path& source : files) {
        SCOPED_TRACE(source.filename().string());
        TempDir dir;
        const std::string pdb = dir.file("in.pdb"), rtf = dir.file("out.rtf");
        // Works on a copy, since the -c run below rewrites its file and the corpus must stay as it
        // is.
        fs::copy_file(source, pdb);
        const RtfResult back = documentToRtf(readFile(pdb));
        expectSameAnswer(back, velconv(dir, {"-d", pdb, rtf}));
        // On failure the call must give no RTF. The output file is then not read at all.
        EXPECT_EQ(back.rtf, back.ok() ? readFile(rtf) : "");

        const CompressResult packed = compressDocument(readFile(pdb));
        expectSameAnswer(packed, velconv(dir, {"-c", pdb}));
        // When compression fails, the equal status and messages checked above are the whole
        // comparison.
        if (packed.ok()) {
            EXPECT_EQ(packed.document, readFile(pdb));
        }
    }
}

// Small inputs that fail or warn, each checked against velconv. The inputs
// are made when the case runs.
struct ErrorCase {
    // Becomes the test's name through the suite's name function, so it must be unique and made of
    // letters and digits.
    const char* name;
    enum class Call { ToDocument, ToRtf, Compress } call;
    // A plain function pointer: the lambdas in the table capture nothing and so convert to it.
    std::string (*input)();
    std::string (*companion)();  // ToRtf: the companion's bytes (empty: none)
    ErrorCode error;
    const char* message;  // the start of the message, or of the first warning when ok
    // Lets GoogleTest show a failing case by its name instead of dumping the bytes of the struct.
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

// Serves as the empty input and also as the absent companion.
std::string none() { return ""; }

// A document made from RTF holding one picture, and its companion.
DocumentResult pictureDocument() {
    // Converts the sample anew on each call. A case that needs both document and companion calls
    // this twice and relies on the same source and options giving a matching pair.
    DocumentOptions options;
    options.title = "Picture";
    DocumentResult made = rtfToDocument(readFile(std::string(VEL_SOURCE_DIR) + "/examples/sample.rtf"), options);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_TRUE(made.ok() && !made.companion.empty()) << made.message;
    return made;
}

using Call = ErrorCase::Call;
// Six spaces and "{" put the signature \rtf at bytes 8 to 11, past the ninth. The NUL case gives
// its length because a plain literal would end at the NUL. "{\rtf1 {\b bold" opens two groups and
// closes neither, hence "2 groups". Cutting a document to 70 bytes ends it inside the 78-byte
// database header; 90 bytes of the companion keep that header and one 8-byte record entry but lose
// the rest.
const ErrorCase kErrorCases[] = {
    {"EmptyIsNotRtf", Call::ToDocument, none, none, ErrorCode::NotRtf, "not an RTF file"},
    {"TextIsNotRtf", Call::ToDocument, [] { return std::string("Just some text, no rtf"); }, none,
     ErrorCode::NotRtf, "not an RTF file"},
    {"SignatureAfterNinthByteIsNotRtf", Call::ToDocument, [] { return std::string("      {\\rtf1 x}"); }, none,
     ErrorCode::NotRtf, "not an RTF file"},
    {"NulBeforeSignatureIsNotRtf", Call::ToDocument, [] { return std::string("{\0\\rtf1 x}", 9); }, none,
     ErrorCode::NotRtf, "not an RTF file"},
    {"BadHexDigitFailsParse", Call::ToDocument, [] { return std::string("{\\rtf1 a\\'zq b}"); }, none,
     ErrorCode::ParseFailed, "the RTF could not be parsed"},
    {"UnclosedGroupsWarn", Call::ToDocument, [] { return std::string("{\\rtf1 {\\b bold"); }, none, ErrorCode::Ok,
     "input closed early: 2 groups"},
    {"EmptyIsNotADocument", Call::ToRtf, none, none, ErrorCode::NotADocument, "not a readable document"},
    {"RtfIsNotADocument", Call::ToRtf, [] { return std::string("{\\rtf1 x}"); }, none, ErrorCode::NotADocument,
     "not a readable document"},
    {"CutDocumentIsNotADocument", Call::ToRtf, [] { return pictureDocument().document.substr(0, 70); }, none,
     ErrorCode::NotADocument, "not a readable document"},
    {"GarbageCompanionWarns", Call::ToRtf, [] { return pictureDocument().document; },
     [] { return std::string("not a database at all"); }, ErrorCode::Ok,
     "companion missing or unreadable; 1 picture is a placeholder"},
    {"CutCompanionWarns", Call::ToRtf, [] { return pictureDocument().document; },
     [] { return pictureDocument().companion.substr(0, 90); }, ErrorCode::Ok, "companion missing or unreadable"},
    {"MissingCompanionWarns", Call::ToRtf, [] { return pictureDocument().document; }, none, ErrorCode::Ok,
     "companion missing or unreadable"},
    {"CompressGarbageIsNotADocument", Call::Compress, [] { return std::string("garbage"); }, none,
     ErrorCode::NotADocument, "not a readable document database"},
    // A record of category 3 is no document's: a rewrite would drop it.
    {"CompressForeignRecordIsRefused", Call::Compress,
     [] {
         namespace db = test::docbytes;
         const db::Bytes body = db::simpleBody();
         // The header counts one text record, so the third record lies beyond those it accounts
         // for. The category is the low half of the attribute byte, here 3.
         return db::pdb({{0, db::header(5, {body})}, {0, body}, {3, "foreign"}});
     },
     none, ErrorCode::NotADocument, "holds records that a rewrite would lose"},
};

class Errors : public testing::TestWithParam<ErrorCase> {};

// Writes the input to a file for the program and hands the same bytes to the call. Each branch
// leaves three things for the shared checks at the end: the result, the call's bytes and the
// program's bytes.
TEST_P(Errors, AnswerWhatVelconvAnswers) {
    const ErrorCase& c = GetParam();
    const std::string input = c.input(), companion = c.companion();
    TempDir dir;
    // Keeps the error, message and warnings that the three result types share, so the checks after
    // the switch need not know which call was made.
    Result result;
    VelconvRun run;
    std::string output;  // the call's bytes
    std::string expected;  // velconv's
    switch (c.call) {
        case ErrorCase::Call::ToDocument: {
            writeFile(dir.file("in.rtf"), input);
            run = velconv(dir, {dir.file("in.rtf"), dir.file("out.pdb"), "T"});
            DocumentOptions options;
            options.title = "T";
            DocumentResult r = rtfToDocument(input, options);
            output = withoutDates(r.document);
            // After a failure the expected bytes are "", which also demands that the call returns
            // none.
            expected = run.status == 0 ? withoutDates(readFile(dir.file("out.pdb"))) : "";
            result = r;
            break;
        }
        case ErrorCase::Call::ToRtf: {
            writeFile(dir.file("in.pdb"), input);
            // An empty companion means that no in.dat is written, so the program meets a missing
            // file where the call gets an empty string.
            if (!companion.empty()) writeFile(dir.file("in.dat"), companion);
            run = velconv(dir, {"-d", dir.file("in.pdb"), dir.file("out.rtf")});
            RtfResult r = documentToRtf(input, companion);
            output = r.rtf;
            expected = run.status == 0 ? readFile(dir.file("out.rtf")) : "";
            result = r;
            break;
        }
        case ErrorCase::Call::Compress: {
            writeFile(dir.file("in.pdb"), input);
            run = velconv(dir, {"-c", dir.file("in.pdb")});
            CompressResult r = compressDocument(input);
            output = r.document;
            // The program has rewritten in.pdb by now, while "input" still holds the bytes from
            // before.
            expected = run.status == 0 ? readFile(dir.file("in.pdb")) : "";
            result = r;
            break;
        }
    }
    EXPECT_EQ(result.error, c.error);
    // An ok result without warnings gives "", which fails the check below because each case
    // expects some text. The conditional makes a new string, and the reference keeps it alive to
    // the end of the test.
    const std::string& said = result.ok() ? (result.warnings.empty() ? "" : result.warnings[0]) : result.message;
    // Searching backwards from position 0 can match just at the start, so this asks whether the
    // text begins with the expected words.
    EXPECT_EQ(said.rfind(c.message, 0), 0u) << said;
    expectSameAnswer(result, run);
    EXPECT_EQ(output, expected);
}

INSTANTIATE_TEST_SUITE_P(Api, Errors, testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RtfToDocument, ThreadsAndOptionsChangeNothingButWhatTheySay) {
    const std::string rtf = readFile(std::string(VEL_CORPUS_DIR) + "/gen_lo_image_large.rtf");
    DocumentOptions one;
    one.title = "Threads";
    // A copy, so the two runs differ in the number of threads and nothing else.
    DocumentOptions four = one;
    four.threads = 4;
    const DocumentResult a = rtfToDocument(rtf, one), b = rtfToDocument(rtf, four);
    ASSERT_TRUE(a.ok() && b.ok()) << a.message << b.message;
    EXPECT_EQ(withoutDates(a.document), withoutDates(b.document));
    EXPECT_EQ(withoutDates(a.companion), withoutDates(b.companion));

    // The options velconv's flags set give velconv's files.
    struct Flags {
        const char* flag;
        bool keepStyleSheet, keepPictures, keepSideRecords;
    };
    // The three values follow the order of the fields: style sheet, pictures, side records. So
    // "-psp" keeps all three, "-o" none, and "-pp" is matched by keeping the pictures alone.
    for (const Flags& f : {Flags{"-psp", true, true, true}, Flags{"-o", false, false, false},
                           Flags{"-pp", false, true, false}}) {
        SCOPED_TRACE(f.flag);
        TempDir dir;
        writeFile(dir.file("in.rtf"), rtf);
        // Stops here on failure, since there would be no document to compare with.
        ASSERT_EQ(velconv(dir, {f.flag, dir.file("in.rtf"), dir.file("out.pdb"), "Threads"}).status, 0);
        DocumentOptions options = one;
        options.keepStyleSheet = f.keepStyleSheet;
        options.keepPictures = f.keepPictures;
        options.keepSideRecords = f.keepSideRecords;
        const DocumentResult made = rtfToDocument(rtf, options);
        ASSERT_TRUE(made.ok());
        EXPECT_EQ(withoutDates(made.document), withoutDates(readFile(dir.file("out.pdb"))));
        EXPECT_EQ(made.companion.empty(), !fs::exists(dir.file("out.dat")));
    }
}

// Big-endian 32 bits at offset of bytes.
uint32_t u32At(const std::string& bytes, std::size_t offset) {
    uint32_t v = 0;
    // Going through unsigned char stops a byte of 0x80 or more from being widened as a negative
    // number and spoiling the higher bits. at() throws on a read past the end, so a short document
    // fails the test.
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes.at(offset + i));
    return v;
}

TEST(RtfToDocument, StoresTheReadingPosition) {
    DocumentOptions options;
    // Four different bytes, so a swapped order or a lost byte would show in the value read back.
    options.position = 0x01020304;
    options.title = "Position";
    const DocumentResult made = rtfToDocument("{\\rtf1 Some text.\\par}", options);
    ASSERT_TRUE(made.ok());
    // Record 0, the header, holds the position at its offset 12.
    EXPECT_EQ(u32At(made.document, u32At(made.document, 78) + 12), 0x01020304u);
}

TEST(RtfToDocument, TitleIsCutToWhatTheNameFieldHoldsAndNeeded) {
    DocumentOptions options;
    options.title = std::string(40, 'T');
    const DocumentResult made = rtfToDocument("{\\rtf1 x}", options);
    ASSERT_TRUE(made.ok());
    // The name field has 32 bytes, the last of which must stay NUL. Of the 40 letters 31 remain,
    // and the added '\0' makes the expected string 32 long.
    EXPECT_EQ(made.document.substr(0, 32), std::string(31, 'T') + '\0');

    // Two titles with nothing in them: the empty one, and one whose first byte is NUL, so that the
    // name ends before "after". The length 6 keeps that NUL and the five letters in the string.
    for (const std::string& title : {std::string(), std::string("\0after", 6)}) {
        options.title = title;
        const DocumentResult untitled = rtfToDocument("{\\rtf1 x}", options);
        EXPECT_EQ(untitled.error, ErrorCode::WriteFailed);
        EXPECT_EQ(untitled.message, "the document could not be written: it has no title");
        EXPECT_TRUE(untitled.document.empty());
    }
}

}  // namespace
}  // namespace vel
