// veldump: shows what a Velmora document holds, or checks it.
#include <cstdio>
#include <cstring>

#include "cli/CommandLine.h"
#include "cli/DocDump.h"
#include "cli/DocHtml.h"
#include "cli/DocText.h"

namespace {

// Serves both --help and wrong arguments; main adds the --help and --version lines and the exit
// statuses for --help alone.
void usage(const char* program) {
    std::printf("%s [--check] <document.pdb>\n", program);
    std::printf("\tlists a Velmora document (and its companion .dat) code by code;\n");
    std::printf("\t--check only validates it, one line per problem\n");
    std::printf("%s --text <document.pdb>\n", program);
    std::printf("\tprints the document as the handheld shows it, bytes as stored: a line per\n");
    std::printf("\tparagraph, tables as their text, [picture NAME], the marks [1] of footnotes\n");
    std::printf("\tand [a1] of annotations; after the body an empty line, then a line per note,\n");
    std::printf("\t\"[1] text\", and per annotation, \"[a1] AUTHOR: text\"\n");
    std::printf("%s --html <document.pdb>\n", program);
    std::printf("\twrites one self-contained HTML page of the document: its --text text as\n");
    std::printf("\tUTF-8 with fonts, sizes, styles, colours, alignment and indents; tables as\n");
    std::printf("\tpreformatted text; PNG and JPEG pictures of the companion inline, others as\n");
    std::printf("\ta box with their name; footnotes and annotations as marks linking to notes\n");
}

}  // namespace

int main(int argc, char** argv) {
    // With argc 0, argv[0] is null and must not reach printf's %s.
    const char* program = argc > 0 ? argv[0] : "veldump";
    // Matches only as the sole argument: "--help a.pdb" has argc 3 and no mode, so it ends at the
    // count test below with status 2.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        usage(program);
        std::printf("%s --help | --version\n", program);
        std::printf("\tprints this text, or the version\n");
        std::printf("exit status: 0 no problem, 1 problems found, 2 the file cannot be opened,\n");
        std::printf("wrong arguments or (--text, --html) the output cannot be written, 3 the file is\n");
        std::printf("not a readable document database\n");
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("veldump %s\n", vel::programVersion());
        return 0;
    }
    bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    bool text = argc == 3 && std::strcmp(argv[1], "--text") == 0;
    bool html = argc == 3 && std::strcmp(argv[1], "--html") == 0;
    // The count must be 3 with a mode and 2 without: "a.pdb b.pdb" sets no mode, so 3 differs from
    // 2. A lone "--text" has argc 2 and passes the count, so the leading '-' rejects it before it
    // is taken for a file name. After a mode, a file name may start with '-'.
    if (argc != 2 + (check || text || html ? 1 : 0) || (argc == 2 && argv[1][0] == '-')) {
        usage(program);
        return 2;
    }
    if (text) return vel::printDocumentText(argv[2], stdout, stderr);
    if (html) return vel::printDocumentHtml(argv[2], stdout, stderr);
    // The last argument is the file in both forms: argv[1] alone, argv[2] after --check.
    int status = vel::dumpDocument(argv[argc - 1], check, stdout);
    std::fflush(stdout);
    return status;
}
