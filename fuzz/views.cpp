// Arbitrary rich text shown as veldump shows a document: its text (--text)
// and its HTML page (--html), with a companion of pictures beside it. Any
// input may fail; none may crash, hang or read out of bounds.
//
// Byte 0: where the rest splits into the document's stream and the
// companion's (per 256). Each part is wrapped into an uncompressed rich
// document of 4096-byte records, written to a file as veldump reads it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DocBytes.h"
#include "cli/DocHtml.h"
#include "cli/DocText.h"

namespace {

using vel::test::docbytes::Bytes;

Bytes document(const uint8_t* data, size_t size) {
    std::vector<Bytes> records;
    for (size_t at = 0; at < size; at += 4096) {
        records.emplace_back(reinterpret_cast<const char*>(data + at), std::min<size_t>(4096, size - at));
    }
    return vel::test::docbytes::richDocument(records);
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// One folder for the run, made at the first input.
const std::string& folder() {
    static std::string path = [] {
        char name[] = "/tmp/fuzz_views.XXXXXX";
        const char* made = mkdtemp(name);
        if (made == nullptr) std::abort();
        return std::string(made);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    const size_t split = restSize * data[0] / 256;
    const std::string doc = folder() + "/doc.pdb";
    const std::string companion = folder() + "/doc.dat";
    if (!writeFile(doc, document(rest, restSize - split))) std::abort();
    if (split > 0) {
        if (!writeFile(companion, document(rest + restSize - split, split))) std::abort();
    } else {
        (void)std::remove(companion.c_str());
    }
    static std::FILE* sink = std::fopen("/dev/null", "w");
    if (sink == nullptr) std::abort();
    (void)vel::printDocumentText(doc.c_str(), sink, sink);
    (void)vel::printDocumentHtml(doc.c_str(), sink, sink);
    return 0;
}
