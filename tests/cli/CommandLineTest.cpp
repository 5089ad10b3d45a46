/*
 * Checks how a command line is turned into jobs, messages and an exit status. Most tests call
 * runCommandLine in this process with a table of fake jobs, which note how they were called and
 * convert nothing; others use the real jobs or start the built program through the shell. Output
 * and errors go to temporary streams that are read back after the run. The fakes share global
 * state: failCode must be set before a run, the recorded calls or pools are emptied before it and
 * read after it, and a lock guards them where a batch calls jobs from several threads.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <stdexcept>
#include <sys/wait.h>
#include <string>
#include <vector>

#include "TempDir.h"
#include "cli/CommandLine.h"
#include "cli/ExitCode.h"

namespace vel {
namespace {

// Fake jobs record each call as one line and answer with failCode (0 = success).
// Batch mode calls them on several threads: the order of the calls is not kept.
std::mutex callsLock;
// runProgram empties this before each run. Tests read it without the lock, after runCommandLine
// has returned.
std::vector<std::string> calls;
// Keeps its value from test to test, so a test that counts on success has to set it to 0 itself.
int failCode = 0;

// Writes the options as words in a fixed order, leaving out those not set. The arguments "-n -ps i
// o t" give "rtf2doc i o t n s keep": not compressed, stylesheet kept, side records kept.
ExitCode fakeRtfToDoc(const RtfToDocOptions& o) {
    std::lock_guard<std::mutex> lock(callsLock);
    calls.push_back("rtf2doc " + std::string(o.input) + " " + o.output + " " + o.title +
                    (o.companionDir ? " dir" : "") + (o.compress ? " c" : " n") +
                    (o.preserveStylesheet ? " s" : "") + (o.preservePictures ? " p" : "") +
                    (o.position ? " pos" + std::to_string(*o.position) : "") +
                    (o.keepSideRecords ? " keep" : " drop"));
    return static_cast<ExitCode>(failCode);
}
// Records fewer options than fakeRtfToDoc but adds "derived", which tells an output name made from
// the input's name from one given on the command line.
ExitCode fakePalmDoc(const RtfToDocOptions& o) {
    std::lock_guard<std::mutex> lock(callsLock);
    calls.push_back("palmdoc " + std::string(o.input) + " " + o.output + " " + o.title + (o.compress ? " c" : " n") +
                    (o.outputDerived ? " derived" : ""));
    return static_cast<ExitCode>(failCode);
}
// Takes no lock, as this job runs at most once in a call: the -c mode handles one document and
// cannot be joined with --batch.
ExitCode fakeCompress(const char* path, JobReport*, WorkerPool*) {
    calls.push_back("compress " + std::string(path));
    return static_cast<ExitCode>(failCode);
}
// Needs no lock either, since -d converts a single document. The folder is noted just as " dir",
// and a null one leaves no word.
ExitCode fakeDocToRtf(const char* in, const char* out, const char* dir, JobReport*, WorkerPool*) {
    calls.push_back("doc2rtf " + std::string(in) + " " + out + (dir ? " dir" : ""));
    return static_cast<ExitCode>(failCode);
}

struct RunResult {
    int status;
    std::string output;
    std::string errors;
};

// Closes the stream as well, which deletes the temporary file, so each stream can be read back one
// time.
std::string readBack(std::FILE* file) {
    std::string text;
    std::rewind(file);
    // The character is kept in an int, so that a byte 0xFF is not mistaken for EOF.
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
}

// Runs the command line with the recording fakes. Takes the arguments by value because argv points
// into these strings: they must be writable and must stay in place until the run is over.
RunResult runProgram(std::vector<std::string> args) {
    calls.clear();
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // Ends the array with a null pointer, as the argv of main does; args.size() does not count it.
    argv.push_back(nullptr);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    int status = runCommandLine(static_cast<int>(args.size()), argv.data(),
                                JobTable{fakeRtfToDoc, fakeCompress, fakeDocToRtf, fakePalmDoc}, out, err);
    std::string output = readBack(out);
    return RunResult{status, output, readBack(err)};
}

// "prog" is the program name that the tests pass as argv[0], and the usage text repeats it.
const std::string kUsage =
    "prog [-n] [-p(s|p)] <input file> <output file> <title>\n"
    "\tconverts RTF file to Velmora's rich document Palm pdb format\n"
    "\t[-n] builds Palm file without compression\n"
    "\t[-p(s|p)] preserves stylesheet and/or pictures\n"
    "prog -d <input file> <output file>\n"
    "\tconverts Velmora rich document pdb to RTF format\n"
    "\n";

// One command line with all that must come of it. The rows of the table fill these fields in
// order.
struct CliCase {
    const char* name;
    std::vector<std::string> args;  // after the program name; "@x" is the RTF file x in a temp folder
    // What the fake jobs answer. In a batch all files get the same code.
    int failCode;
    // For a single job this is the job's own code; for a batch with any failure it is 1.
    int status;
    // In any order, since the test sorts both sides before comparing.
    std::vector<std::string> calls;
    std::string output;  // "USAGE" for the usage text
    // Has a default so that rows that expect silence can leave it out.
    std::string errors = "";  // what goes to standard error
    friend void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLine : public testing::TestWithParam<CliCase> {};

// Sets up a folder with the few files the cases name, runs the arguments against the fakes, and
// compares status, calls, output and errors with the folder's path shortened to "@".
TEST_P(CommandLine, DispatchesAsExpected) {
    const CliCase& c = GetParam();
    test::TempDir dir;
    test::writeFile(dir.file("a.rtf"), "{\\rtf1 a}");
    test::writeFile(dir.file("b.rtf"), "{\\rtf1 b}");
    // An RTF file by its name alone, in capitals. doc.pdb below is the reverse, RTF by its bytes
    // alone, and it is also the name a batch derives for doc.rtf.
    test::writeFile(dir.file("Letter.RTF"), "not RTF inside");
    test::writeFile(dir.file("doc.rtf"), "{\\rtf1 d}");
    test::writeFile(dir.file("doc.pdb"), "{\\rtf1 d}");  // an RTF file under a document's name
    std::vector<std::string> args{"prog"};
    // "@a.rtf" becomes the full path of a.rtf in the temporary folder, and "@missing.rtf" a path
    // where no file exists. Other arguments pass as they are. An empty argument would be fine too,
    // because a[0] of an empty string is NUL.
    for (std::string a : c.args) args.push_back(a[0] == '@' ? dir.file(a.substr(1)) : a);
    failCode = c.failCode;
    RunResult r = runProgram(args);
    // Show temp paths as "@" in what the test compares.
    const std::string prefix = dir.path().string() + "/";
    // Replaces each occurrence of the folder with "@", copying other characters one by one. The
    // slash belongs to the prefix, so a path in the folder turns into "@a.rtf", the spelling the
    // cases use.
    auto strip = [&](const std::string& s) {
        std::string shown;
        for (std::size_t i = 0; i < s.size();) {
            if (s.compare(i, prefix.size(), prefix) == 0) {
                shown += '@';
                i += prefix.size();
            } else {
                shown += s[i++];
            }
        }
        return shown;
    };
    std::vector<std::string> got;
    for (auto& call : calls) got.push_back(strip(call));
    std::vector<std::string> expected = c.calls;
    // A batch may call its jobs in any order, so the calls are sorted. Output and errors are
    // compared unsorted, as their lines must come in input order.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(got, expected);
    // "USAGE" stands for the long text, which keeps the rows short.
    EXPECT_EQ(strip(r.output), c.output == "USAGE" ? kUsage : c.output);
    EXPECT_EQ(strip(r.errors), c.errors);
}

// A lone job that fails returns its own code, as with 5, while a batch goes on, names each failed
// file and returns 1. The fakes print nothing, so the messages expected here come from
// runCommandLine. Several RTF files without --batch form a batch only if all of them are RTF
// inside: in "@a.rtf @Letter.RTF @b.rtf" the middle one is not, so the three are read as input,
// output and title, and the output is refused for its name.
const CliCase kCliCases[] = {
    {"NoArgumentsPrintsUsage", {}, 0, 1, {}, "USAGE"},
    {"OptionWithoutFilesConvertsNothing", {"-n"}, 0, 0, {}, ""},
    {"UnknownOption", {"-q", "x"}, 0, 1, {}, "USAGE"},
    {"BareDashIsUnknown", {"-"}, 0, 1, {}, "USAGE"},
    {"PreserveWithOtherLetter", {"-px", "i", "o", "t"}, 0, 1, {}, "USAGE"},
    {"BarePreserveSetsNothing", {"-p", "i", "o", "t"}, 0, 0, {"rtf2doc i o t c keep"}, ""},
    {"TwoOptionsTaken", {"-n", "-ps", "i", "o", "t"}, 0, 0, {"rtf2doc i o t n s keep"}, ""},
    {"ThirdOptionIsAFile", {"-n", "-ps", "-o", "i", "o", "t"}, 0, 1, {}, "USAGE"},
    {"PreserveOverridesDropSides", {"-o", "-pp", "i", "o", "t"}, 0, 0, {"rtf2doc i o t c p keep"}, ""},
    {"DropSides", {"-o", "i", "o", "t"}, 0, 0, {"rtf2doc i o t c drop"}, ""},
    {"OnlyFirstLetterCounts", {"-nonsense", "i", "o", "t"}, 0, 0, {"rtf2doc i o t n keep"}, ""},
    {"WrongCountForSingleJob", {"i", "o"}, 0, 1, {}, "USAGE"},
    {"FailedJobMessageAndCode", {"i", "o", "t"}, 5, 5, {"rtf2doc i o t c keep"},
     "Error processing files (5)\n"},
    {"SingleRtfWithNewOutput", {"@a.rtf", "@new.pdb", "Title"}, 0, 0,
     {"rtf2doc @a.rtf @new.pdb Title c keep"}, ""},
    {"BatchOfTwo", {"-n", "@a.rtf", "@b.rtf"}, 0, 0,
     {"rtf2doc @a.rtf @a.pdb a n keep", "rtf2doc @b.rtf @b.pdb b n keep"}, ""},
    {"BatchFailureGoesOn", {"@a.rtf", "@b.rtf"}, 4, 1,
     {"rtf2doc @a.rtf @a.pdb a c keep", "rtf2doc @b.rtf @b.pdb b c keep"},
     "Error processing file @a.rtf (4)\nError processing file @b.rtf (4)\n",
     "velconv: @a.rtf: writing @a.pdb or its companion .dat failed\n"
     "velconv: @b.rtf: writing @b.pdb or its companion .dat failed\n"},
    {"DocToRtf", {"-d", "in.pdb", "out.rtf"}, 0, 0, {"doc2rtf in.pdb out.rtf"}, ""},
    {"DocToRtfOneFile", {"-d", "in.pdb"}, 0, 1, {}, "USAGE"},
    {"DocToRtfWithSecondOption", {"-n", "-d", "in.pdb", "out.rtf"}, 0, 1, {}, "USAGE"},
    {"DocToRtfFailure", {"-d", "in.pdb", "out.rtf"}, 3, 3, {"doc2rtf in.pdb out.rtf"},
     "Error processing files (3)\n"},
    {"LaterModeWins", {"-d", "-c", "f"}, 0, 0, {"compress f"}, ""},
    {"CompressIgnoresExtraFiles", {"-c", "f", "g"}, 0, 0, {"compress f"}, ""},
    {"CompressWithoutFile", {"-c"}, 0, 2, {}, "Error processing files (2)\n", "velconv: -c: no document given\n"},
    {"MessageShowsArgumentAsData", {"@a.rtf"}, 1, 1, {"rtf2doc @a.rtf @a.pdb a c keep"},
     "Error processing file @a.rtf (1)\n", "velconv: @a.rtf: not an RTF file (its first bytes hold no \\rtf)\n"},
    // Every argument after --batch is an input, whatever it holds or looks like.
    {"BatchTakesEveryArgument", {"-n", "-ps", "--batch", "@a.rtf", "-o", "@x y.rtf"}, 0, 0,
     {"rtf2doc @a.rtf @a.pdb a n s keep", "rtf2doc -o -o.pdb -o n s keep",
      "rtf2doc @x y.rtf @x y.pdb x y n s keep"}, ""},
    {"BatchFirst", {"--batch", "-n"}, 0, 0, {"rtf2doc -n -n.pdb -n c keep"}, ""},
    {"BatchWithoutFiles", {"-o", "--batch"}, 0, 0, {}, ""},
    {"BatchOnlyConvertsToDocuments", {"-d", "--batch", "in.pdb", "out.rtf"}, 0, 1, {}, "USAGE"},
    {"BatchNamesEachFailure", {"--batch", "@a.rtf", "@missing.rtf"}, 5, 1,
     {"rtf2doc @a.rtf @a.pdb a c keep", "rtf2doc @missing.rtf @missing.pdb missing c keep"},
     "Error processing file @a.rtf (5)\nError processing file @missing.rtf (5)\n",
     "velconv: @a.rtf: the RTF could not be parsed\nvelconv: @missing.rtf: the RTF could not be parsed\n"},
    {"BatchNamesUnreadableInput", {"--batch", "@missing.rtf", "@b.rtf"}, 1, 1,
     {"rtf2doc @missing.rtf @missing.pdb missing c keep", "rtf2doc @b.rtf @b.pdb b c keep"},
     "Error processing file @missing.rtf (1)\nError processing file @b.rtf (1)\n",
     "velconv: @missing.rtf: cannot be read: No such file or directory\n"
     "velconv: @b.rtf: not an RTF file (its first bytes hold no \\rtf)\n"},
    // An RTF file is never the output, whether its name or its bytes say so.
    {"OutputRtfByNameRefused", {"@a.rtf", "@b.rtf", "t"}, 0, 7, {}, "Error processing files (7)\n",
     "velconv: @b.rtf: is an RTF file; it is not replaced by a document\n"},
    {"OutputRtfByNameAnyCaseRefused", {"@a.rtf", "@Letter.RTF", "@b.rtf"}, 0, 7, {},
     "Error processing files (7)\n", "velconv: @Letter.RTF: is an RTF file; it is not replaced by a document\n"},
    {"OutputRtfByContentRefused", {"@a.rtf", "@doc.pdb", "t"}, 0, 7, {}, "Error processing files (7)\n",
     "velconv: @doc.pdb: is an RTF file; it is not replaced by a document\n"},
    {"DerivedOutputRtfRefusedBatchGoesOn", {"--batch", "@doc.rtf", "@a.rtf"}, 0, 1,
     {"rtf2doc @a.rtf @a.pdb a c keep"}, "Error processing file @doc.rtf (7)\n",
     "velconv: @doc.rtf: @doc.pdb is an RTF file; it is not replaced by a document\n"},
    // --palmdoc counts as one of the two options; -n goes with it, -p and -o
    // mean nothing for a PalmDOC and are refused, as are the other modes.
    {"PalmDoc", {"--palmdoc", "i", "o", "t"}, 0, 0, {"palmdoc i o t c"}, ""},
    {"PalmDocUncompressed", {"-n", "--palmdoc", "i", "o", "t"}, 0, 0, {"palmdoc i o t n"}, ""},
    {"PalmDocThirdOptionIsAFile", {"--palmdoc", "-n", "-n", "i", "o", "t"}, 0, 1, {}, "USAGE"},
    {"PalmDocRefusesPreserve", {"--palmdoc", "-pp", "i", "o", "t"}, 0, 1, {}, "USAGE"},
    {"PalmDocRefusesDropSides", {"-o", "--palmdoc", "i", "o", "t"}, 0, 1, {}, "USAGE"},
    {"PalmDocRefusesDocToRtf", {"--palmdoc", "-d", "in.pdb", "out.rtf"}, 0, 1, {}, "USAGE"},
    {"PalmDocRefusesCompress", {"-c", "--palmdoc", "f"}, 0, 1, {}, "USAGE"},
    {"PalmDocFailure", {"--palmdoc", "i", "o", "t"}, 5, 5, {"palmdoc i o t c"}, "Error processing files (5)\n"},
    {"PalmDocBatch", {"--palmdoc", "-n", "--batch", "@a.rtf", "@b.rtf"}, 0, 0,
     {"palmdoc @a.rtf @a.pdb a n derived", "palmdoc @b.rtf @b.pdb b n derived"}, ""},
    {"PalmDocAllRtfIsABatch", {"--palmdoc", "@a.rtf", "@b.rtf"}, 4, 1,
     {"palmdoc @a.rtf @a.pdb a c derived", "palmdoc @b.rtf @b.pdb b c derived"},
     "Error processing file @a.rtf (4)\nError processing file @b.rtf (4)\n",
     "velconv: @a.rtf: writing @a.pdb or its companion .dat failed\n"
     "velconv: @b.rtf: writing @b.pdb or its companion .dat failed\n"},
    {"PalmDocOutputRtfRefused", {"--palmdoc", "@a.rtf", "@doc.pdb", "t"}, 0, 7, {}, "Error processing files (7)\n",
     "velconv: @doc.pdb: is an RTF file; it is not replaced by a document\n"},
    {"PalmDocDerivedOutputRtfRefused", {"--palmdoc", "--batch", "@doc.rtf"}, 0, 1, {},
     "Error processing file @doc.rtf (7)\n",
     "velconv: @doc.rtf: @doc.pdb is an RTF file; it is not replaced by a document\n"},
};
// Uses the case names as test names, so they must be unique and hold just letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, testing::ValuesIn(kCliCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BatchNames, DerivesOutputAndTitle) {
    struct Case { const char* arg; const char* output; const char* title; };
    // A final ".rtf" gives way to ".pdb"; other endings stay and get ".pdb" added, so "notes.text"
    // becomes "notes.text.pdb". The title is the last part of the path without ".rtf", cut to 31
    // bytes: 26 letters and "01234" in the long case. Where that would leave nothing, more is
    // kept, as ".rtf" and "dir/" show. The output keeps its UTF-8 bytes while the title is turned
    // into Windows-1252.
    const Case cases[] = {
        {"notes.rtf", "notes.pdb", "notes"},
        {"dir/notes.rtf", "dir/notes.pdb", "notes"},
        {"notes.text", "notes.text.pdb", "notes.text"},
        {"a.b/c", "a.b/c.pdb", "c"},
        {"ab", "ab.pdb", "ab"},
        {"dir/abcdefghijklmnopqrstuvwxyz0123456789.rtf",
         "dir/abcdefghijklmnopqrstuvwxyz0123456789.pdb", "abcdefghijklmnopqrstuvwxyz01234"},
        {".rtf", ".pdb", ".rtf"},
        {"dir/.rtf", "dir/.pdb", ".rtf"},
        {"dir/", "dir/.pdb", "dir/"},
        {"dir/R\xC3\xA9sum\xC3\xA9.rtf", "dir/R\xC3\xA9sum\xC3\xA9.pdb", "R\xE9sum\xE9"},
    };
    for (const Case& c : cases) {
        BatchNames names = batchNames(c.arg);
        EXPECT_EQ(names.output, c.output) << c.arg;
        EXPECT_EQ(names.title, c.title) << c.arg;
    }
}

TEST(PalmTitle, StoresUtf8AsWindows1252CutTo31Bytes) {
    struct Case { const char* name; std::string given; std::string stored; };
    // Thirty letters leave room for one more byte under the limit of 31.
    const std::string a30(30, 'a');
    // Each character Windows-1252 lacks becomes one "?", however many bytes it took. Text with any
    // invalid UTF-8 is kept byte for byte instead of being converted in part. The cut comes after
    // the conversion: thirty letters and two accented ones are 34 bytes as given and 32 once
    // converted, so 31 remain and one accented letter survives. Cutting first would have split a
    // character.
    const Case cases[] = {
        {"ascii", "Letter", "Letter"},
        {"latin1", "Caf\xC3\xA9 \xC2\xA0\xC3\xBF", "Caf\xE9 \xA0\xFF"},
        {"cp1252 high range", "\xE2\x82\xAC \xE2\x80\x94 \xC5\xB8 \xE2\x84\xA2", "\x80 \x97 \x9F \x99"},
        {"missing characters", "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xC2\x81", "?? ? ?"},
        {"not UTF-8 kept as bytes", "Caf\xE9", "Caf\xE9"},
        {"overlong slash kept as bytes", "a\xC0\xAF", "a\xC0\xAF"},
        {"surrogate kept as bytes", "\xED\xA0\x80", "\xED\xA0\x80"},
        {"truncated sequence kept as bytes", "ab\xE2\x82", "ab\xE2\x82"},
        {"cut after conversion", a30 + "\xC3\xA9\xC3\xA9", a30 + "\xE9"},
        {"long bytes cut", std::string(40, '\xE9'), std::string(31, '\xE9')},
        {"exactly 32 cut", std::string(32, 'x'), std::string(31, 'x')},
    };
    for (const Case& c : cases) EXPECT_EQ(palmTitle(c.given), c.stored) << c.name;
}

TEST(IsRtfFile, LooksForSignatureInFirstNineBytes) {
    test::TempDir dir;
    struct Case { const char* name; std::string bytes; bool rtf; };
    // In "123456\rtf1" the signature takes bytes 7 to 10, one too far; in "12345\rtf" it takes 6
    // to 9 and just fits. In the NUL case it lies at bytes 3 to 6, well inside, yet does not count
    // because a NUL comes before it. That literal has its length given, or it would end at the
    // NUL.
    const Case cases[] = {
        {"plain", "{\\rtf1\\ansi}", true},
        {"late", "123456\\rtf1", false},  // the signature ends past byte 9
        {"justInside", "12345\\rtf", true},
        {"nulFirst", std::string("\0{\\rtf1}", 8), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        test::writeFile(dir.file(c.name), c.bytes);
        EXPECT_EQ(isRtfFile(dir.file(c.name).c_str()), c.rtf) << c.name;
    }
    // A file that cannot be opened counts as not RTF instead of raising an error.
    EXPECT_FALSE(isRtfFile(dir.file("missing").c_str()));
}

// Batch mode at scale: one call converts a thousand small files, each beside its input.
TEST(Velconv, ConvertsAThousandFilesInOneCall) {
    test::TempDir dir;
    std::string command = std::string(VELCONV_PATH);
    for (int i = 0; i < 1000; ++i) {
        std::string name = "note" + std::to_string(i) + ".rtf";
        test::writeFile(dir.file(name), "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Note {\\b " + std::to_string(i) +
                                            "}.\\par}");
        command += " " + dir.file(name);
    }
    // Standard output is kept so that a failing status below can be shown with the messages that
    // explain it.
    command += " > " + dir.file("messages.txt");
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << test::readFile(dir.file("messages.txt"));
    for (int i = 0; i < 1000; ++i) {
        std::string doc = test::readFile(dir.file("note" + std::to_string(i) + ".pdb"));
        // Past the 78 bytes of the fixed database header there must be more. Stopping here also
        // keeps substr(60, 8) from throwing on a file that is missing or too short.
        ASSERT_GT(doc.size(), 78u) << i;
        // The 5 stands for the four letters of "note" and the closing NUL. For file 7 the first 6
        // bytes must be "note7" and NUL, so a longer or leftover name would not pass.
        EXPECT_EQ(doc.substr(0, 5 + std::to_string(i).size()), "note" + std::to_string(i) + std::string(1, '\0'));
        // Bytes 60 to 67 of a Palm database hold its type and creator, four bytes each.
        EXPECT_EQ(doc.substr(60, 8), "VrchVelm");
    }
}

// The pool each job is given: its size, or "none".
std::string poolSeen;
// A null pool means that the job has no helpers and runs on its own thread.
std::string poolName(WorkerPool* pool) { return pool == nullptr ? "none" : std::to_string(pool->size()); }
// Appends, because a batch calls it once for each file. The lock is the one that guards the
// recorded calls.
ExitCode poolRtfToDoc(const RtfToDocOptions& o) {
    std::lock_guard<std::mutex> lock(callsLock);
    poolSeen += "rtf2doc " + poolName(o.pool) + ";";
    return ExitCode::Ok;
}
ExitCode poolPalmDoc(const RtfToDocOptions& o) {
    std::lock_guard<std::mutex> lock(callsLock);
    poolSeen += "palmdoc " + poolName(o.pool) + ";";
    return ExitCode::Ok;
}
// Assigns instead of appending, since there is one such call in a run.
ExitCode poolCompress(const char*, JobReport*, WorkerPool* pool) {
    poolSeen = "compress " + poolName(pool) + ";";
    return ExitCode::Ok;
}
ExitCode poolDocToRtf(const char*, const char*, const char*, JobReport*, WorkerPool* pool) {
    poolSeen = "doc2rtf " + poolName(pool) + ";";
    return ExitCode::Ok;
}

// --jobs N, before or between the options and not counted among the two,
// sizes the pool; a lone job has all of it, files of a batch one thread each.
TEST(CommandLineJobs, SetsThePoolOrIsAUsageError) {
    // Without --jobs the pool has as many threads as the machine offers, so the expected text is
    // built at run time.
    const std::string cores = std::to_string(WorkerPool::availableThreads());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string seen;  // "USAGE": the usage text and a line on standard error
    };
    // The number must be a whole one from 1 to 256: 0, 257, "-2", "2x", an empty value and one too
    // long for 32 bits are all refused. It may follow as its own argument or after "=". With
    // "--jobs 2 --batch", one file gets the pool of 2, but two files get none each, because the
    // threads are then spent on the files themselves.
    const Case cases[] = {
        {{"-d", "in", "out"}, 0, "doc2rtf " + cores + ";"},
        {{"--jobs", "4", "-d", "in", "out"}, 0, "doc2rtf 4;"},
        {{"-d", "--jobs", "1", "in", "out"}, 0, "doc2rtf 1;"},
        {{"--jobs=3", "-c", "x.pdb"}, 0, "compress 3;"},
        {{"-n", "--jobs", "2", "-ps", "i", "o", "t"}, 0, "rtf2doc 2;"},
        {{"--jobs", "256", "i", "o", "t"}, 0, "rtf2doc 256;"},
        {{"--jobs", "2", "--batch", "a.rtf"}, 0, "rtf2doc 2;"},
        {{"--jobs", "2", "--batch", "a.rtf", "b.rtf"}, 0, "rtf2doc none;rtf2doc none;"},
        {{"--palmdoc", "--jobs", "3", "i", "o", "t"}, 0, "palmdoc 3;"},
        {{"--jobs", "2", "--palmdoc", "--batch", "a.rtf", "b.rtf"}, 0, "palmdoc none;palmdoc none;"},
        {{"-n", "-o", "--jobs", "2", "i", "o", "t"}, 1, "USAGE"},  // a third option is a file
        {{"-d", "--jobs", "2", "-n", "in", "out"}, 1, "USAGE"},
        {{"--jobs", "0", "i", "o", "t"}, 1, "USAGE"},
        {{"--jobs", "257", "i", "o", "t"}, 1, "USAGE"},
        {{"--jobs", "99999999999", "i", "o", "t"}, 1, "USAGE"},
        {{"--jobs", "-2", "i", "o", "t"}, 1, "USAGE"},
        {{"--jobs", "2x", "i", "o", "t"}, 1, "USAGE"},
        {{"--jobs=", "i", "o", "t"}, 1, "USAGE"},
        {{"--jobs"}, 1, "USAGE"},
        {{"--jobsx", "i", "o", "t"}, 1, "USAGE"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"prog"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        // The batch jobs append to this text, so what the case before left must go first.
        poolSeen.clear();
        int status = runCommandLine(static_cast<int>(args.size()), argv.data(),
                                    JobTable{poolRtfToDoc, poolCompress, poolDocToRtf, poolPalmDoc}, out, err);
        const std::string output = readBack(out);
        // Both streams are read back whatever the case expects, since reading them also closes
        // them.
        const std::string errors = readBack(err);
        const std::string shown = testing::PrintToString(c.args);
        EXPECT_EQ(status, c.status) << shown;
        // A usage error must be found before any job starts, so no pool may have been seen.
        if (c.seen == "USAGE") {
            EXPECT_EQ(poolSeen, "") << shown;
            EXPECT_EQ(output, kUsage) << shown;
        } else {
            EXPECT_EQ(poolSeen, c.seen) << shown;
            EXPECT_EQ(errors, "") << shown;
        }
    }
}

// A batch on a pool prints exactly what one thread prints, in input order,
// and writes the same documents: failures of several kinds among the files.
TEST(Velconv, BatchOnAPoolReportsInInputOrder) {
    test::TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 60; ++i) {
        std::string name = dir.file("f" + std::to_string(i) + ".rtf");
        // Spreads the kinds evenly, twelve files for each remainder. Remainders 0 and 2 fall to
        // the default and are well-formed RTF.
        switch (i % 5) {
            case 1: test::writeFile(name, "not RTF"); break;                  // not RTF inside
            case 3: test::writeFile(name, "{\\rtf1 {\\b unclosed"); break;  // cannot be parsed
            case 4: break;                                                     // missing
            default:
                // The text grows by 300 letters per number, from none for file 0 to 17100 for file
                // 57. Files so unequal take unequal time, which gives the threads a chance to
                // finish out of order.
                test::writeFile(name, "{\\rtf1\\ansi Note {\\b " + std::string(i * 300, 'a' + i % 26) + "}.\\par}");
        }
        files.push_back(name);
    }
    // Returns status, output, errors and documents as four strings, so that two runs can be
    // compared as a whole with one ==.
    auto run = [&](const char* jobs) {
        std::vector<std::string> args{"prog", "--jobs", jobs, "--batch"};
        args.insert(args.end(), files.begin(), files.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        int status = runCommandLine(static_cast<int>(args.size()), argv.data(), defaultJobs(), out, err);
        std::string documents;
        // Steps by five, which reads back the documents of the files with remainder 0, all of them
        // well formed.
        for (int i = 0; i < 60; i += 5) {
            std::string doc = test::readFile(dir.file("f" + std::to_string(i) + ".pdb"));
            if (doc.size() > 44) std::fill(doc.begin() + 36, doc.begin() + 44, '\0');  // the dates
            documents += doc;
        }
        return std::vector<std::string>{std::to_string(status), readBack(out), readBack(err), documents};
    };
    // The run on one thread is the reference. The checks below make sure that it holds the
    // expected failures itself, as two equally wrong runs would also match.
    const std::vector<std::string> one = run("1");
    EXPECT_EQ(one[0], "1");
    EXPECT_NE(one[1].find("Error processing file " + files[1] + " (1)\n"), std::string::npos) << one[1];
    // File 1 must be named before file 3 on standard error too, as in the input.
    EXPECT_LT(one[2].find(files[1] + ":"), one[2].find(files[3] + ":"));
    // Repeated because the threads may interleave differently each time; one lucky round would
    // prove little.
    for (int round = 0; round < 3; ++round) EXPECT_EQ(run("8"), one);
}

// The files of a batch are taken by the threads one at a time: a failure in
// the middle of 200 is named where it lies, and every document is the one a
// call for that file alone writes.
TEST(Velconv, BatchOfManyIsEachFileAlone) {
    test::TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 200; ++i) {
        files.push_back(dir.file("n" + std::to_string(i) + ".rtf"));
        // Multiplying by 37 and wrapping at 5000 mixes long and short files: number 135 has 4995
        // letters and number 136 only 32. File 117 holds no RTF and is the one failure.
        test::writeFile(files.back(), i == 117 ? "no RTF here"
                                               : "{\\rtf1\\ansi N" + std::to_string(i) + " {\\i " +
                                                     std::string(static_cast<std::size_t>(i * 37 % 5000), 'w') + "}\\par}");
    }
    // Takes the arguments without the program's name and puts it in front. It uses the real jobs,
    // unlike runProgram.
    auto run = [](std::vector<std::string> args) {
        args.insert(args.begin(), "prog");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const int status = runCommandLine(static_cast<int>(args.size()), argv.data(), defaultJobs(), out, err);
        return RunResult{status, readBack(out), readBack(err)};
    };
    auto document = [&](int i) {
        std::string doc = test::readFile(dir.file("n" + std::to_string(i) + ".pdb"));
        if (doc.size() > 44) std::fill(doc.begin() + 36, doc.begin() + 44, '\0');  // the dates
        return doc;
    };
    // Holds the documents of the single calls in memory, as the batch later writes to the same
    // paths.
    std::vector<std::string> alone;
    for (int i = 0; i < 200; ++i) {
        if (i == 117) continue;
        const std::string n = "n" + std::to_string(i);
        // Output and title are spelled out just as the batch derives them, "n5.pdb" and "n5" for
        // n5.rtf. With another title the name field would differ and the documents could not be
        // equal.
        ASSERT_EQ(run({"--jobs", "1", files[static_cast<std::size_t>(i)], dir.file(n + ".pdb"), n}).status, 0);
        alone.push_back(document(i));
    }
    std::vector<std::string> args{"--jobs", "7", "--batch"};
    args.insert(args.end(), files.begin(), files.end());
    const RunResult batch = run(args);
    // A batch answers 1 for a failure of any kind. The file's own code stands in brackets in the
    // output line; here it happens to be 1 too.
    EXPECT_EQ(batch.status, 1);
    EXPECT_EQ(batch.output, "Error processing file " + files[117] + " (1)\n");
    EXPECT_EQ(batch.errors.rfind("velconv: " + files[117] + ": ", 0), 0u) << batch.errors;
    // One newline means one message, so none of the other 199 files was complained about.
    EXPECT_EQ(std::count(batch.errors.begin(), batch.errors.end(), '\n'), 1) << batch.errors;
    // Counts separately because the failed file has no entry: up to 116 both numbers agree, and
    // file 118 is compared with alone[117].
    std::size_t k = 0;
    for (int i = 0; i < 200; ++i) {
        if (i != 117) {
            // A plain truth check, so that a mismatch shows the file's number and not thousands of
            // bytes of both documents.
            EXPECT_TRUE(document(i) == alone[k++]) << i;
        }
    }
}

// Without --batch, many files are checked on several threads: one that is not
// RTF inside, or "-", makes the call a usage error before any is converted.
TEST(CommandLineBatch, ManyFilesAreABatchOnlyWhenEveryOneIsRtf) {
    test::TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 300; ++i) {
        files.push_back(dir.file("r" + std::to_string(i) + ".rtf"));
        test::writeFile(files.back(), "{\\rtf1 x}");
    }
    // Earlier tests in the same process may have left a failure code here.
    failCode = 0;
    std::vector<std::string> args{"prog", "--jobs", "4"};
    args.insert(args.end(), files.begin(), files.end());
    RunResult all = runProgram(args);
    EXPECT_EQ(all.status, 0);
    // runProgram emptied the list first, so this counts one call for each file of this run.
    EXPECT_EQ(calls.size(), 300u);
    for (const char* odd : {"not RTF", "-"}) {
        std::vector<std::string> some = args;
        if (std::string(odd) == "-") {
            // The first three arguments are "prog", "--jobs" and "4", so file 211 stands at 214.
            some[3 + 211] = "-";
        } else {
            test::writeFile(files[211], odd);
        }
        RunResult r = runProgram(some);
        EXPECT_EQ(r.status, 1) << odd;
        EXPECT_EQ(r.output, kUsage) << odd;
        // Not even the good files before number 211 may have been converted: the whole list is
        // checked before the first job starts.
        EXPECT_TRUE(calls.empty()) << odd;
        // Makes the file good again, so that in the next round the "-" is the sole reason for the
        // refusal.
        test::writeFile(files[211], "{\\rtf1 x}");
    }
}

#if defined(__cpp_exceptions)
// A job that throws fails its own file only: named in its place, status 4,
// the other files converted.
ExitCode throwingRtfToDoc(const RtfToDocOptions& o) {
    const std::string input = o.input;
    if (input.find("big") != std::string::npos) throw std::bad_alloc();
    if (input.find("odd") != std::string::npos) throw std::runtime_error("odd");
    return ExitCode::Ok;
}

TEST(CommandLineBatch, AJobThatThrowsFailsItsFileAlone) {
    // With one thread and with three, since an exception on a pool thread must be caught there;
    // one that leaves a thread's function ends the whole program.
    for (const char* jobs : {"1", "3"}) {
        std::vector<std::string> args{"prog", "--jobs", jobs, "--batch", "a.rtf", "big.rtf", "b.rtf", "odd.rtf", "c.rtf"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const int status = runCommandLine(static_cast<int>(args.size()), argv.data(),
                                          JobTable{throwingRtfToDoc, fakeCompress, fakeDocToRtf, fakePalmDoc}, out, err);
        EXPECT_EQ(status, 1) << jobs;
        // Both kinds of exception are reported with code 4, in input order. The text on standard
        // error below tells them apart: running out of memory has a message of its own.
        EXPECT_EQ(readBack(out), "Error processing file big.rtf (4)\nError processing file odd.rtf (4)\n") << jobs;
        EXPECT_EQ(readBack(err),
                  "velconv: big.rtf: out of memory; nothing written for it\n"
                  "velconv: odd.rtf: the conversion failed; nothing written for it\n")
            << jobs;
    }
}
#endif

// Starts the built program without arguments. The usage text must come on standard output with
// status 1, and standard error must stay empty.
TEST(Velconv, PrintsUsageWithProgramNameAsGiven) {
    test::TempDir dir;
    std::string command = std::string(VELCONV_PATH) + " > " + dir.file("out.txt") + " 2> " + dir.file("err.txt");
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The constant is written for a program called "prog". Started by the shell, the program sees
    // the path it was called by as argv[0], so that path must stand in both usage lines.
    std::string usage = kUsage;
    for (std::size_t at; (at = usage.find("prog")) != std::string::npos;) usage.replace(at, 4, VELCONV_PATH);
    EXPECT_EQ(test::readFile(dir.file("out.txt")), usage);
    EXPECT_EQ(test::readFile(dir.file("err.txt")), "");
}

}  // namespace
}  // namespace vel
