// Hostile and broken inputs through the real program: every run must end with
// an exit status 0-7 (never a signal) within its time bound and memory limit,
// must leave its input file byte for byte as it was, and compress-in-place must
// never leave a half-written document where a complete one stood. A failed run
// adds no file to the folder; a successful one no temporary file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DocBytes.h"
#include "TempDir.h"

namespace {

using vel::test::readFile;
using vel::test::TempDir;
using vel::test::writeFile;
using namespace vel::test::docbytes;

#ifdef VEL_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// 1 GiB of address space; sanitizer runtimes reserve far more, so they run without it.
constexpr rlim_t kMemoryLimit = rlim_t{1} << 30;
// Sets both time bounds in runVelconv: the CPU limit of the child, and with ten seconds added the
// wall-clock deadline. Sanitized builds get four times as long.
constexpr int kSecondsLimit = kSanitized ? 240 : 60;

// How one run ended. After a timeout the kill is normally recorded in signal as well, so timedOut
// has to be tested before exited for the failure message to name the real cause.
struct Outcome {
    bool exited = false;
    int status = -1;   // exit status when exited
    int signal = 0;    // terminating signal otherwise
    bool timedOut = false;
};

// Runs the program under test as a child with the given arguments and polls until it ends or the
// deadline passes. Limits are set between fork and exec, so they bind the child alone and not the
// test process.
Outcome runVelconv(const std::vector<std::string>& args) {
    // Owns the strings that argv points into. It must be filled completely before the pointers are
    // taken, because growing the vector moves its strings and would leave the pointers dangling.
    std::vector<std::string> argvStorage{VELCONV_PATH};
    argvStorage.insert(argvStorage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvStorage) argv.push_back(a.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        if (!kSanitized) {
            rlimit mem{kMemoryLimit, kMemoryLimit};
            setrlimit(RLIMIT_AS, &mem);
        }
        // Passing the soft limit raises SIGXCPU, and the hard limit five seconds later kills
        // outright. Without sanitizers that is 60 and 65 CPU seconds, both below the 70 second
        // deadline of the parent, so a busy loop shows up as a signal.
        rlimit cpu{static_cast<rlim_t>(kSecondsLimit), static_cast<rlim_t>(kSecondsLimit + 5)};
        setrlimit(RLIMIT_CPU, &cpu);
        int devnull = ::open("/dev/null", O_WRONLY);
        // Only standard output is silenced; what the program writes to standard error still
        // appears in the test log.
        if (devnull >= 0) {
            dup2(devnull, 1);
        }
        execv(argv[0], argv.data());
        // Reached only when execv fails. 127 lies outside 0-7, so a program that cannot be started
        // fails check even in cases that expect an error. _exit avoids flushing buffers and
        // running exit handlers copied from the parent.
        _exit(127);
    }
    Outcome outcome;
    // Wall-clock bound for a child that hangs without using CPU time, which RLIMIT_CPU would never
    // stop. steady_clock is immune to changes of the system time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kSecondsLimit + 10);
    int wstatus = 0;
    for (;;) {
        // With WNOHANG the call returns 0 while the child still runs, so the loop goes on to test
        // the deadline.
        pid_t r = waitpid(pid, &wstatus, WNOHANG);
        if (r == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Blocks until the killed child is reaped, which avoids a zombie and fills wstatus for
            // the decoding below.
            waitpid(pid, &wstatus, 0);
            outcome.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(wstatus)) {
        outcome.exited = true;
        outcome.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        outcome.signal = WTERMSIG(wstatus);
    }
    return outcome;
}

// ---- the cases ----

enum class Expect { Success, AnyError, AnyStatus };

// One input with the result it must give. make is a function, so inputs as large as 200 MiB are
// built only when the case runs and not when the tests are registered, and the folder need not
// exist before then.
struct HostileCase {
    std::string name;
    // Writes the input files into dir and answers the arguments of the run.
    std::function<std::vector<std::string>(const TempDir&)> make;
    Expect expect;
    // Narrows expect further; check applies both.
    std::vector<int> codes = {};  // when not empty, the status must be one of these
    // googletest finds this by argument-dependent lookup and prints the name instead of a dump of
    // the object's bytes.
    friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }
};

// Lists the names directly inside the folder. Directory iteration has no defined order, so the
// names are sorted to make two listings comparable with ==.
std::vector<std::string> entries(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Writes the bytes and answers the full path, so a call can stand directly in an argument list.
std::string put(const TempDir& dir, const char* name, const Bytes& bytes) {
    writeFile(dir.file(name), bytes);
    return dir.file(name);
}

// Only in.pdb exists before the run. out.rtf is just a path, so if it appears after a failed run,
// check reports it.
std::vector<std::string> toRtf(const TempDir& dir, const Bytes& doc) {
    return {"-d", put(dir, "in.pdb", doc), dir.file("out.rtf")};
}
std::vector<std::string> fromRtf(const TempDir& dir, const Bytes& rtf) {
    return {put(dir, "in.rtf", rtf), dir.file("out.pdb"), "Hostile"};
}

std::vector<HostileCase> rtfCases() {
    // 200 MiB of text under the 1 GiB limit leaves address space for about five copies of it, so a
    // conversion that multiplies its input in memory fails here. Sanitized builds use 20 MiB.
    const std::size_t bigText = kSanitized ? (20u << 20) : (200u << 20);
    return {
        {"DeepNesting", [](const TempDir& d) { return fromRtf(d, "{\\rtf1 " + Bytes(1000000, '{')); },
         Expect::AnyError},
        {"DeepNestingClosed",
         [](const TempDir& d) {
             // The braces balance here, so only the depth of 200000 is unusual and both converting
             // and refusing are accepted.
             return fromRtf(d, "{\\rtf1 " + Bytes(200000, '{') + "x" + Bytes(200000, '}') + "}");
         },
         Expect::AnyStatus},
        {"BinClaimsTwoGigabytes",
         [](const TempDir& d) { return fromRtf(d, "{\\rtf1 a\\bin2147483648 xyz}"); }, Expect::AnyStatus},
        {"BinClaimsNegative", [](const TempDir& d) { return fromRtf(d, "{\\rtf1 a\\bin-5 xyz}"); },
         Expect::AnyStatus},
        {"LongControlWord",
         [](const TempDir& d) { return fromRtf(d, "{\\rtf1 \\" + Bytes(100000, 'b') + " text}"); },
         Expect::AnyStatus},
        {"LongParameter",
         [](const TempDir& d) { return fromRtf(d, "{\\rtf1 \\fs" + Bytes(100000, '9') + " text}"); },
         Expect::AnyStatus},
        {"LongNegativeParameter",
         [](const TempDir& d) { return fromRtf(d, "{\\rtf1 \\li-" + Bytes(100000, '7') + " text}"); },
         Expect::AnyStatus},
        {"HugeRunOfText",
         [bigText](const TempDir& d) { return fromRtf(d, "{\\rtf1 " + Bytes(bigText, 'a') + "}"); },
         Expect::Success},
        // Groups open at the end are closed there: the file converts.
        {"UnclosedGroupAtEnd", [](const TempDir& d) { return fromRtf(d, "{\\rtf1 {\\b bold"); },
         Expect::Success},
        {"NinetyThousandGroupsOpenAtEnd",
         [](const TempDir& d) {
             Bytes rtf = "{\\rtf1 ";
             // Each group is five bytes and is never closed, so the reader reaches the end of
             // about 450 kB with 90001 groups open, counting the outermost.
             for (int i = 0; i < 90000; ++i) rtf += "{\\b x";
             return fromRtf(d, rtf);
         },
         Expect::Success},
        {"FootnoteAndTableOpenAtEnd",
         [](const TempDir& d) {
             // The footnote's own groups are balanced. Still open at the end are the document
             // group, a bold group inside the table cell, and the row itself, which has neither
             // \cell nor \row.
             return fromRtf(d, "{\\rtf1 a{\\footnote b\\par{\\i c{\\b d}}}\\trowd\\cellx100\\pard\\intbl e{\\b f");
         },
         Expect::Success},
        {"FontTableWithoutEnd",
         [](const TempDir& d) { return fromRtf(d, "{\\rtf1{\\fonttbl{\\f0\\fswiss " + Bytes(70000, 'A')); },
         Expect::AnyStatus},
        {"UnclosedPicture",
         [](const TempDir& d) {
             return fromRtf(d, "{\\rtf1 {\\pict{\\*\\blipuid ab}\\pngblip " + Bytes(300000, 'f'));
         },
         Expect::AnyStatus},
        {"PictureWithHugeBin",
         [](const TempDir& d) {
             // 4294967295 is the largest unsigned 32-bit value and becomes -1 if forced into a
             // signed one, while only a few bytes follow.
             return fromRtf(d, "{\\rtf1 {\\pict{\\*\\blipuid ab}\\bin4294967295 abc}}");
         },
         Expect::AnyStatus},
        {"ManyTablesRows",
         [](const TempDir& d) {
             Bytes rtf = "{\\rtf1 ";
             for (int i = 0; i < 3000; ++i) rtf += "\\trowd\\cellx100\\pard\\intbl x\\cell\\row ";
             return fromRtf(d, rtf + "}");
         },
         Expect::AnyStatus},
        {"BadHexEscape", [](const TempDir& d) { return fromRtf(d, "{\\rtf1 a\\'zz b}"); }, Expect::AnyStatus},
        {"NulBytes", [](const TempDir& d) { return fromRtf(d, Bytes("{\\rtf1 a\0b\0\0c}", 14)); },
         Expect::AnyStatus},
        {"WriteToFullDevice",
         [](const TempDir& d) {
             // /dev/full accepts being opened but fails writes with "no space left on device",
             // which tests the error path of output without filling a disk.
             return std::vector<std::string>{put(d, "in.rtf", "{\\rtf1 Some text.\\par}"), "/dev/full", "T"};
         },
         Expect::AnyError, {4, 2}},
    };
}

std::vector<HostileCase> documentCases() {
    return {
        {"SideBlockClaimsFourGigabytes",
         [](const TempDir& d) {
             // The size field is 0xFFFFFFFF with three bytes behind it. The literal is split
             // because a, b and c are hex digits and would otherwise join the last \x escape. The
             // count 9 is six escaped bytes plus three letters.
             Bytes body = prologue() + paragraph() + Bytes("\x06\x03\xFF\xFF\xFF\xFF" "abc", 9);
             return toRtf(d, richDocument({body}));
         },
         Expect::AnyError},
        {"TwelveByteSideBlock",
         [](const TempDir& d) { return toRtf(d, richDocument({Bytes("\x06\x02\xFF\xFF\xFF\xFF" "abcdef", 12)})); },
         Expect::AnyError},
        {"RunClaimsMoreThanThereIs",
         [](const TempDir& d) {
             // The explicit length 10 is needed because the bytes contain NULs, at which a plain C
             // string would end. The claimed 0xFFFF is 65535, against three bytes of text.
             Bytes body = prologue() + paragraph() + Bytes("\x01\xFF\xFF\x00\x18\x00\x00" "abc", 10);
             return toRtf(d, richDocument({body}));
         },
         Expect::AnyError},
        {"FontTableClaims65535",
         [](const TempDir& d) {
             // "Arial" stands apart because its A is a hex digit and would be read as part of
             // \x20.
             Bytes body = prologue() + Bytes("\x80\xFF\xFF\x00\x20" "Arial", 10);
             return toRtf(d, richDocument({body}));
         },
         Expect::AnyError},
        {"SkippedCodeClaimsFourGigabytes",
         [](const TempDir& d) {
             return toRtf(d, richDocument({prologue() + Bytes("\xC0\xFF\xFF\xFF\xFF" "ab", 7)}));
         },
         Expect::AnyError},
        {"InvalidCode",
         [](const TempDir& d) { return toRtf(d, richDocument({prologue() + Bytes("\x3F\x00", 2)})); },
         Expect::AnyError},
        {"HeaderCountsMoreRecordsThanThereAre",
         [](const TempDir& d) { return toRtf(d, richDocument({simpleBody()}, 500)); }, Expect::AnyStatus},
        {"RecordCountBeyondList",
         [](const TempDir& d) {
             Bytes doc = richDocument({simpleBody()});
             // Bytes 76 and 77 of a PDB header hold the record count, high byte first, so this
             // claims 0x7FFF = 32767 records.
             doc[76] = '\x7F';
             doc[77] = '\xFF';
             return toRtf(d, doc);
         },
         Expect::AnyError},
        {"OffsetsOutOfOrder",
         [](const TempDir& d) {
             // Two bodies are needed so that records 1 and 2 both exist. The record list starts at
             // byte 78 with eight bytes per entry, and the first four of an entry are its offset.
             Bytes doc = richDocument({simpleBody(), simpleBody()});
             // Swap the offsets of records 1 and 2.
             for (int i = 0; i < 4; ++i) std::swap(doc[78 + 8 + i], doc[78 + 16 + i]);
             return toRtf(d, doc);
         },
         Expect::AnyStatus},
        {"OffsetPastEnd",
         [](const TempDir& d) {
             Bytes doc = richDocument({simpleBody()});
             // Sets the top byte of record 1's offset, moving it to 0x7F000000 or beyond, about 2
             // GiB into a small file.
             doc[78 + 8] = '\x7F';
             return toRtf(d, doc);
         },
         Expect::AnyStatus},
        {"FirstOffsetNearFourGigabytes",
         [](const TempDir& d) {
             Bytes doc = richDocument({simpleBody()});
             // Makes the first offset 0xFFFFFFF0, 16 below 4 GiB, so adding 16 or more to it in 32
             // bits wraps round to a small number.
             for (int i = 0; i < 4; ++i) doc[78 + i] = i == 3 ? '\xF0' : '\xFF';
             return toRtf(d, doc);
         },
         Expect::AnyError},
        {"SortInfoOffset",
         [](const TempDir& d) {
             Bytes doc = richDocument({simpleBody()});
             // Bytes 56 to 59 of a PDB header are the offset of the sort info block; this sets the
             // lowest of them. The refusal must carry status 3 exactly.
             doc[59] = '\x01';
             return toRtf(d, doc);
         },
         Expect::AnyError, {3}},
        {"CompressedRecordWithBadDistance",
         [](const TempDir& d) {
             Bytes text = Bytes("ab\x80\x00", 4);  // a match reaching before the output's start
             // The header is built from 4096 bytes of text, while the record stored with it has
             // only four.
             std::vector<Record> records{{0, header(6, {Bytes(4096, 'x')})}, {0, text}};
             return toRtf(d, pdb(records));
         },
         Expect::AnyError},
        {"CompressInPlaceOfBrokenCompressedRecord",
         [](const TempDir& d) {
             std::vector<Record> records{{0, header(6, {Bytes(4096, 'x')})}, {0, Bytes("a\x09", 2)}};
             return std::vector<std::string>{"-c", put(d, "in.pdb", pdb(records))};
         },
         Expect::AnyStatus},
        {"CompressInPlaceOfTruncatedHeader",
         [](const TempDir& d) {
             // The header takes 78 bytes and each list entry eight, so a cut at 90 falls four
             // bytes into the second entry.
             return std::vector<std::string>{"-c", put(d, "in.pdb", richDocument({simpleBody()}).substr(0, 90))};
         },
         Expect::AnyError},
        {"CompressInPlaceRefusedOnWrite",
         [](const TempDir& d) {
             // Reads fine, but a database whose name starts with NUL cannot be written.
             Bytes doc = richDocument({simpleBody()});
             doc[0] = '\0';
             return std::vector<std::string>{"-c", put(d, "in.pdb", doc)};
         },
         Expect::AnyError, {4}},
        {"CompressInPlaceOfGoodDocument",
         [](const TempDir& d) {
             return std::vector<std::string>{"-c", put(d, "in.pdb", richDocument({simpleBody(), simpleBody()}))};
         },
         Expect::Success},
        {"DocumentToFullDevice",
         [](const TempDir& d) {
             return std::vector<std::string>{"-d", put(d, "in.pdb", richDocument({simpleBody()})), "/dev/full"};
         },
         Expect::AnyError, {4, 2}},
        {"PlainDocumentToFullDevice",
         [](const TempDir& d) {
             Bytes text(20000, 'p');
             // Cut to 16 bytes, the length of a plain PalmDOC header record.
             std::vector<Record> records{{0, header(1, {text.substr(0, 4096)}).substr(0, 16)},
                                         {0, text.substr(0, 4096)}};
             return std::vector<std::string>{"-d", put(d, "in.pdb", pdb(records, "TEXt", "REAd")),
                                             "/dev/full"};
         },
         Expect::AnyError, {4, 2}},
    };
}

// Runs one case and checks the invariants that hold for every input.
void check(const HostileCase& c) {
    // A fresh folder for each case, so the listings before and after show only what this run did.
    TempDir dir;
    std::vector<std::string> args = c.make(dir);
    // Every existing file named in the arguments is an input that must not change,
    // except the document of compress-in-place, which may only be replaced whole.
    bool compressInPlace = !args.empty() && args[0] == "-c";
    std::vector<std::pair<std::string, std::string>> inputs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The prefix test keeps device paths out. /dev/full exists, but reading it yields zeros
        // without end, so readFile must not get it. The exists test leaves out output paths not
        // yet written.
        if (args[i].rfind(dir.path().string(), 0) == 0 && std::filesystem::exists(args[i])) {
            inputs.emplace_back(args[i], readFile(args[i]));
        }
    }
    // Taken after make has written the inputs and before the program starts, so a difference can
    // only come from the run.
    const std::vector<std::string> before = entries(dir);
    Outcome o = runVelconv(args);
    // Tested first because a timed-out child was killed and would otherwise be reported as an
    // unexplained signal.
    ASSERT_FALSE(o.timedOut) << c.name << ": did not finish in time";
    ASSERT_TRUE(o.exited) << c.name << ": killed by signal " << o.signal;
    EXPECT_GE(o.status, 0) << c.name;
    EXPECT_LE(o.status, 7) << c.name;
    if (c.expect == Expect::Success) {
        EXPECT_EQ(o.status, 0) << c.name;
    }
    // AnyStatus matches neither branch; such a case is held only to the range and the checks on
    // files.
    if (c.expect == Expect::AnyError) {
        EXPECT_NE(o.status, 0) << c.name;
    }
    if (!c.codes.empty()) {
        EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), o.status), c.codes.end())
            << c.name << ": status " << o.status;
    }
    // The name before here means the earlier contents of one file and hides the folder listing of
    // the same name, which is used again after the loop.
    for (const auto& [path, before] : inputs) {
        if (compressInPlace && o.status == 0) continue;  // replaced whole on success
        EXPECT_EQ(readFile(path), before) << c.name << ": input changed: " << path;
    }
    const std::vector<std::string> after = entries(dir);
    // A successful run may add its output file, so the listings are compared only after a failure.
    if (o.status != 0) {
        EXPECT_EQ(after, before) << c.name << ": a failed run left a file";
    }
    // Checked for every status, since a leftover temporary file is wrong after success too.
    for (const std::string& name : after) {
        EXPECT_EQ(name.find(".velconv-"), std::string::npos) << c.name << ": temporary file left: " << name;
    }
}

// Adds nothing to the base but a suite name. The instantiated suites are called Rtf/HostileInput
// and Document/HostileInput, so they do not clash with the plain TEST cases below that use
// HostileInput.
class HostileInput : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, EndsWithAStatusAndLeavesInputAlone) { check(GetParam()); }

// The case name becomes part of the test name, so names must be unique within a list and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rtf, HostileInput, testing::ValuesIn(rtfCases()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Document, HostileInput, testing::ValuesIn(documentCases()),
                         [](const auto& info) { return info.param.name; });

// Every prefix of RTF files with notes and tables converts with what it holds
// or, cut inside a font table, a picture or binary data, is refused (5).
TEST(HostileInput, TruncatedRtfConvertsOrIsRefusedCleanly) {
    std::vector<std::pair<std::string, Bytes>> files = {{"sample", readFile(VEL_SOURCE_DIR "/examples/sample.rtf")}};
    for (const char* name : {"gen_lo_notes.rtf", "gen_pandoc_notes.rtf"}) {
        files.emplace_back(name, readFile(std::string(VEL_CORPUS_DIR) + "/" + name));
    }
    for (const auto& [name, bytes] : files) {
        // An empty file would give no cuts at all, so it is reported here by name.
        ASSERT_FALSE(bytes.empty()) << name;
        int converted = 0;
        int tried = 0;
        // Cuts fall at 8, 69, 130 and so on. Starting at 8 keeps the opening {\rtf1 in each
        // prefix, so the input is still recognisable as RTF.
        for (std::size_t n = 8; n < bytes.size(); n += 61, ++tried) {
            TempDir dir;
            Outcome o = runVelconv(fromRtf(dir, bytes.substr(0, n)));
            ASSERT_TRUE(o.exited && !o.timedOut) << name << " cut at " << n << ": signal " << o.signal;
            EXPECT_TRUE(o.status == 0 || o.status == 5) << name << " cut at " << n << ": status " << o.status;
            if (o.status == 0) ++converted;
        }
        // Most cuts fall in the body, which converts.
        EXPECT_GT(converted, tried / 2) << name;
    }
}

// Every prefix at a step of 97 bytes of real documents: a document made from the
// sample RTF (with its companion) and PalmDOC files written by other programs.
TEST(HostileInput, TruncatedDocumentsAreRefusedCleanly) {
    TempDir dir;
    std::vector<std::pair<std::string, Bytes>> documents;
    std::string made = dir.file("sample.pdb");
    Outcome o = runVelconv({VEL_SOURCE_DIR "/examples/sample.rtf", made, "Sample"});
    // Stops the test, since without this document there would be nothing of this kind to cut.
    ASSERT_TRUE(o.exited && o.status == 0) << "cannot make the sample document";
    documents.emplace_back("sample", readFile(made));
    for (const char* name : {"palmdoc/gpl2_t2p.pdb", "palmdoc/tiny_t2p.pdb", "palmdoc/t2prepo_sample_nc.pdb"}) {
        Bytes bytes = readFile(std::string(VEL_CORPUS_DIR) + "/" + name);
        // A corpus file that reads as empty is passed over, unlike in the RTF test, where it
        // fails.
        if (!bytes.empty()) documents.emplace_back(name, bytes);
    }
    for (const auto& [name, bytes] : documents) {
        // Starts at 0, so the empty file is tried as well, then 97, 194 and so on.
        for (std::size_t n = 0; n < bytes.size(); n += 97) {
            Bytes prefix = bytes.substr(0, n);
            // The lambda holds prefix by reference, which works because check calls it within the
            // same iteration. The slashes in the name are allowed since it appears only in
            // messages, where it tells the mode and the cut.
            HostileCase toRtfCase{name + "/d/" + std::to_string(n),
                                  [&](const TempDir& d) { return toRtf(d, prefix); }, Expect::AnyStatus};
            // A fatal assertion inside check returns from check alone, so the remaining cuts are
            // still tried.
            check(toRtfCase);
            // The same prefix again, now compressed in place in a folder of its own. If the run
            // fails, check requires the cut file to be unchanged.
            HostileCase compressCase{name + "/c/" + std::to_string(n),
                                     [&](const TempDir& d) {
                                         return std::vector<std::string>{"-c", put(d, "in.pdb", prefix)};
                                     },
                                     Expect::AnyStatus};
            check(compressCase);
        }
    }
}

}  // namespace
