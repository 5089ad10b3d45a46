/*
 * Tests an output stream that collects bytes in a temporary file and puts them in place of the
 * destination on commit. The usual order is open, write, optionally flush or sync, then commit;
 * discarding, destroying the stream or a termination signal must leave the folder as it was. The
 * parameterized suite runs each test with an unnamed and with a named temporary file, since the
 * two are cleaned up differently. The remaining tests cover which destination names are accepted,
 * the process-wide deferral of folder syncs, and devices, which are written directly. Tests on
 * ordinary files work in a fresh TempDir and compare its list of names to catch leftovers.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "TempDir.h"
#include "streams/AtomicFileOutputStream.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Lists the names directly in the folder, hidden ones included, so a temporary file left behind
// there shows up. Subfolders are not entered, which is why DestinationNames looks for sub/missing
// separately.
std::set<std::string> entries(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    return names;
}

// writeBytes returns the number of bytes taken, so a short count is treated as a failure just like
// a negative result.
bool write(AtomicFileOutputStream& out, const std::string& text) {
    return out.writeBytes(text.data(), static_cast<unsigned>(text.size())) == static_cast<int>(text.size());
}

// Both kinds of temporary file: unnamed where the system has them, and named.
class AtomicFileOutputStreamKinds : public testing::TestWithParam<bool> {};

TEST_P(AtomicFileOutputStreamKinds, CommitReplacesWholeKeepingTheBits) {
    TempDir dir;
    const std::string path = dir.file("doc.pdb");
    writeFile(path, "old bytes");
    // These bits are 0640, unlike the 0644 that a new file gets under a mask of 022, so finding
    // them after the commit shows that they came from the replaced file.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    AtomicFileOutputStream out;
    ASSERT_EQ(out.open(path.c_str(), LinkPolicy::Follow, GetParam()), OutputOpen::Ok);
    // Small writes across the buffer's end, then one larger than the buffer
    // and than the megabytes the disk is asked to start on as they come:
    // bytes reach the temporary file before the commit, in order.
    std::string text(AtomicFileOutputStream::kBufferSize * 40, ' ');
    // The pattern repeats every 23 characters, which does not divide 1000. Neighbouring pieces
    // therefore start with different letters (the piece at 1000 starts with 'l', as 1000 % 23 is
    // 11), and pieces that are swapped or lost change the text.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 23);
    // put returns the byte it wrote, or -1 on failure. This single byte also shifts all later
    // writes by one.
    ASSERT_EQ(out.put('N'), 'N');
    // The text has to be at least this long, because substr throws when it starts past the end;
    // that needs a kBufferSize of 1750 or more.
    const std::size_t small = 70000;
    for (std::size_t at = 0; at < small; at += 1000) ASSERT_TRUE(write(out, text.substr(at, 1000)));
    ASSERT_TRUE(write(out, text.substr(small)));
    EXPECT_EQ(readFile(path), "old bytes") << "nothing replaced before the commit";
    ASSERT_TRUE(out.commit());
    EXPECT_FALSE(out.isOpen());
    // Compared inside EXPECT_TRUE so that a mismatch does not print both large texts.
    EXPECT_TRUE(readFile(path) == "N" + text);
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The temporary file must be gone as well, not just the old content.
    EXPECT_EQ(entries(dir), std::set<std::string>{"doc.pdb"});
}

// Syncing ahead of the commit replaces nothing; bytes written after it are
// committed too, on a later sync as well.
TEST_P(AtomicFileOutputStreamKinds, SyncBeforeCommitKeepsLaterBytes) {
    TempDir dir;
    const std::string path = dir.file("doc.pdb");
    writeFile(path, "old bytes");
    AtomicFileOutputStream out;
    ASSERT_EQ(out.open(path.c_str(), LinkPolicy::Follow, GetParam()), OutputOpen::Ok);
    ASSERT_TRUE(write(out, "synced "));
    ASSERT_TRUE(out.syncData());
    // Nothing was written since the first sync; a sync with no new bytes still succeeds.
    ASSERT_TRUE(out.syncData());
    EXPECT_EQ(readFile(path), "old bytes");
    ASSERT_TRUE(write(out, "and after"));
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(readFile(path), "synced and after");
    EXPECT_EQ(entries(dir), std::set<std::string>{"doc.pdb"});
    // Nothing open: nothing to sync.
    EXPECT_FALSE(out.syncData());
}

// Parts written from where they lie follow the bytes held before them, in
// order: more parts than one system call takes, empty ones, and one larger
// than the buffer.
TEST_P(AtomicFileOutputStreamKinds, PartsFollowWhatIsHeldInOrder) {
    TempDir dir;
    const std::string path = dir.file("doc.pdb");
    std::vector<std::string> texts;
    // Every seventh string is empty and the others have i % 300 characters, so i = 301 gives none
    // (301 is 7 * 43) and i = 302 gives two. With the two strings added below there are 3002
    // parts, more than the 1024 that Linux takes in one writev call.
    for (int i = 0; i < 3000; ++i) texts.push_back(std::string(static_cast<std::size_t>(i % 7 == 0 ? 0 : i % 300), static_cast<char>('a' + i % 26)));
    texts.push_back(std::string(AtomicFileOutputStream::kBufferSize * 3, 'z'));
    texts.push_back("end");
    // The spans point into the strings of texts, so they are built after the last push_back: a
    // reallocation would move the short strings and leave the spans dangling. The strings must
    // also stay unchanged until the last writeParts.
    std::vector<std::span<const uint8_t>> parts;
    std::string expected = "head";
    for (const std::string& t : texts) {
        parts.emplace_back(reinterpret_cast<const uint8_t*>(t.data()), t.size());
        expected += t;
    }
    AtomicFileOutputStream out;
    ASSERT_EQ(out.open(path.c_str(), LinkPolicy::Follow, GetParam()), OutputOpen::Ok);
    ASSERT_TRUE(write(out, "head"));
    ASSERT_TRUE(out.writeParts(parts));
    // An empty list of parts is a success that adds nothing.
    ASSERT_TRUE(out.writeParts({}));
    ASSERT_TRUE(out.commit());
    EXPECT_TRUE(readFile(path) == expected);
    // Closed: nothing is written.
    EXPECT_FALSE(out.writeParts(parts));
}

TEST_P(AtomicFileOutputStreamKinds, AnythingButACommitLeavesTheFolderAsItWas) {
    TempDir dir;
    const std::string kept = dir.file("kept.rtf");
    writeFile(kept, "old bytes");
    // Runs once over an existing file and once over a name that does not exist yet, which must not
    // appear.
    for (const std::string& path : {kept, dir.file("new.rtf")}) {
        {
            AtomicFileOutputStream out;
            ASSERT_EQ(out.open(path.c_str(), LinkPolicy::Follow, GetParam()), OutputOpen::Ok);
            // One byte more than the buffer holds, so data has gone to the temporary file before
            // the destructor has to get rid of it.
            ASSERT_TRUE(write(out, std::string(AtomicFileOutputStream::kBufferSize + 1, 'x')));
        }  // destroyed
        AtomicFileOutputStream out;
        ASSERT_EQ(out.open(path.c_str(), LinkPolicy::Follow, GetParam()), OutputOpen::Ok);
        ASSERT_TRUE(write(out, "abc"));
        out.discard();
        // After discard the stream counts as closed: commit reports failure and put returns -1,
        // and neither brings the dropped bytes back.
        EXPECT_FALSE(out.commit());
        EXPECT_EQ(out.put('a'), -1);
        EXPECT_EQ(entries(dir), std::set<std::string>{"kept.rtf"}) << path;
        EXPECT_EQ(readFile(kept), "old bytes");
    }
}

TEST_P(AtomicFileOutputStreamKinds, NewFileGetsTheUsualBits) {
    TempDir dir;
    const std::string path = dir.file("new.pdb");
    // The expected bits depend on the mask, so it is fixed here: 0666 without 022 is 0644. It
    // stays in force until after the commit, whichever step applies it.
    const mode_t previous = ::umask(022);
    AtomicFileOutputStream out;
    ASSERT_EQ(out.open(path.c_str(), LinkPolicy::Follow, GetParam()), OutputOpen::Ok);
    ASSERT_TRUE(write(out, "abc"));
    ASSERT_TRUE(out.commit());
    ::umask(previous);
    EXPECT_EQ(readFile(path), "abc");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                  fs::perms::group_read | fs::perms::others_read);
}

// A named temporary file is removed by a termination signal too (an unnamed
// one has no name to leave).
TEST_P(AtomicFileOutputStreamKinds, TerminationSignalLeavesTheFolderAsItWas) {
    TempDir dir;
    const std::string path = dir.file("kept.pdb");
    writeFile(path, "old bytes");
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        // The signal has to end a process, so the streams are opened in a child and the parent
        // looks at the folder afterwards.
        pid_t pid = fork();
        if (pid == 0) {
            // Two streams are open at once, so the clean-up has to cover every open temporary file
            // and not just the latest.
            AtomicFileOutputStream out, second;
            bool ok = out.open(path.c_str(), LinkPolicy::Follow, GetParam()) == OutputOpen::Ok &&
                      second.open(dir.file("new.dat").c_str(), LinkPolicy::Refuse, GetParam()) == OutputOpen::Ok &&
                      write(out, std::string(AtomicFileOutputStream::kBufferSize + 1, 'x')) && out.flush() == 0;
            // Not expected to return. If it does, the child exits with 0, and the parent's
            // WIFSIGNALED check fails; a failed setup exits with 1 and is caught by the same
            // check.
            if (ok) ::raise(sig);
            // _exit runs no destructors. A normal return would let the streams remove their own
            // files and would carry on with the test run inside the child.
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << sig;
        // The process must still die of the signal itself, so that whoever started it sees the
        // true cause and not an ordinary exit code.
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(entries(dir), std::set<std::string>{"kept.pdb"}) << "signal " << sig;
        EXPECT_EQ(readFile(path), "old bytes");
    }
}

INSTANTIATE_TEST_SUITE_P(Temporary, AtomicFileOutputStreamKinds, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

// What each kind of destination name is answered, and what a commit then writes where.
TEST(AtomicFileOutputStream, DestinationNames) {
    // Paths are relative to the case's folder. written is read for Ok cases alone and is nullptr
    // in the others.
    struct Case {
        const char* name;
        const char* path;  // in the folder made below
        LinkPolicy links;
        OutputOpen expected;
        const char* written;  // the file that holds "new" after the commit, if Ok
    };
    // The same name can be answered differently by policy: "link" with Follow replaces sub/target
    // and keeps the link, while with Refuse it is answered with SymbolicLink and nothing is
    // touched. A trailing slash is NotAFile even though "fresh" does not exist, and a path through
    // a missing folder or through a plain file is Failed.
    const Case cases[] = {
        {"PlainFile", "plain", LinkPolicy::Refuse, OutputOpen::Ok, "plain"},
        {"NewFile", "fresh", LinkPolicy::Refuse, OutputOpen::Ok, "fresh"},
        {"FollowedLinkReplacesTarget", "link", LinkPolicy::Follow, OutputOpen::Ok, "sub/target"},
        {"FollowedDanglingLinkCreatesTarget", "dangling", LinkPolicy::Follow, OutputOpen::Ok, "sub/missing"},
        {"RefusedLink", "link", LinkPolicy::Refuse, OutputOpen::SymbolicLink, nullptr},
        {"RefusedDanglingLink", "dangling", LinkPolicy::Refuse, OutputOpen::SymbolicLink, nullptr},
        {"HardLinked", "hard1", LinkPolicy::Follow, OutputOpen::HardLinked, nullptr},
        {"Folder", "sub", LinkPolicy::Follow, OutputOpen::NotAFile, nullptr},
        {"LinkToFolder", "linkToSub", LinkPolicy::Follow, OutputOpen::NotAFile, nullptr},
        {"TrailingSlash", "fresh/", LinkPolicy::Follow, OutputOpen::NotAFile, nullptr},
        {"MissingFolder", "nowhere/file", LinkPolicy::Follow, OutputOpen::Failed, nullptr},
        {"FolderIsAFile", "plain/file", LinkPolicy::Follow, OutputOpen::Failed, nullptr},
        {"LinkLoop", "loop", LinkPolicy::Follow, OutputOpen::Failed, nullptr},
    };
    for (const Case& c : cases) {
        // The folder is built anew for each case, because a commit changes it.
        TempDir dir;
        fs::create_directory(dir.path() / "sub");
        writeFile(dir.file("plain"), "old");
        writeFile(dir.file("sub/target"), "old");
        writeFile(dir.file("hard1"), "old");
        // hard1 and hard2 are two names of one file. Replacing hard1 with a new file would part
        // them and leave hard2 with the old bytes, so open answers HardLinked.
        fs::create_hard_link(dir.file("hard1"), dir.file("hard2"));
        fs::create_symlink("sub/target", dir.file("link"));
        fs::create_symlink("sub/missing", dir.file("dangling"));
        fs::create_symlink("sub", dir.file("linkToSub"));
        // A link to itself, which the system can never resolve to a file.
        fs::create_symlink("loop", dir.file("loop"));
        const std::set<std::string> before = entries(dir);

        AtomicFileOutputStream out;
        EXPECT_EQ(out.open(dir.file(c.path).c_str(), c.links), c.expected) << c.name;
        if (c.expected != OutputOpen::Ok) {
            // Every refusal sets an error code, including those decided by the kind of file, such
            // as HardLinked.
            EXPECT_NE(out.error(), 0) << c.name;
            EXPECT_FALSE(write(out, "new")) << c.name;
            EXPECT_FALSE(out.commit()) << c.name;
            EXPECT_EQ(entries(dir), before) << c.name;
            EXPECT_FALSE(fs::exists(dir.file("sub/missing"))) << c.name;
            for (const char* name : {"plain", "sub/target", "hard1", "hard2"}) {
                EXPECT_EQ(readFile(dir.file(name)), "old") << c.name << ": " << name;
            }
            continue;
        }
        ASSERT_TRUE(write(out, "new")) << c.name;
        ASSERT_TRUE(out.commit()) << c.name;
        EXPECT_EQ(readFile(dir.file(c.written)), "new") << c.name;
        // A commit through a link must write the target and leave the link itself a link.
        EXPECT_TRUE(fs::is_symlink(dir.file("link"))) << c.name;
        EXPECT_TRUE(fs::is_symlink(dir.file("dangling"))) << c.name;
    }
}

// The count includes the descriptor that the iterator itself holds. It is there in every call, so
// differences between two counts are still exact.
std::size_t openDescriptors() {
    const fs::directory_iterator fds("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(fs::begin(fds), fs::end(fds)));
}

// Deferred folder syncs: every commit is in place at once, more folders than
// are kept waiting sync their own, and the end leaves no descriptor open.
TEST(AtomicFileOutputStream, DeferredFolderSyncsCommitAtOnceAndHoldNothingAfter) {
    if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc/self/fd";
    TempDir dir;
    // Four more folders than can be kept waiting, so both the deferred and the immediate path are
    // taken.
    const std::size_t folders = AtomicFileOutputStream::kMaxDeferredFolders + 4;
    for (std::size_t f = 0; f < folders; ++f) fs::create_directory(dir.path() / std::to_string(f));
    const std::size_t before = openDescriptors();
    // Deferral is state of the whole process, not of one stream. It lasts until
    // syncDeferredFolders, which has to be called before later commits are expected to sync by
    // themselves.
    AtomicFileOutputStream::deferFolderSyncs();
    // The second round commits into the same folders again, with named temporary files this time.
    // The descriptor count below must not grow from it, so a folder already waiting is not held
    // twice.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t f = 0; f < folders; ++f) {
            const std::string path = dir.file(std::to_string(f) + "/doc" + std::to_string(round));
            AtomicFileOutputStream out;
            ASSERT_EQ(out.open(path.c_str(), LinkPolicy::Refuse, round == 0), OutputOpen::Ok);
            ASSERT_TRUE(write(out, path));
            ASSERT_TRUE(out.commit());
            EXPECT_EQ(readFile(path), path);
        }
    }
    EXPECT_EQ(openDescriptors(), before + AtomicFileOutputStream::kMaxDeferredFolders);
    AtomicFileOutputStream::syncDeferredFolders();
    EXPECT_EQ(openDescriptors(), before);
    AtomicFileOutputStream out;
    ASSERT_EQ(out.open(dir.file("after").c_str(), LinkPolicy::Refuse), OutputOpen::Ok);
    // A commit with nothing written is valid too.
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(openDescriptors(), before) << "no longer deferring";
}

TEST(AtomicFileOutputStream, DeviceIsWrittenDirectlyOrRefused) {
    if (!fs::exists("/dev/full") || !fs::exists("/dev/null")) GTEST_SKIP() << "no /dev/full or /dev/null";
    AtomicFileOutputStream out;
    // Refuse turns a device away, while Follow opens it. The same object is opened again after a
    // refusal and after a commit, so neither leaves it unusable.
    EXPECT_EQ(out.open("/dev/null", LinkPolicy::Refuse), OutputOpen::NotAFile);
    ASSERT_EQ(out.open("/dev/null", LinkPolicy::Follow), OutputOpen::Ok);
    ASSERT_TRUE(write(out, "gone"));
    EXPECT_TRUE(out.commit());
    // The device node must still be there; putting a temporary file in its place would have turned
    // it into an ordinary file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // Every write to /dev/full fails for lack of space. The four bytes fit in the buffer, so the
    // failure first shows at the flush, and the commit after it must fail too.
    ASSERT_EQ(out.open("/dev/full", LinkPolicy::Follow), OutputOpen::Ok);
    ASSERT_TRUE(write(out, "held")) << "held in the buffer";
    EXPECT_EQ(out.flush(), -1);
    EXPECT_TRUE(out.hadError());
    EXPECT_FALSE(out.commit());
}

}  // namespace
}  // namespace vel
