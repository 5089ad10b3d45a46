#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/DocConverter.h"
#include "cli/ErrorCode.h"
#include "doc/DocInputStream.h"
#include "doc/DocPDB.h"
#include "doc2rtf/DocPDBToRtf.h"
#include "streams/FileInputStream.h"
#include "streams/OutputStream.h"

namespace vel {

namespace {

// By name or by identity (./a, links); a path that does not exist yet is no
// other file.
bool isSameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code ec;
    bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

// Gathers the many small writes of the RTF writer into large blocks for the
// file. A failed block write is reported by the call that triggers it, and
// by flush at the latest.
class BlockOutputStream : public OutputStream {
public:
    static constexpr std::size_t kBlockSize = 1 << 16;

    explicit BlockOutputStream(OutputStream& target) : target(target) { block.reserve(kBlockSize); }

    int put(int b) override {
        if (block.size() == kBlockSize && !drain()) return -1;
        block.push_back(static_cast<char>(b & 0xFF));
        return b & 0xFF;
    }
    int writeString(const char* s) override {
        return writeBytes(s, static_cast<unsigned>(std::strlen(s)));
    }
    int writeBytes(const char* buffer, unsigned n) override {
        if (block.size() + n > kBlockSize && !drain()) return -1;
        if (n >= kBlockSize) {
            return target.writeBytes(buffer, n) == static_cast<int>(n) ? static_cast<int>(n) : -1;
        }
        block.insert(block.end(), buffer, buffer + n);
        return static_cast<int>(n);
    }
    int flush() override { return drain() ? target.flush() : -1; }

private:
    bool drain() {
        if (block.empty()) return true;
        bool ok = target.writeBytes(block.data(), static_cast<unsigned>(block.size())) ==
                  static_cast<int>(block.size());
        block.clear();
        return ok;
    }

    OutputStream& target;  // borrowed
    std::vector<char> block;
};

}  // namespace

bool DocConverter::toRtf() {
    std::string companion = companionPath(inputPath, companionDir.c_str());
    // Opening the output truncates it: it must not be the companion still to be read.
    if (isSameFile(outputPath, companion)) return setErrorCode(kSamePath);
    if (!open()) return false;

    DocPDB document("");
    if (!document.read(input)) return setErrorCode(kNotADocument);

    // A missing or unreadable companion is no error: the document converts
    // without its pictures.
    DocPDB companionDocument("");
    DocInputStream companionStream(companionDocument);
    bool usable = false;
    {
        FileInputStream companionFile;
        usable = companionFile.open(companion.c_str()) && companionDocument.read(companionFile) &&
                 companionDocument.decompress();
    }

    BlockOutputStream rtf(output);
    bool converted = toRtfStream(document, rtf, usable ? &companionStream : nullptr, 0, 1252);
    // Flushing and closing are checked too: a full disk fails the job.
    bool written = rtf.flush() != -1 && output.finish();
    if (!converted || !written) return setErrorCode(kWriteFailed);
    return setErrorCode(kOk);
}

bool convertDocToRtf(const char* input, const char* output, const char* companionDir) {
    DocConverter converter(input, output, companionDir);
    return converter.toRtf();
}

}  // namespace vel
