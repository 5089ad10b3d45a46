#include "streams/AtomicFileOutputStream.h"

#include <array>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>
#include <random>
#include <utility>

namespace vel {

namespace {

// Links followed when resolving a dangling chain, as the kernel allows.
constexpr int kMaxLinkHops = 40;
constexpr int kNameAttempts = 100;

std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A fresh hidden name for the temporary file of the destination called name,
// in the same folder. The device is shared by the threads that write files.
std::string temporaryName(const std::string& name) {
    static std::mutex guard;
    static std::random_device random;
    unsigned value = 0;
    {
        std::lock_guard<std::mutex> lock(guard);
        value = static_cast<unsigned>(random());
    }
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", value);
    return "." + name + ".velconv-" + suffix;
}

// Whether an unnamed file can be named: through /proc (checked at the first
// open, which falls back to a named temporary file without it), and directly
// from its descriptor (AT_EMPTY_PATH, which needs a privilege; refused once,
// it is not tried again). Process-wide, as neither changes while it runs.
std::atomic<bool> procSeen{false};
std::atomic<bool> emptyPathRefused{false};

// Gives the unnamed file fd the name name in the folder at; false with errno
// set (EEXIST when the name is taken).
bool linkUnnamed(int fd, int at, const std::string& name) {
    if (!emptyPathRefused.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", at, name.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL) return false;
        emptyPathRefused.store(true, std::memory_order_relaxed);
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), at, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The last name of a chain of symbolic links that ends in nothing: where a
// write through the chain creates the file. Empty (errno set) on a loop or
// an unreadable link.
std::string danglingTarget(std::string path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? path : std::string();
        if (!S_ISLNK(st.st_mode)) {
            errno = EEXIST;  // appeared meanwhile
            return std::string();
        }
        char link[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), link, sizeof link);
        if (n < 0) return std::string();
        if (n == 0 || static_cast<std::size_t>(n) == sizeof link) {
            errno = ENAMETOOLONG;
            return std::string();
        }
        std::string next(link, static_cast<std::size_t>(n));
        path = next.front() == '/' ? next : folderOf(path) + "/" + next;
    }
    errno = ELOOP;
    return std::string();
}

// Termination signals held back while the temporary file has a name, so that
// a kill by any of them cannot leave the name behind. SIGKILL cannot be held.
class TerminationSignalsHeld {
public:
    TerminationSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, s);
        active = ::sigprocmask(SIG_BLOCK, &held, &previous) == 0;
    }
    ~TerminationSignalsHeld() {
        if (active) ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
    TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
    TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

private:
    sigset_t previous;
    bool active = false;
};

// Named temporary files that a termination signal removes before the process
// ends, so that neither the named fallback nor an unnamed file's short-lived
// name leaves anything behind unless killed by SIGKILL. Several threads write
// files at once (batch mode), and a process-wide signal may arrive on any of
// them: the slots are shared, taken and given back under a lock, and read by
// the handler without one. Fixed slots, as a handler may not allocate: two
// files at a time for each of the most threads a run may have.
constexpr int kCleanupSlots = 2 * 256 + 8;
constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kSignalCount = sizeof kTerminationSignals / sizeof kTerminationSignals[0];

volatile sig_atomic_t slotUsed[kCleanupSlots] = {};
char slotPath[kCleanupSlots][PATH_MAX];
int slotsInUse = 0;  // under slotLock
std::mutex slotLock;
struct sigaction previousActions[kSignalCount];
bool handlerInstalled[kSignalCount] = {};

extern "C" void removeTemporariesAndDie(int signalNumber) {
    for (int i = 0; i < kCleanupSlots; ++i) {
        if (slotUsed[i] != 0) (void)::unlink(slotPath[i]);
    }
    // Ends the process as the signal would have: pending until the handler returns.
    (void)::signal(signalNumber, SIG_DFL);
    (void)::raise(signalNumber);
}

// A slot for path, or -1 when none is free. The handler is installed only
// for signals whose action is the default: a program's own handling stays.
int registerTemporary(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    std::lock_guard<std::mutex> lock(slotLock);
    int free = -1;
    for (int i = 0; i < kCleanupSlots && free < 0; ++i) {
        if (slotUsed[i] == 0) free = i;
    }
    if (free < 0) return -1;
    std::memcpy(slotPath[free], path.c_str(), path.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    slotUsed[free] = 1;
    if (slotsInUse++ == 0) {
        for (int i = 0; i < kSignalCount; ++i) {
            struct sigaction current;
            if (::sigaction(kTerminationSignals[i], nullptr, &current) != 0) continue;
            if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
            struct sigaction cleanup = {};
            cleanup.sa_handler = removeTemporariesAndDie;
            sigemptyset(&cleanup.sa_mask);
            handlerInstalled[i] =
                ::sigaction(kTerminationSignals[i], &cleanup, &previousActions[i]) == 0;
        }
    }
    return free;
}

void unregisterTemporary(int slot) {
    if (slot < 0) return;
    std::lock_guard<std::mutex> lock(slotLock);
    slotUsed[slot] = 0;
    if (--slotsInUse != 0) return;
    for (int i = 0; i < kSignalCount; ++i) {
        if (handlerInstalled[i]) (void)::sigaction(kTerminationSignals[i], &previousActions[i], nullptr);
        handlerInstalled[i] = false;
    }
}

// Folders whose sync waits for syncDeferredFolders(): their names and open
// descriptors, while deferring.
std::mutex deferredLock;
bool deferring = false;
std::vector<std::pair<std::string, int>> deferredFolders;

// Takes the sync of folder (descriptor fd, then owned here) when deferring;
// false when the caller must sync it itself.
bool deferFolderSync(const std::string& folder, int fd) {
    std::lock_guard<std::mutex> lock(deferredLock);
    if (!deferring) return false;
    for (const auto& pending : deferredFolders) {
        if (pending.first == folder) {
            // Synced later than this rename: it covers it.
            (void)::close(fd);
            return true;
        }
    }
    if (deferredFolders.size() >= AtomicFileOutputStream::kMaxDeferredFolders) return false;
    deferredFolders.emplace_back(folder, fd);
    return true;
}

}  // namespace

void AtomicFileOutputStream::deferFolderSyncs() {
    std::lock_guard<std::mutex> lock(deferredLock);
    deferring = true;
}

void AtomicFileOutputStream::syncDeferredFolders() {
    std::vector<std::pair<std::string, int>> folders;
    {
        std::lock_guard<std::mutex> lock(deferredLock);
        deferring = false;
        folders.swap(deferredFolders);
    }
    for (const auto& folder : folders) {
        (void)::fsync(folder.second);
        (void)::close(folder.second);
    }
}

AtomicFileOutputStream::~AtomicFileOutputStream() { discard(); }

void AtomicFileOutputStream::fail(int number) {
    if (!failed) errorNumber = number;
    failed = true;
}

OutputOpen AtomicFileOutputStream::open(const char* path, LinkPolicy links, bool allowUnnamed) {
    discard();
    failed = false;
    errorNumber = 0;
    if (path == nullptr || path[0] == '\0') {
        fail(ENOENT);
        return OutputOpen::Failed;
    }
    std::string destination = path;
    if (destination.back() == '/') {
        fail(EISDIR);
        return OutputOpen::NotAFile;
    }

    struct stat st;
    bool exists = ::lstat(path, &st) == 0;
    if (!exists && errno != ENOENT) {
        fail(errno);
        return OutputOpen::Failed;
    }
    if (exists && S_ISLNK(st.st_mode)) {
        if (links == LinkPolicy::Refuse) {
            fail(ELOOP);
            return OutputOpen::SymbolicLink;
        }
        exists = ::stat(path, &st) == 0;
        if (exists && S_ISREG(st.st_mode)) {
            // The temporary must lie in the target's folder to be renamed over it.
            char* real = ::realpath(path, nullptr);
            if (real == nullptr) {
                fail(errno);
                return OutputOpen::Failed;
            }
            destination = real;
            std::free(real);
        } else if (!exists) {
            if (errno != ENOENT) {
                fail(errno);
                return OutputOpen::Failed;
            }
            destination = danglingTarget(path);
            if (destination.empty()) {
                fail(errno);
                return OutputOpen::Failed;
            }
        }
    }

    if (exists && S_ISDIR(st.st_mode)) {
        fail(EISDIR);
        return OutputOpen::NotAFile;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        if (links == LinkPolicy::Refuse) {
            fail(EINVAL);
            return OutputOpen::NotAFile;
        }
        fd = ::open(destination.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            fail(errno);
            return OutputOpen::Failed;
        }
        direct = true;
        target = destination;
        return OutputOpen::Ok;
    }
    if (exists && st.st_nlink > 1) {
        fail(EMLINK);
        return OutputOpen::HardLinked;
    }
    // A file the user may not write stays refused, as opening it for writing
    // would refuse it, although a rename in its folder could replace it.
    if (exists && ::faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0) {
        fail(errno);
        return OutputOpen::Failed;
    }

    folder = folderOf(destination);
    // The folder is held open: the temporary file is made, named and renamed
    // relative to it, and it is synced after the rename. One that cannot be
    // read is still held for the names (its sync is skipped, as it cannot be
    // opened for one).
    folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    folderSyncable = folderFd >= 0;
    if (folderFd < 0) folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // A replaced file's bits are set before any byte is written: a private
    // file never lies readable to others beside it.
    const mode_t createMode = exists ? S_IRUSR | S_IWUSR : 0666;
#ifdef O_TMPFILE
    if (allowUnnamed) {
        fd = folderFd >= 0 ? ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode)
                           : ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
        if (fd >= 0) {
            // Naming the file at commit may go through /proc; without it, use a named one.
            struct stat proc;
            std::string self = "/proc/self/fd/" + std::to_string(fd);
            if (procSeen.load(std::memory_order_relaxed) || ::lstat(self.c_str(), &proc) == 0) {
                procSeen.store(true, std::memory_order_relaxed);
                unnamed = true;
            } else {
                ::close(fd);
                fd = -1;
            }
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            fail(errno);
            return OutputOpen::Failed;
        }
    }
#else
    (void)allowUnnamed;
#endif
    if (fd < 0) {
        const std::string name = nameOf(destination);
        for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
            std::string candidate = folder + "/" + temporaryName(name);
            fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        createMode);
            if (fd >= 0) {
                temporary = candidate;
                cleanupSlot = registerTemporary(temporary);
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (fd < 0) {
            fail(errno);
            return OutputOpen::Failed;
        }
    }
    target = destination;
    if (exists) {
        // Owner and group only where the process may set them: root, or a
        // group the user belongs to. The bits follow, as a change of owner
        // may clear set-id bits.
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        if (::fchmod(fd, st.st_mode & 07777) != 0) {
            fail(errno);
            discard();
            return OutputOpen::Failed;
        }
    }
    buffer.reserve(kBufferSize);
    return OutputOpen::Ok;
}

OutputOpen AtomicFileOutputStream::openStandardOutput() {
    discard();
    failed = false;
    errorNumber = 0;
    // A copy of the descriptor: commit() closes it, standard output stays.
    fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        fail(errno);
        return OutputOpen::Failed;
    }
    direct = true;
    target = "-";
    buffer.reserve(kBufferSize);
    return OutputOpen::Ok;
}

bool AtomicFileOutputStream::writeAll(const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t written = ::write(fd, data, n);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(errno);
            return false;
        }
        data += written;
        n -= static_cast<std::size_t>(written);
        sent += static_cast<std::size_t>(written);
        synced = false;
    }
    wrote(0);
    return true;
}

void AtomicFileOutputStream::wrote(std::size_t n) {
    sent += n;
    if (n > 0) synced = false;
#if defined(__linux__)
    // The disk starts on what is written while the rest is made, so that the
    // sync at commit waits for the last part only.
    if (!direct && sent - startedToDisk >= kWritebackStep) {
        (void)::sync_file_range(fd, static_cast<off_t>(startedToDisk), static_cast<off_t>(sent - startedToDisk),
                                SYNC_FILE_RANGE_WRITE);
        startedToDisk = sent;
    }
#endif
}

bool AtomicFileOutputStream::writeParts(std::span<const std::span<const uint8_t>> parts) {
    if (fd < 0 || failed) return false;
    if (!drain()) return false;
    constexpr std::size_t kPartsPerCall = 1024;  // the system's least IOV_MAX
    std::array<iovec, kPartsPerCall> vectors;
    std::size_t next = 0;       // the first part not yet in vectors
    std::size_t nextDone = 0;   // bytes of parts[next] already written
    while (next < parts.size()) {
        // The parts that follow, the first one from where the last call stopped.
        std::size_t count = 0;
        for (std::size_t k = next; k < parts.size() && count < kPartsPerCall; ++k) {
            const std::size_t skip = k == next ? nextDone : 0;
            if (parts[k].size() == skip) continue;
            vectors[count].iov_base = const_cast<uint8_t*>(parts[k].data() + skip);
            vectors[count].iov_len = parts[k].size() - skip;
            ++count;
        }
        if (count == 0) break;
        const ssize_t written = ::writev(fd, vectors.data(), static_cast<int>(count));
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(errno);
            return false;
        }
        wrote(static_cast<std::size_t>(written));
        // Past the parts now written whole, to where the next call starts.
        auto left = static_cast<std::size_t>(written);
        while (next < parts.size() && parts[next].size() - nextDone <= left) {
            left -= parts[next].size() - nextDone;
            ++next;
            nextDone = 0;
        }
        nextDone += left;
    }
    return true;
}

bool AtomicFileOutputStream::syncData() {
    if (!drain()) return false;
    if (direct || synced) return true;
    if (::fsync(fd) != 0) {
        fail(errno);
        return false;
    }
    synced = true;
    return true;
}

bool AtomicFileOutputStream::drain() {
    if (fd < 0 || failed) return false;
    bool ok = writeAll(buffer.data(), buffer.size());
    buffer.clear();
    return ok;
}

int AtomicFileOutputStream::put(int b) {
    if (fd < 0 || failed) return -1;
    if (buffer.size() >= kBufferSize && !drain()) return -1;
    buffer.push_back(static_cast<char>(b & 0xFF));
    return b & 0xFF;
}

int AtomicFileOutputStream::writeBytes(const char* data, unsigned n) {
    if (n > static_cast<unsigned>(INT_MAX)) return -1;
    if (fd < 0 || failed) return n == 0 ? 0 : -1;
    if (buffer.size() + n > kBufferSize && !drain()) return -1;
    if (n < kBufferSize) {
        buffer.insert(buffer.end(), data, data + n);
        return static_cast<int>(n);
    }
    // A write of a whole buffer or more goes straight through.
    return writeAll(data, n) ? static_cast<int>(n) : -1;
}

int AtomicFileOutputStream::flush() { return drain() ? 0 : -1; }

bool AtomicFileOutputStream::close() {
    discard();
    return true;
}

// Names the unnamed file as the destination. A destination that does not
// exist gets the name at once; one that does is replaced by a rename from a
// fresh name, which exists only between the two calls. The file replaced is
// held open across the rename, so that it is removed at the close after it
// rather than inside the rename, while the folder is locked against the other
// threads naming files there.
bool AtomicFileOutputStream::linkAndRename() {
    const int at = folderFd >= 0 ? folderFd : AT_FDCWD;
    const std::string name = folderFd >= 0 ? nameOf(target) : target;
    const int replaced = ::openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (replaced < 0) {
        if (errno == ENOENT) {
            if (linkUnnamed(fd, at, name)) return true;
            if (errno != EEXIST) {
                fail(errno);
                return false;
            }
        }
        // Appeared meanwhile, or cannot be held: replaced by the rename.
    }
    // The name exists only until the rename; a termination signal taken on
    // another thread meanwhile removes it (the signals are held on this one).
    std::string candidate;
    int slot = -1;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        candidate = temporaryName(nameOf(target));
        slot = registerTemporary(folder + "/" + candidate);
        if (linkUnnamed(fd, at, folderFd >= 0 ? candidate : folder + "/" + candidate)) {
            temporary = folder + "/" + candidate;
            break;
        }
        const int reason = errno;
        unregisterTemporary(slot);
        slot = -1;
        errno = reason;
        if (errno != EEXIST) break;
    }
    bool renamed = false;
    if (temporary.empty()) {
        fail(errno == 0 ? EEXIST : errno);
    } else if (::renameat(at, folderFd >= 0 ? candidate.c_str() : temporary.c_str(), at, name.c_str()) != 0) {
        fail(errno);
        (void)::unlink(temporary.c_str());
        temporary.clear();
    } else {
        temporary.clear();
        renamed = true;
    }
    unregisterTemporary(slot);
    if (replaced >= 0) (void)::close(replaced);
    return renamed;
}

bool AtomicFileOutputStream::commit() {
    if (fd < 0) return false;
    if (!drain()) {
        discard();
        return false;
    }
    if (direct) {
        // Nothing to replace; a pipe or a terminal cannot be synced.
        int rc = ::close(fd);
        fd = -1;
        if (rc != 0) fail(errno);
        discard();
        return !failed;
    }
    if (!synced && ::fsync(fd) != 0) {
        fail(errno);
        discard();
        return false;
    }
    {
        TerminationSignalsHeld held;
        if (unnamed) {
            if (!linkAndRename()) {
                discard();
                return false;
            }
            (void)::close(fd);  // synced above: closing cannot lose bytes
            fd = -1;
        } else {
            int rc = ::close(fd);
            fd = -1;
            if (rc != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) {
                fail(errno);
                discard();
                return false;
            }
            temporary.clear();
            unregisterTemporary(cleanupSlot);
            cleanupSlot = -1;
        }
    }
    // The rename itself reaches the disk with the folder.
    if (folderSyncable) {
        if (deferFolderSync(folder, folderFd)) {
            folderFd = -1;
        } else {
            (void)::fsync(folderFd);
        }
    }
    discard();
    return true;
}

void AtomicFileOutputStream::discard() {
    if (fd >= 0) (void)::close(fd);
    fd = -1;
    if (!temporary.empty()) (void)::unlink(temporary.c_str());
    if (folderFd >= 0) (void)::close(folderFd);
    folderFd = -1;
    folderSyncable = false;
    temporary.clear();
    unregisterTemporary(cleanupSlot);
    cleanupSlot = -1;
    unnamed = false;
    direct = false;
    target.clear();
    folder.clear();
    buffer.clear();
    buffer.shrink_to_fit();
    sent = 0;
    startedToDisk = 0;
    synced = false;
}

}  // namespace vel
