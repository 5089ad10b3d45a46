// Converts an RTF file into a Velmora document with the library:
//     library IN.rtf OUT.pdb OUT.dat TITLE
// The conversion happens in memory; the program reads and writes the files.
#include <velmora/velmora.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

static bool writeFile(const char* path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    return static_cast<bool>(out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())));
}

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s IN.rtf OUT.pdb OUT.dat TITLE\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    vel::DocumentOptions options;
    options.title = argv[4];
    const vel::DocumentResult result = vel::rtfToDocument(rtf, options);
    for (const std::string& warning : result.warnings) std::fprintf(stderr, "%s: %s\n", argv[1], warning.c_str());
    if (!result.ok()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], result.message.c_str());
        return static_cast<int>(result.error);  // velconv's exit status for the same failure
    }
    if (!writeFile(argv[2], result.document)) return 4;
    // The companion holds the pictures; a document without any has none.
    if (!result.companion.empty() && !writeFile(argv[3], result.companion)) return 4;
    std::printf("%s: %zu bytes, companion %zu bytes\n", argv[2], result.document.size(), result.companion.size());
    return 0;
}
