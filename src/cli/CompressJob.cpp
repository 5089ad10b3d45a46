#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "cli/DocConverter.h"
#include "doc/DocPDB.h"
#include "streams/FileInputStream.h"
#include "streams/StringOutputStream.h"

namespace vel {

namespace {

namespace fs = std::filesystem;

// Creates a file of a fresh name in dir, failing rather than opening anything
// that already exists ("x": exclusive creation). Null when none can be made.
std::FILE* createTemporary(const fs::path& dir, const std::string& base, fs::path& made) {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
        made = dir / ("." + base + ".velconv-" + suffix);
        errno = 0;
        if (std::FILE* f = std::fopen(made.c_str(), "wbx")) return f;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

// Replaces the file at path (the target when path is a symbolic link) by
// contents: written to a temporary file beside it, flushed and closed with
// every result checked, given the original's permission bits and renamed over
// it only then. On any failure the temporary file is removed and the original
// stays as it was.
ExitCode replaceFile(const char* path, const std::string& contents) {
    std::error_code ec;
    const fs::path target = fs::canonical(path, ec);
    if (ec) return ExitCode::CannotOpen;
    const fs::perms perms = fs::status(target, ec).permissions();
    if (ec) return ExitCode::CannotOpen;
    // A file the user may not write stays refused, as an open for writing
    // would refuse it, although the rename could replace it. "r+" changes nothing.
    std::FILE* probe = std::fopen(target.c_str(), "r+b");
    if (probe == nullptr) return ExitCode::CannotOpen;
    std::fclose(probe);

    fs::path temporary;
    std::FILE* f = createTemporary(target.parent_path(), target.filename().string(), temporary);
    if (f == nullptr) return ExitCode::CannotOpen;
    // The original's permission bits before any content: a private file
    // never lies readable to others beside it.
    fs::permissions(temporary, perms, fs::perm_options::replace, ec);
    bool ok = !ec;
    ok = ok && std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
    ok = std::fflush(f) == 0 && ok;
    ok = std::ferror(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok) {
        fs::rename(temporary, target, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(temporary, ec);
        return ExitCode::WriteFailed;
    }
    return ExitCode::Ok;
}

}  // namespace

// Compresses a document file in place. The file is rewritten only when that
// loses nothing: a database from which reading dropped records (foreign
// categories, invalid bookmarks, side records that are not ours) is refused
// with code 3, and an already compressed one is left alone.
ExitCode compressDocFile(const char* path) {
    FileInputStream input;
    if (path == nullptr || !input.open(path)) return ExitCode::CannotOpen;
    DocPDB pdb("");
    const bool readOk = pdb.read(input);
    const bool readError = input.hadError();
    input.close();
    if (!readOk || readError) return ExitCode::NotADocument;
    if (pdb.isCompressed()) return ExitCode::Ok;
    if (pdb.droppedRecords() != 0) return ExitCode::NotADocument;

    const unsigned records = pdb.recordCount();
    if (!pdb.decompress()) return ExitCode::CompressionFailed;
    if (pdb.recordCount() != records) return ExitCode::NotADocument;
    // Fails as well for a text record above 4096 bytes, which could never be
    // decompressed again.
    if (!pdb.compress()) return ExitCode::CompressionFailed;

    StringOutputStream image;
    if (!pdb.write(image)) return ExitCode::WriteFailed;
    return replaceFile(path, image.text());
}

}  // namespace vel
