// Outputs through the real program: a run that fails at any stage leaves the
// folder it writes to exactly as it was (no replaced, emptied, partial or
// stray file), a kill during compress-in-place leaves the old file or the new
// one and nothing else, and names the program derives never follow a link.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using vel::test::readFile;
using vel::test::TempDir;
using vel::test::writeFile;

struct RunOptions {
    rlim_t fileSizeLimit = RLIM_INFINITY;  // a full file system after this many bytes of one file
};

struct RunResult {
    int status = -1;  // exit status, -1 when killed
    std::string out;
    std::string err;
};

// Starts velconv in dir with standard output and error going to the files given.
pid_t start(const std::vector<std::string>& args, const fs::path& dir, const RunOptions& options,
            const std::string& outFile, const std::string& errFile) {
    std::vector<std::string> storage{VELCONV_PATH};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (options.fileSizeLimit != RLIM_INFINITY) {
            // The write that passes the limit fails with EFBIG instead of killing.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0) _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

RunResult run(const std::vector<std::string>& args, const fs::path& dir, const RunOptions& options = {}) {
    TempDir logs;  // outside dir, so that the logs are no strays there
    pid_t pid = start(args, dir, options, logs.file("out"), logs.file("err"));
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    RunResult r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = readFile(logs.file("out"));
    r.err = readFile(logs.file("err"));
    return r;
}

// Every entry under dir: files by content, links by target, folders by name.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::string name = e.path().lexically_relative(dir).string();
        if (e.is_symlink()) all[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory()) all[name] = "folder";
        else all[name] = readFile(e.path().string());
    }
    return all;
}

// Text in words, so that compression has work but the bytes stay many.
std::string words(std::size_t bytes, unsigned seed) {
    static const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "velmora", "handheld",
                                         "record", "text", "line", "word"};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < bytes) {
        text += kWords[random() % 10];
        text += std::to_string(random() % 1000) + " ";
    }
    return text;
}

// A picture of random bytes: its companion cannot compress much.
std::string pictureRtf(std::size_t pictureBytes) {
    std::mt19937 random(7);
    std::string hex;
    const char* digits = "0123456789abcdef";
    for (std::size_t i = 0; i < pictureBytes * 2; ++i) hex += digits[random() % 16];
    return "{\\rtf1\\ansi Picture: {\\pict{\\*\\blipuid 00ff}\\pngblip " + hex + "}\\par}";
}

const char* const kSmallRtf = "{\\rtf1\\ansi Hello \\b world\\b0\\par}";

// An existing destination whose every byte must survive a failed run.
const char* const kKeep = "keep me, byte for byte\n";

struct FailureCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    RunOptions options = {};
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

// The folder every failure case runs in: inputs, and outputs of an earlier run.
void makeInputs(const TempDir& dir) {
    writeFile(dir.file("notes.txt"), "plain notes, not a document\n");
    writeFile(dir.file("small.rtf"), kSmallRtf);
    writeFile(dir.file("bad.rtf"), "{\\rtf1 a bad escape \\'zz}");
    writeFile(dir.file("deep.rtf"), "{\\rtf1 " + std::string(200000, '{'));
    writeFile(dir.file("big.rtf"), "{\\rtf1 " + words(40000, 1) + "}");
    writeFile(dir.file("picture.rtf"), pictureRtf(20000));
    for (const char* name : {"keep.rtf", "keep.pdb", "keep.dat", "bad.pdb"}) writeFile(dir.file(name), kKeep);
    fs::create_directory(dir.path() / "sub");
    RunResult made = run({"-n", "big.rtf", "sub/big.pdb", "Big"}, dir.path());
    ASSERT_EQ(made.status, 0) << made.out << made.err;
}

const FailureCase kFailures[] = {
    {"NotADocumentToRtf", {"-d", "notes.txt", "keep.rtf"}, 3},
    {"MissingDocumentToRtf", {"-d", "missing.pdb", "keep.rtf"}, 2},
    {"MissingRtf", {"missing.rtf", "keep.pdb", "T"}, 1},
    {"NotRtf", {"notes.txt", "keep.pdb", "T"}, 1},
    {"BadEscape", {"bad.rtf", "keep.pdb", "T"}, 5},
    {"NestingTooDeep", {"deep.rtf", "keep.pdb", "T"}, 5},
    {"EmptyTitle", {"small.rtf", "keep.pdb", ""}, 4},
    {"FullDiskDocument", {"-n", "big.rtf", "keep.pdb", "T"}, 4, {8192}},
    {"FullDiskNewDocument", {"-n", "big.rtf", "sub/new.pdb", "T"}, 4, {8192}},
    {"FullDiskCompanion", {"picture.rtf", "keep.pdb", "T"}, 4, {8192}},
    {"FullDiskRtf", {"-d", "sub/big.pdb", "keep.rtf"}, 4, {8192}},
    {"FullDiskCompressInPlace", {"-c", "sub/big.pdb"}, 4, {8192}},
    {"FolderMissing", {"small.rtf", "nowhere/out.pdb", "T"}, 2},
    {"FolderIsAFile", {"small.rtf", "notes.txt/out.pdb", "T"}, 2},
    {"RtfIntoMissingFolder", {"-d", "sub/big.pdb", "nowhere/out.rtf"}, 2},
    {"OutputIsAFolder", {"small.rtf", "sub", "T"}, 2},
    {"BatchOfBrokenFiles", {"bad.rtf", "deep.rtf"}, 1},
    {"BatchRunOutOfSpace", {"-n", "big.rtf"}, 1, {8192}},
};

class FailedRun : public testing::TestWithParam<FailureCase> {};

TEST_P(FailedRun, LeavesTheFolderAsItWas) {
    const FailureCase& c = GetParam();
    TempDir dir;
    makeInputs(dir);
    const auto before = snapshot(dir.path());
    RunResult r = run(c.args, dir.path(), c.options);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(EveryStage, FailedRun, testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the right to write the folder nothing can be replaced; root has
// that right everywhere, so the case needs another user.
TEST(FailedRun, ReadOnlyFolderKeepsItsFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes any folder";
    TempDir dir;
    writeFile(dir.file("small.rtf"), kSmallRtf);
    fs::create_directory(dir.path() / "ro");
    writeFile(dir.file("ro/keep.pdb"), kKeep);
    fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    const auto before = snapshot(dir.path());
    EXPECT_EQ(run({"small.rtf", "ro/keep.pdb", "T"}, dir.path()).status, 2);
    EXPECT_EQ(snapshot(dir.path()), before);
    fs::permissions(dir.path() / "ro", fs::perms::owner_all);
}

TEST(SuccessfulRun, ReplacesWholeAndLeavesNoStrayFile) {
    TempDir dir;
    writeFile(dir.file("picture.rtf"), pictureRtf(2000));
    writeFile(dir.file("keep.pdb"), kKeep);
    writeFile(dir.file("keep.dat"), kKeep);
    writeFile(dir.file("keep.rtf"), kKeep);
    ASSERT_EQ(run({"picture.rtf", "keep.pdb", "T"}, dir.path()).status, 0);
    ASSERT_EQ(run({"-d", "keep.pdb", "keep.rtf"}, dir.path()).status, 0);
    auto after = snapshot(dir.path());
    EXPECT_EQ(after.size(), 4u);
    EXPECT_NE(after["keep.pdb"], kKeep);
    EXPECT_NE(after["keep.dat"], kKeep);
    EXPECT_NE(after["keep.rtf"].find("\\pngblip"), std::string::npos) << "the picture came back";
}

// ---- links ----

TEST(OutputLinks, DerivedNamesNeverFollowALink) {
    struct Case {
        const char* name;
        const char* link;    // planted in the shared folder
        const char* target;  // relative to the shared folder
        std::vector<std::string> args;
        int status;
        const char* message;  // the name in the line on standard error
    };
    const Case cases[] = {
        {"BatchOutput", "a.pdb", "../victim/file", {"a.rtf"}, 1, "a.pdb"},
        {"BatchOutputDangling", "a.pdb", "../victim/new", {"a.rtf"}, 1, "a.pdb"},
        {"BatchCompanion", "p.dat", "../victim/file", {"p.rtf"}, 1, "p.dat"},
        {"CompanionOfAGivenName", "p.dat", "../victim/file", {"p.rtf", "p.pdb", "T"}, 2, "p.dat"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::create_directory(dir.path() / "shared");
        fs::create_directory(dir.path() / "victim");
        writeFile(dir.file("victim/file"), kKeep);
        writeFile(dir.file("shared/a.rtf"), kSmallRtf);
        writeFile(dir.file("shared/p.rtf"), pictureRtf(100));
        fs::create_symlink(c.target, dir.path() / "shared" / c.link);
        const auto before = snapshot(dir.path());
        RunResult r = run(c.args, dir.path() / "shared");
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(snapshot(dir.path()), before) << c.name;
        EXPECT_NE(r.out.find("Error processing file"), std::string::npos) << c.name << ": " << r.out;
        EXPECT_NE(r.err.find(std::string("velconv: ") + c.message + ": is a symbolic link"), std::string::npos)
            << c.name << ": " << r.err;
    }
}

TEST(OutputLinks, AGivenNameThatIsALinkHasItsTargetReplaced) {
    TempDir dir;
    fs::create_directory(dir.path() / "real");
    writeFile(dir.file("small.rtf"), kSmallRtf);
    writeFile(dir.file("real/doc.pdb"), kKeep);
    writeFile(dir.file("real/doc.rtf"), kKeep);
    fs::create_symlink("real/doc.pdb", dir.path() / "doc.pdb");
    fs::create_symlink("real/doc.rtf", dir.path() / "back.rtf");
    fs::create_symlink("real/new.pdb", dir.path() / "dangling.pdb");
    ASSERT_EQ(run({"small.rtf", "doc.pdb", "T"}, dir.path()).status, 0);
    ASSERT_EQ(run({"-d", "doc.pdb", "back.rtf"}, dir.path()).status, 0);
    ASSERT_EQ(run({"small.rtf", "dangling.pdb", "T"}, dir.path()).status, 0);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "doc.pdb"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "back.rtf"));
    EXPECT_NE(readFile(dir.file("real/doc.rtf")).find("world"), std::string::npos);
    EXPECT_EQ(readFile(dir.file("real/new.pdb")).substr(0, 2), std::string("T\0", 2));
    EXPECT_EQ(snapshot(dir.path()).size(), 8u) << "the input, three links, the folder and its three files";
}

// ---- compress in place ----

TEST(CompressInPlace, KeepsModeAndOwnerAndRefusesHardLinks) {
    TempDir dir;
    writeFile(dir.file("big.rtf"), "{\\rtf1 " + words(20000, 2) + "}");
    ASSERT_EQ(run({"-n", "big.rtf", "doc.pdb", "T"}, dir.path()).status, 0);
    const std::string path = dir.file("doc.pdb");
    const std::string original = readFile(path);

    fs::create_hard_link(path, dir.file("other.pdb"));
    const auto before = snapshot(dir.path());
    RunResult refused = run({"-c", "doc.pdb"}, dir.path());
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "Error processing files (2)\n");
    EXPECT_NE(refused.err.find("velconv: doc.pdb: has other hard links"), std::string::npos) << refused.err;
    EXPECT_EQ(snapshot(dir.path()), before);
    fs::remove(dir.file("other.pdb"));

    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    uid_t owner = st.st_uid;
    gid_t group = st.st_gid;
    if (geteuid() == 0) {  // only root may give a file away
        owner = 4242;
        group = 4343;
        ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    }
    ASSERT_EQ(run({"-c", "doc.pdb"}, dir.path()).status, 0);
    EXPECT_LT(readFile(path).size(), original.size());
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
}

// Whether the folder takes unnamed files; on one that does not, a SIGKILL can
// leave the named temporary file behind.
bool takesUnnamedFiles(const fs::path& dir) {
#ifdef O_TMPFILE
    int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
#else
    (void)dir;
    return false;
#endif
}

TEST(CompressInPlace, KilledRunsLeaveTheOldFileOrTheNewOneAndNothingElse) {
    TempDir dir;
    writeFile(dir.file("big.rtf"), "{\\rtf1 " + words(3u << 20, 3) + "}");
    ASSERT_EQ(run({"-n", "big.rtf", "doc.pdb", "T"}, dir.path()).status, 0);
    fs::remove(dir.file("big.rtf"));
    const std::string path = dir.file("doc.pdb");
    const std::string original = readFile(path);

    // Clean runs give the compressed file and how long a run takes: the
    // shortest of three, so that one slowed by the machine's load does not
    // spread the kills past the end of every run.
    auto duration = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 3; ++i) {
        writeFile(path, original);
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(run({"-c", "doc.pdb"}, dir.path()).status, 0);
        duration = std::min(duration, std::chrono::steady_clock::now() - t0);
    }
    const std::string compressed = readFile(path);
    ASSERT_LT(compressed.size(), original.size());
    const bool strict = takesUnnamedFiles(dir.path());

    TempDir logs;
    const int signals[] = {SIGTERM, SIGINT, SIGHUP, SIGKILL};
    constexpr int kRuns = 48;
    int killed = 0;
    for (int i = 0; i < kRuns; ++i) {
        writeFile(path, original);
        const int sig = signals[i % 4];
        // Spread over the whole run, from its start to a little past its end.
        const auto delay = duration * (i + 1) / (kRuns - 8);
        pid_t pid = start({"-c", "doc.pdb"}, dir.path(), {}, logs.file("out"), logs.file("err"));
        std::this_thread::sleep_for(delay);
        kill(pid, sig);
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        if (WIFSIGNALED(wstatus)) ++killed;
        else EXPECT_EQ(WEXITSTATUS(wstatus), 0) << "run " << i;
        const std::string after = readFile(path);
        EXPECT_TRUE(after == original || after == compressed) << "run " << i << ": a torn file";
        if (strict && sig == SIGKILL) {
            // An unnamed file gets its name just before the rename over the
            // old one: a kill between those two calls leaves that name, a
            // full copy of the new file, and nothing else.
            for (const auto& [name, content] : snapshot(dir.path())) {
                if (name == "doc.pdb") continue;
                EXPECT_EQ(name.rfind(".doc.pdb.velconv-", 0), 0u) << "run " << i << ": " << name;
                EXPECT_EQ(content, compressed) << "run " << i << ": " << name;
                fs::remove(dir.path() / name);
            }
        }
        if (strict || sig != SIGKILL) {
            EXPECT_EQ(snapshot(dir.path()).size(), 1u) << "run " << i << ", signal " << sig;
        }
    }
    EXPECT_GT(killed, kRuns / 4) << "too few runs were caught before their end";
}

}  // namespace
