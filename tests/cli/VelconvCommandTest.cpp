// The real velconv and veldump, run by the shell in a temporary folder: what
// they leave on disk and what each stream says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "TempDir.h"
#include "cli/CommandLine.h"

namespace vel {
namespace {

struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// Runs a shell command with the folder as its working directory; $VELCONV
// and $VELDUMP name the programs.
ProgramRun runIn(const test::TempDir& dir, const std::string& command) {
    const std::string out = dir.path().parent_path() / (dir.path().filename().string() + ".out");
    const std::string err = dir.path().parent_path() / (dir.path().filename().string() + ".err");
    std::string line = "cd '" + dir.path().string() + "' && VELCONV='" VELCONV_PATH "' VELDUMP='" VELDUMP_PATH
                       "' && { " + command + "; } > '" + out + "' 2> '" + err + "'";
    int status = std::system(line.c_str());
    ProgramRun result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::readFile(out), test::readFile(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
}

const std::string kRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hello.\\par}";

// The old batch recipe hands three names to one call: they read as input,
// output and title. The output, an RTF file by name, stays as it was, whether
// the second or the third name is the one that is not RTF inside.
TEST(Velconv, ThreeRtfNamesNeverReplaceTheSecond) {
    struct Case { const char* name; std::string b; std::string c; };
    const Case cases[] = {
        {"third not RTF inside", kRtf, "plain text"},
        {"second not RTF inside", "plain text", kRtf},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        test::writeFile(dir.file("a.rtf"), kRtf);
        test::writeFile(dir.file("b.rtf"), c.b);
        test::writeFile(dir.file("c.rtf"), c.c);
        ProgramRun r = runIn(dir, "ls *.rtf | xargs -n 16 \"$VELCONV\"");
        EXPECT_NE(r.status, 0) << c.name;  // xargs answers 123 for any failure
        EXPECT_EQ(r.out, "Error processing files (7)\n") << c.name;
        EXPECT_EQ(r.err, "velconv: b.rtf: is an RTF file; it is not replaced by a document\n") << c.name;
        EXPECT_EQ(test::readFile(dir.file("b.rtf")), c.b) << c.name;
        EXPECT_EQ(test::readFile(dir.file("c.rtf")), c.c) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir.file("b.dat"))) << c.name;

        ProgramRun direct = runIn(dir, "\"$VELCONV\" a.rtf b.rtf c.rtf");
        EXPECT_EQ(direct.status, 7) << c.name;
        EXPECT_EQ(test::readFile(dir.file("b.rtf")), c.b) << c.name;
    }
}

// The recipe of the README: names with spaces or a leading dash stay whole,
// a file that is not RTF is named on standard error and the rest convert.
TEST(Velconv, BatchRecipeConvertsWhatItCanAndNamesTheRest) {
    test::TempDir dir;
    for (const char* name : {"my letter.rtf", "-dash.rtf", "good.rtf"}) test::writeFile(dir.file(name), kRtf);
    test::writeFile(dir.file("broken.rtf"), "not RTF inside");
    ProgramRun r = runIn(dir, "printf '%s\\0' *.rtf | xargs -0 \"$VELCONV\" --batch");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "Error processing file broken.rtf (1)\n");
    EXPECT_EQ(r.err, "velconv: broken.rtf: not an RTF file (its first bytes hold no \\rtf)\n");
    for (const char* name : {"my letter.pdb", "-dash.pdb", "good.pdb"}) {
        std::string doc = test::readFile(dir.file(name));
        ASSERT_GT(doc.size(), 78u) << name;
        EXPECT_EQ(doc.substr(60, 8), "VrchVelm") << name;
    }
    EXPECT_EQ(test::readFile(dir.file("my letter.pdb")).substr(0, 10), std::string("my letter\0", 10));
    EXPECT_FALSE(std::filesystem::exists(dir.file("my")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("broken.pdb")));

    ProgramRun direct = runIn(dir, "\"$VELCONV\" --batch good.rtf broken.rtf");
    EXPECT_EQ(direct.status, 1);
}

// A file cut before its last braces converts (status 0) with what it holds;
// a warning names it and the groups left open, for a file, standard input
// and each file of a batch.
TEST(Velconv, FileCutBeforeItsLastBracesConvertsWithAWarning) {
    test::TempDir dir;
    test::writeFile(dir.file("cut.rtf"), "{\\rtf1\\ansi Hello.\\par{\\b world");
    test::writeFile(dir.file("one.rtf"), "{\\rtf1\\ansi Last line.\\par");
    test::writeFile(dir.file("tika.rtf"), test::readFile(VEL_CORPUS_DIR "/tika_bin_control_word.rtf"));
    struct Case { const char* name; const char* command; const char* err; };
    const Case cases[] = {
        {"file", "\"$VELCONV\" cut.rtf cut.pdb T",
         "velconv: cut.rtf: warning: input closed early: 2 groups left open, closed at its end\n"},
        {"standard input", "\"$VELCONV\" - stdin.pdb T < cut.rtf",
         "velconv: -: warning: input closed early: 2 groups left open, closed at its end\n"},
        {"batch", "\"$VELCONV\" --batch one.rtf tika.rtf",
         "velconv: one.rtf: warning: input closed early: 1 group left open, closed at its end\n"
         "velconv: tika.rtf: warning: input closed early: 2 groups left open, closed at its end\n"},
    };
    for (const Case& c : cases) {
        ProgramRun r = runIn(dir, c.command);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
    for (const char* doc : {"cut.pdb", "stdin.pdb"}) {
        ProgramRun back = runIn(dir, std::string("\"$VELCONV\" -d ") + doc + " -");
        EXPECT_EQ(back.status, 0) << doc;
        EXPECT_NE(back.out.find("Hello."), std::string::npos) << doc;
        EXPECT_NE(back.out.find("world"), std::string::npos) << doc;
    }
    EXPECT_NE(runIn(dir, "\"$VELCONV\" -d one.pdb -").out.find("Last line."), std::string::npos);
    EXPECT_EQ(test::readFile(dir.file("tika.pdb")).substr(60, 8), "VrchVelm");
}

// Every failure keeps its line for scripts on standard output and names the
// file and the reason on standard error, with the system's words where the
// system gave the reason.
TEST(Velconv, NamesTheFileAndTheReasonOfEachFailure) {
    struct Case { const char* name; const char* command; int status; const char* err; };
    const Case cases[] = {
        {"missing input", "\"$VELCONV\" missing.rtf o.pdb T", 1,
         "velconv: missing.rtf: cannot be read: No such file or directory\n"},
        {"not RTF", "\"$VELCONV\" plain.txt o.pdb T", 1,
         "velconv: plain.txt: not an RTF file (its first bytes hold no \\rtf)\n"},
        {"parse failure", "\"$VELCONV\" bad.rtf o.pdb T", 5, "velconv: bad.rtf: the RTF could not be parsed\n"},
        {"output folder missing", "\"$VELCONV\" a.rtf no/o.pdb T", 2,
         "velconv: no/o.pdb: cannot be written: No such file or directory\n"},
        {"not a document", "\"$VELCONV\" -d plain.txt o.rtf", 3,
         "velconv: plain.txt: not a readable document database (a Velmora document or a plain PalmDOC file)\n"},
        {"missing document", "\"$VELCONV\" -d none.pdb o.rtf", 2,
         "velconv: none.pdb: cannot be read: No such file or directory\n"},
        {"RTF folder missing", "\"$VELCONV\" -d a.pdb no/o.rtf", 2,
         "velconv: no/o.rtf: cannot be written: No such file or directory\n"},
        {"compress missing", "\"$VELCONV\" -c none.pdb", 2,
         "velconv: none.pdb: cannot be read: No such file or directory\n"},
        {"compress not a document", "\"$VELCONV\" -c plain.txt", 3,
         "velconv: plain.txt: not a readable document database\n"},
    };
    test::TempDir dir;
    test::writeFile(dir.file("a.rtf"), kRtf);
    test::writeFile(dir.file("plain.txt"), "plain text, long enough to be read as a header of some kind or other");
    test::writeFile(dir.file("bad.rtf"), "{\\rtf1\\ansi Hello.\\'zz\\par}");
    ASSERT_EQ(runIn(dir, "\"$VELCONV\" a.rtf a.pdb A").status, 0);
    for (const Case& c : cases) {
        ProgramRun r = runIn(dir, c.command);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, "Error processing files (" + std::to_string(c.status) + ")\n") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.pdb")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.rtf")));
}

const std::string kRtfWithPicture =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 A{\\pict{\\*\\blipuid 0123abcd}\\pngblip 89504e47}\\par}";

// A document whose pictures are in a companion that is gone still converts,
// with placeholders and a warning on standard error; the status stays 0.
TEST(Velconv, WarnsOfAMissingCompanion) {
    test::TempDir dir;
    test::writeFile(dir.file("p.rtf"), kRtfWithPicture);
    ASSERT_EQ(runIn(dir, "\"$VELCONV\" p.rtf p.pdb P").status, 0);
    ASSERT_TRUE(std::filesystem::exists(dir.file("p.dat")));
    ProgramRun whole = runIn(dir, "\"$VELCONV\" -d p.pdb back.rtf");
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.err, "");
    std::filesystem::remove(dir.file("p.dat"));
    ProgramRun r = runIn(dir, "\"$VELCONV\" -d p.pdb back.rtf");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "velconv: p.dat: warning: companion missing or unreadable; 1 picture is a placeholder\n");
}

// "-" reads standard input (a pipe: its first bytes are read once) and
// writes standard output; a document on standard output keeps its pictures,
// as there is no folder for a companion.
TEST(Velconv, DashIsStandardInputAndOutput) {
    test::TempDir dir;
    test::writeFile(dir.file("p.rtf"), kRtfWithPicture);
    ProgramRun toDoc = runIn(dir, "cat p.rtf | \"$VELCONV\" - - P > p.pdb");
    ASSERT_EQ(toDoc.status, 0) << toDoc.err;
    EXPECT_EQ(toDoc.err, "");
    EXPECT_EQ(test::readFile(dir.file("p.pdb")).substr(60, 8), "VrchVelm");
    for (const char* name : {"p.dat", "-", "-.dat"}) EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;

    ProgramRun back = runIn(dir, "cat p.pdb | \"$VELCONV\" -d - - > back.rtf");
    EXPECT_EQ(back.status, 0);
    EXPECT_EQ(back.err, "velconv: -: warning: standard input has no companion .dat; none was read\n");
    EXPECT_NE(test::readFile(dir.file("back.rtf")).find("89504e47"), std::string::npos);  // the picture itself

    ProgramRun named = runIn(dir, "\"$VELCONV\" - named.pdb N < p.rtf && \"$VELCONV\" -d named.pdb - > named.rtf");
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("named.dat")));
    EXPECT_NE(test::readFile(dir.file("named.rtf")).find("89504e47"), std::string::npos);
}

// Failures with standard streams: the converted file alone would be on
// standard output, so the line for scripts joins the messages there; in
// batch mode "-" fails for itself and the rest convert.
TEST(Velconv, DashFailuresKeepStandardOutputClean) {
    struct Case { const char* name; const char* command; int status; const char* out; const char* err; };
    const Case cases[] = {
        {"not RTF from a pipe", "printf 'plain text' | \"$VELCONV\" - o.pdb T", 1, "Error processing files (1)\n",
         "velconv: -: not an RTF file (its first bytes hold no \\rtf)\n"},
        {"parse failure to standard output", "\"$VELCONV\" bad.rtf - T", 5, "",
         "velconv: bad.rtf: the RTF could not be parsed\n"
         "Error processing files (5)\n"},
        {"not a document from a pipe", "printf 'plain text' | \"$VELCONV\" -d - -", 3, "",
         "velconv: -: not a readable document database (a Velmora document or a plain PalmDOC file)\n"
         "Error processing files (3)\n"},
        {"batch", "\"$VELCONV\" --batch - a.rtf", 1, "Error processing file - (2)\n",
         "velconv: -: standard input cannot be converted in batch mode\n"},
        {"compress", "\"$VELCONV\" -c - < a.rtf", 2, "Error processing files (2)\n",
         "velconv: -: standard input cannot be compressed in place\n"},
    };
    test::TempDir dir;
    test::writeFile(dir.file("a.rtf"), kRtf);
    test::writeFile(dir.file("bad.rtf"), "{\\rtf1\\ansi Hello.\\'zz\\par}");
    for (const Case& c : cases) {
        ProgramRun r = runIn(dir, c.command);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
    EXPECT_TRUE(std::filesystem::exists(dir.file("a.pdb")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("-.pdb")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.pdb")));
}

// The name field of a database file, up to its NUL.
std::string storedName(const std::string& path) {
    std::string doc = test::readFile(path);
    std::string field = doc.substr(0, std::min<std::size_t>(doc.size(), 32));
    return field.substr(0, field.find('\0'));
}

// A title given in UTF-8 is stored in Windows-1252; a file named ".rtf" in
// batch mode is titled ".rtf".
TEST(Velconv, StoresTitlesTheHandheldCanShow) {
    test::TempDir dir;
    test::writeFile(dir.file("a.rtf"), kRtf);
    test::writeFile(dir.file(".rtf"), kRtf);
    ProgramRun given = runIn(dir, "\"$VELCONV\" a.rtf a.pdb 'Caf\xC3\xA9 \xE2\x80\x93 \xE6\x97\xA5\xE6\x9C\xAC "
                                  "and more than thirty-one bytes'");
    EXPECT_EQ(given.status, 0) << given.out << given.err;
    EXPECT_EQ(storedName(dir.file("a.pdb")), "Caf\xE9 \x96 ?? and more than thirty-");  // 31 bytes
    for (const char* command : {"\"$VELCONV\" .rtf", "\"$VELCONV\" --batch .rtf"}) {
        std::filesystem::remove(dir.file(".pdb"));
        ProgramRun r = runIn(dir, command);
        EXPECT_EQ(r.status, 0) << command << ": " << r.out << r.err;
        EXPECT_EQ(storedName(dir.file(".pdb")), ".rtf") << command;
    }
}

// A date with its top bit clear is read as seconds since 1970, and the
// listing says so; a date with it set counts from 1904 as before.
TEST(Veldump, ShowsDatesWithTopBitClearAsSeconds1970) {
    test::TempDir dir;
    std::string doc = test::readFile(VEL_CORPUS_DIR "/palmdoc/phppdb_bookmark_test.pdb");
    ASSERT_GT(doc.size(), 78u);
    const std::string unix2023("\x65\x53\xF1\x00", 4);  // 1700000000
    doc.replace(36, 4, unix2023);                            // the creation date
    test::writeFile(dir.file("doc.pdb"), doc);
    ProgramRun r = runIn(dir, "\"$VELDUMP\" doc.pdb");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\n  created 1700000000 (2023-11-14 22:13:20 UTC, read as seconds since 1970)\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  modified 2147483648 (1972-01-19 03:14:08 UTC)\n"), std::string::npos) << r.out;
}

// --help lists every form and option on standard output; both programs
// answer --help and --version with status 0.
TEST(Velconv, HelpAndVersionSucceedOnStandardOutput) {
    test::TempDir dir;
    ProgramRun help = runIn(dir, "\"$VELCONV\" --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* word : {"<input.rtf> <output.pdb> <title>", "-n", "-p(s|p)", "-o", "--batch", "-d", "-c", "--jobs N",
                             "--version"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word << " in\n" << help.out;
    }
    EXPECT_EQ(runIn(dir, "\"$VELCONV\" -n --help").out, help.out);

    const std::string version = programVersion();
    EXPECT_TRUE(testing::internal::RE::FullMatch(version, "[0-9]+\\.[0-9]+\\.[0-9]+")) << version;
    const struct { const char* command; std::string out; } versions[] = {
        {"\"$VELCONV\" --version", "velconv " + version + "\n"},
        {"\"$VELDUMP\" --version", "veldump " + version + "\n"},
    };
    for (const auto& v : versions) {
        ProgramRun r = runIn(dir, v.command);
        EXPECT_EQ(r.status, 0) << v.command;
        EXPECT_EQ(r.out, v.out) << v.command;
        EXPECT_EQ(r.err, "") << v.command;
    }

    ProgramRun dumpHelp = runIn(dir, "\"$VELDUMP\" --help");
    EXPECT_EQ(dumpHelp.status, 0);
    for (const char* word : {"--check", "--version"}) EXPECT_NE(dumpHelp.out.find(word), std::string::npos) << word;
    EXPECT_EQ(runIn(dir, "\"$VELDUMP\"").status, 2);
}

}  // namespace
}  // namespace vel
