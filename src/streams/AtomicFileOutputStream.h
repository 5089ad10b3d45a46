#pragma once

#include <string>
#include <vector>

#include "streams/OutputStream.h"

namespace vel {

// How open() treats a destination whose last component is a symbolic link.
enum class LinkPolicy {
    Follow,  // a name the user gave: the link's final target is written (created when dangling)
    Refuse,  // a name the program derived: a link there is refused
};

// What open() answers.
enum class OutputOpen {
    Ok,
    Failed,        // no temporary file could be made, or the destination may not be written
    SymbolicLink,  // LinkPolicy::Refuse and the name is a symbolic link
    HardLinked,    // the destination has further names that a replacement would not reach
    NotAFile,      // a directory; with LinkPolicy::Refuse also a device or a pipe
};

// Writes a file that appears whole or not at all. The bytes go to a temporary
// file in the destination's folder: unnamed (O_TMPFILE) where the file system
// has it, so that a killed process leaves nothing behind, else a hidden file
// ".NAME.velconv-XXXXXXXX" that every failure path removes, and so does
// SIGINT, SIGTERM, SIGHUP or SIGQUIT where the program leaves them at their
// default action (for a few files at a time, from one thread). commit() writes
// what is held, syncs the file, gives it a name and renames it over the
// destination; a failed write, close(), discard() or destruction drops it and
// leaves the destination as it was. A replaced file keeps its permission bits,
// and its owner and group where the process may set them.
//
// A destination that exists and is neither a regular file nor a directory (a
// device, a pipe, the terminal) cannot be replaced: it is written directly.
class AtomicFileOutputStream : public OutputStream {
public:
    static constexpr std::size_t kBufferSize = 1 << 16;

    AtomicFileOutputStream() = default;
    ~AtomicFileOutputStream() override;  // discards what is not committed

    // allowUnnamed false always uses a named temporary file, as on a file
    // system without unnamed ones. A stream still open is discarded first.
    [[nodiscard]] OutputOpen open(const char* path, LinkPolicy links, bool allowUnnamed = true);
    // Writes standard output directly (there is nothing to rename): commit()
    // sends what is held, and what was sent stays when a later write fails.
    [[nodiscard]] OutputOpen openStandardOutput();
    bool isOpen() const { return fd >= 0; }

    // Bytes are held and written in blocks: a failing write shows at the
    // latest in flush() or commit().
    [[nodiscard]] int put(int b) override;
    [[nodiscard]] int writeBytes(const char* buffer, unsigned n) override;
    // What is held, then the parts straight from where they lie, many to a
    // system call: no copy through the buffer.
    [[nodiscard]] bool writeParts(std::span<const std::span<const uint8_t>> parts) override;
    // Writes the bytes held to the temporary file; 0, or -1 on failure.
    [[nodiscard]] int flush() override;
    // Writes what is held and syncs it to disk, as commit() does first, so
    // that the wait for the disk can overlap other work, on another thread
    // too while nothing else uses the stream; commit() then syncs again only
    // what was written after. False on a failure, which commit() reports.
    [[nodiscard]] bool syncData();
    // Discards; always true.
    [[nodiscard]] bool close() override;

    // Writes, syncs and renames over the destination; true when the
    // destination now holds every byte written. On false nothing is replaced
    // (for a direct destination: the bytes that arrived stay) and no
    // temporary file remains. The stream is closed afterwards either way.
    [[nodiscard]] bool commit();
    // Drops the temporary file; the destination stays as it was.
    void discard();

    // Until syncDeferredFolders(), a commit on any thread leaves the sync of
    // its folder (which makes the rename itself last) to that call, which syncs
    // each folder once: a batch of files in one folder waits for the disk once
    // for the folder instead of once per file. Each file is still synced before
    // its rename. Past kMaxDeferredFolders folders, a commit syncs its own.
    static constexpr std::size_t kMaxDeferredFolders = 16;
    static void deferFolderSyncs();
    static void syncDeferredFolders();

    // True once any write has failed.
    bool hadError() const { return failed; }
    // The errno of the first failure, 0 when none.
    int error() const { return errorNumber; }
    // The file commit() writes: the path given, or the final target of a
    // followed symbolic link. Empty while closed.
    const std::string& destination() const { return target; }

private:
    [[nodiscard]] bool drain();
    [[nodiscard]] bool writeAll(const char* data, std::size_t n);
    // Counts n bytes written and asks the disk to start on each further step.
    void wrote(std::size_t n);
    [[nodiscard]] bool linkAndRename();
    void fail(int number);

    int fd = -1;
    int folderFd = -1;         // the destination's folder while a temporary file is open
    bool folderSyncable = false;  // folderFd can be synced (it is not only a handle for names)
    bool unnamed = false;      // O_TMPFILE: no name until commit
    bool direct = false;       // writing the destination itself
    bool failed = false;
    int errorNumber = 0;
    int cleanupSlot = -1;      // where a termination signal finds the named temporary
    std::string target;        // the destination
    std::string folder;        // the destination's folder, where the temporary lives
    std::string temporary;     // the temporary's name while it has one
    std::vector<char> buffer;  // bytes not yet written
    // Bytes written to the file, and those the disk was asked to start on.
    static constexpr std::size_t kWritebackStep = 1 << 20;
    std::size_t sent = 0;
    std::size_t startedToDisk = 0;
    bool synced = false;  // every byte written is on disk
};

}  // namespace vel
