#include <gtest/gtest.h>

#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iconv.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "DocBytes.h"
#include "TempDir.h"
#include "cli/DocHtml.h"

namespace vel {
namespace {

using namespace test::docbytes;
using namespace std::string_literals;

struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// A command run by the shell, its standard output and error kept in files
// of the folder (or standard output sent to outPath).
ProgramRun run(const test::TempDir& dir, const std::string& command, const char* outPath = nullptr) {
    std::string out = outPath != nullptr ? outPath : dir.file("command.out");
    std::string err = dir.file("command.err");
    int status = std::system((command + " > '" + out + "' 2> '" + err + "'").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, outPath != nullptr ? "" : test::readFile(out),
            test::readFile(err)};
}

ProgramRun veldump(const test::TempDir& dir, const std::string& arguments, const char* outPath = nullptr) {
    return run(dir, "'" VELDUMP_PATH "' " + arguments, outPath);
}

// velconv's document of an RTF file; options go before the file names.
bool convert(const test::TempDir& dir, const std::string& rtf, const std::string& doc, const std::string& title,
             const std::string& options = "") {
    return run(dir, "'" VELCONV_PATH "' " + options + " '" + rtf + "' '" + doc + "' '" + title + "'").status == 0;
}

std::string fixture(const char* name) { return std::string(VEL_SOURCE_DIR "/tests/data/veldump/") + name; }

std::string windows1252ToUtf8(const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "(no iconv)";
    std::string in = bytes, out(bytes.size() * 3 + 1, '\0');
    char* inp = in.data();
    char* outp = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    std::size_t done = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1)) return "(not Windows-1252)";
    out.resize(out.size() - outLeft);
    return out;
}

// Text of the five references the page writes; anything else is left as it is.
std::string decodeReferences(const std::string& s) {
    static const std::pair<const char*, char> kReferences[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string text;
    for (std::size_t i = 0; i < s.size();) {
        bool found = false;
        for (const auto& [name, c] : kReferences) {
            if (s.compare(i, std::strlen(name), name) == 0) {
                text += c;
                i += std::strlen(name);
                found = true;
                break;
            }
        }
        if (!found) text += s[i++];
    }
    return text;
}

// The value of attribute name in a start tag, or "" when it has none.
std::string attribute(const std::string& tag, const std::string& name) {
    std::size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos) return "";
    at += name.size() + 3;
    return tag.substr(at, tag.find('"', at) - at);
}

// The text a reader of the page gets, as a browser builds it: the body
// without its tags, the alternative text of each image, references decoded,
// and no line feed right after <pre>, which the HTML parser drops.
std::string pageText(const std::string& page) {
    std::size_t begin = page.find("<body>");
    std::size_t end = page.rfind("</body>");
    if (begin == std::string::npos || end == std::string::npos) return "(no body)";
    std::string body = page.substr(begin + 6, end - begin - 6);
    std::string text;
    for (std::size_t i = 0; i < body.size();) {
        if (body[i] != '<') {
            std::size_t next = body.find('<', i);
            if (next == std::string::npos) next = body.size();
            text += decodeReferences(body.substr(i, next - i));
            i = next;
            continue;
        }
        std::size_t close = body.find('>', i);
        if (close == std::string::npos) return "(tag without end)";
        std::string tag = body.substr(i, close - i + 1);
        i = close + 1;
        if (tag.rfind("<img", 0) == 0) text += decodeReferences(attribute(tag, "alt"));
        if (tag.rfind("<pre", 0) == 0 && i < body.size() && body[i] == '\n') ++i;
    }
    return text;
}

// Every tag of the page is one the page writer makes, each attribute one of
// its own, quoted, with no angle bracket in its value; links stay in the
// page and images are data URIs; the title and style elements hold no tag;
// text holds no bare '>'. So nothing from a document can have added markup.
testing::AssertionResult onlyOwnMarkup(const std::string& page) {
    static const std::set<std::string> kTags = {"html", "head", "meta", "title", "style", "body", "div", "span",
                                                "b",    "i",    "u",    "s",     "sup",   "sub",  "a",   "pre",
                                                "img",  "section", "hr"};
    static const std::set<std::string> kAttributes = {"charset", "http-equiv", "content", "name", "class",
                                                      "style",   "id",         "href",    "alt",  "src", "title"};
    const std::string doctype = "<!DOCTYPE html>\n";
    if (page.rfind(doctype, 0) != 0) return testing::AssertionFailure() << "no doctype";
    std::size_t i = doctype.size();
    auto fail = [&](const std::string& what) {
        return testing::AssertionFailure() << what << " at " << i << ": " << page.substr(i, 80);
    };
    while (i < page.size()) {
        if (page[i] == '>') return fail("bare '>'");
        if (page[i] != '<') {
            ++i;
            continue;
        }
        std::size_t at = i + 1;
        bool closing = at < page.size() && page[at] == '/';
        if (closing) ++at;
        std::size_t nameEnd = at;
        while (nameEnd < page.size() && std::isalpha(static_cast<unsigned char>(page[nameEnd]))) ++nameEnd;
        std::string name = page.substr(at, nameEnd - at);
        if (kTags.count(name) == 0) return fail("foreign tag <" + name + ">");
        at = nameEnd;
        while (!closing && at < page.size() && page[at] == ' ') {
            std::size_t eq = page.find("=\"", at);
            if (eq == std::string::npos) return fail("attribute without a quoted value");
            std::string attributeName = page.substr(at + 1, eq - at - 1);
            if (kAttributes.count(attributeName) == 0) return fail("foreign attribute " + attributeName);
            std::size_t valueEnd = page.find('"', eq + 2);
            if (valueEnd == std::string::npos) return fail("value without end");
            std::string value = page.substr(eq + 2, valueEnd - eq - 2);
            if (value.find_first_of("<>") != std::string::npos) return fail("angle bracket in a value");
            if (attributeName == "href" && value.rfind("#", 0) != 0) return fail("link out of the page");
            if (attributeName == "src" && value.rfind("data:image/png;base64,", 0) != 0 &&
                value.rfind("data:image/jpeg;base64,", 0) != 0)
                return fail("image not a data URI");
            at = valueEnd + 1;
        }
        if (at >= page.size() || page[at] != '>') return fail("malformed tag");
        i = at + 1;
        if (!closing && (name == "title" || name == "style")) {
            std::size_t end = page.find("</" + name + ">", i);
            if (end == std::string::npos) return fail("unclosed " + name);
            if (page.substr(i, end - i).find('<') != std::string::npos) return fail("tag inside " + name);
            i = end;
        }
    }
    return testing::AssertionSuccess();
}

std::size_t count(const std::string& s, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + part.size())) ++n;
    return n;
}

// Each part must appear in the page, in this order.
testing::AssertionResult holdsInOrder(const std::string& page, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const std::string& part : parts) {
        std::size_t found = page.find(part, at);
        if (found == std::string::npos)
            return testing::AssertionFailure() << "missing, or out of order: " << part << "\nin\n" << page;
        at = found + part.size();
    }
    return testing::AssertionSuccess();
}

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string fromBase64(const std::string& text) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        bits = (bits << 6) | static_cast<uint32_t>(digits.find(c));
        if ((count += 6) >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

// The bytes of a picture of an RTF fixture: the hex digits on the lines
// after its keyword, up to the group's end.
std::string pictureBytes(const std::string& rtf, const std::string& keyword) {
    std::size_t start = rtf.find('\n', rtf.find(keyword));
    std::string hex;
    for (std::size_t i = start; i < rtf.size() && rtf[i] != '}'; ++i)
        if (std::isxdigit(static_cast<unsigned char>(rtf[i]))) hex += rtf[i];
    return fromHex(hex);
}

// The sources of the data URIs of a page, in order.
std::vector<std::string> dataUris(const std::string& page) {
    std::vector<std::string> uris;
    for (std::size_t at = page.find(" src=\""); at != std::string::npos; at = page.find(" src=\"", at + 1))
        uris.push_back(page.substr(at + 6, page.find('"', at + 6) - at - 6));
    return uris;
}

// The fixture holds every kind of run: fonts of three families, sizes, the
// six styles, a colour and a highlight, the four alignments with indents
// and spacing, a bookmark, a footnote, an endnote, an annotation, a table,
// and PNG, JPEG and WMF pictures.
TEST(DocHtml, PageShowsEveryKindOfRun) {
    test::TempDir dir;
    ASSERT_TRUE(convert(dir, fixture("html.rtf"), dir.file("doc.pdb"), "Every run"));
    ProgramRun r = veldump(dir, "--html '" + dir.file("doc.pdb") + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(onlyOwnMarkup(r.out));
    EXPECT_TRUE(holdsInOrder(r.out, {
        "<meta charset=\"utf-8\">",
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
        "style-src 'unsafe-inline'\">",
        "<title>Every run</title>",
        ".f0 { font-family: \"Times New Roman\", serif; }\n"
        ".f1 { font-family: \"Arial\", sans-serif; }\n"
        ".f2 { font-family: \"Courier New\", monospace; }\n",
        "<body><div class=\"p\" style=\"text-align:center;\"><span class=\"f1\" style=\"font-size:18pt;\">"
        "<b>Title</b></span></div>\n",
        "<span class=\"f0\"><b>bold</b></span>",
        "<span class=\"f0\"><i>italic</i></span>",
        "<span class=\"f0\"><u>under</u></span>",
        "<span class=\"f0\"><s>struck</s></span>",
        "<span class=\"f0\"><sup>2</sup></span>",
        "<span class=\"f0\"><sub>2</sub></span>",
        "<span class=\"f0\" style=\"color:#c81e1e;\">red</span>",
        "<span class=\"f0\" style=\"background-color:#ffff00;\">marked</span>",
        "<span class=\"f0\" style=\"font-size:8.5pt;\">small</span>",
        "<span class=\"f2\">mono</span>",
        "<span class=\"f1\">sans</span>",
        "<div class=\"p\" style=\"text-align:right;\">",
        // 720, 360 and -360 twips in units of 36 twips, 240 and 120 twips in points.
        "<div class=\"p\" style=\"text-align:justify;margin-left:36pt;margin-right:18pt;text-indent:-18pt;"
        "margin-top:12pt;margin-bottom:6pt;\"><span class=\"f0\">Justified and indented, 5 \u20ac caf\u00e9.</span>",
        "<a class=\"bookmark\" id=\"bookmark-place\"></a>",
        "foot</span><sup><a class=\"mark\" id=\"mark-1\" href=\"#note-1\">[1]</a></sup>",
        "end</span><sup><a class=\"mark\" id=\"mark-2\" href=\"#note-2\">[2]</a></sup>",
        "<a class=\"mark annotation-mark\" id=\"amark-1\" href=\"#annotation-1\">[a1]</a>",
        "<pre class=\"table\">\nA1\tB1\t\n</pre>",
        // 240 by 480 twips.
        "<img class=\"picture\" alt=\"[picture 00000000000000000000000000000001]\" style=\"width:12pt;height:24pt\" "
        "src=\"data:image/png;base64,",
        "<img class=\"picture\" alt=\"[picture 00000000000000000000000000000002]\" src=\"data:image/jpeg;base64,",
        "<span class=\"picture-box\" title=\"WMF a picture of a kind the page does not show\">"
        "[picture 00000000000000000000000000000003]</span>",
        "<section class=\"notes\"><hr>\n",
        "<div class=\"note\" id=\"note-1\"><a href=\"#mark-1\">[1]</a> Foot text.</div>\n",
        "<div class=\"note endnote\" id=\"note-2\"><a href=\"#mark-2\">[2]</a> End text.</div>\n",
        "<div class=\"note annotation\" id=\"annotation-1\"><a href=\"#amark-1\">[a1]</a> "
        "<span class=\"author\">RV</span>: A remark.</div>\n",
        "</section></body>\n</html>\n",
    }));
    // The page's text is the text --text prints, as UTF-8.
    ProgramRun text = veldump(dir, "--text '" + dir.file("doc.pdb") + "'");
    EXPECT_EQ(pageText(r.out), windows1252ToUtf8(text.out));
}

// The pictures are the bytes the companion holds (given in the fixture as hex
// digits), whether the companion holds them or the document itself; without
// the companion every picture is a box with its name.
TEST(DocHtml, PicturesAreTheirBytesAsDataUris) {
    test::TempDir dir;
    ASSERT_TRUE(convert(dir, fixture("html.rtf"), dir.file("doc.pdb"), "Pictures"));
    ASSERT_TRUE(convert(dir, fixture("html.rtf"), dir.file("kept.pdb"), "Pictures", "-pp"));
    const std::string rtf = test::readFile(fixture("html.rtf"));
    ASSERT_EQ(pictureBytes(rtf, "\\jpegblip").size(), 288u);
    for (const char* doc : {"doc.pdb", "kept.pdb"}) {
        ProgramRun r = veldump(dir, "--html '" + dir.file(doc) + "'");
        EXPECT_EQ(r.status, 0) << doc;
        std::vector<std::string> uris = dataUris(r.out);
        ASSERT_EQ(uris.size(), 2u) << doc;
        EXPECT_EQ(fromBase64(uris[0].substr(uris[0].find(',') + 1)), pictureBytes(rtf, "\\pngblip")) << doc;
        EXPECT_EQ(fromBase64(uris[1].substr(uris[1].find(',') + 1)), pictureBytes(rtf, "\\jpegblip")) << doc;
    }
    std::remove(dir.file("doc.dat").c_str());
    ProgramRun r = veldump(dir, "--html '" + dir.file("doc.pdb") + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count(r.out, "<img"), 0u);
    for (const char* name : {"1", "2", "3"}) {
        EXPECT_NE(r.out.find("<span class=\"picture-box\" title=\"not in the document or its companion\">[picture "
                             "0000000000000000000000000000000"s + name + "]</span>"),
                  std::string::npos)
            << name;
    }
}

// The fixture puts <script>, &, quotes and </style> in the text, the font
// names, a bookmark name, two picture names, a footnote, an annotation's
// author and text, and the title: the page holds only its own markup, and
// its text is still the document's.
TEST(DocHtml, NothingFromTheDocumentBecomesMarkup) {
    test::TempDir dir;
    ASSERT_TRUE(convert(dir, fixture("hostile.rtf"), dir.file("doc.pdb"), "</title><script>"));
    ProgramRun r = veldump(dir, "--html '" + dir.file("doc.pdb") + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(onlyOwnMarkup(r.out));
    EXPECT_EQ(count(r.out, "<img"), 1u);
    EXPECT_TRUE(holdsInOrder(r.out, {
        "<title>&lt;/title&gt;&lt;script&gt;</title>",
        // Names with anything but safe characters leave only the generic family.
        ".f0 { font-family: \"Times New Roman\", serif; }\n.f1 { font-family: sans-serif; }\n"
        ".f2 { font-family: monospace; }\n</style>",
        "<a class=\"bookmark\" id=\"bookmark-&lt;b&gt;&quot;x&quot;&amp;&#39;y&#39;\"></a>",
        "&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;q&quot; &#39;a&#39; &lt;/style&gt; &lt;!-- ",
        "alt=\"[picture &lt;img src=x onerror=&quot;alert(4)&quot;&gt;&amp;]\"",
        "[picture &quot;&gt;&lt;script&gt;alert(5)&lt;/script&gt;]</span>",
        "</a> &lt;script&gt;alert(2)&lt;/script&gt; &amp; &quot;n&quot;</div>",
        "<span class=\"author\">&lt;s&gt;&amp;&quot;&#39;</span>: &lt;/div&gt;&lt;script&gt;alert(3)&lt;/script&gt;</div>",
    }));
    ProgramRun text = veldump(dir, "--text '" + dir.file("doc.pdb") + "'");
    EXPECT_EQ(pageText(r.out), windows1252ToUtf8(text.out));
}

// Forms the translator does not make still give the text --text prints: a
// bookmark before any paragraph, an annotation without author ("*"), one
// without text, a kind unknown here, a note ending in a line feed, a run that
// goes on in the next record, a size of 0 and colour and highlight indices
// without a colour table. Bytes the code page leaves unassigned and control
// characters become U+FFFD.
TEST(DocHtml, UnusualRunsGiveTheTextOfTheTextView) {
    Bytes bold = Bytes("\x01\x00\x04\x00\x00\xF3\x01", 7) + "bold";
    Bytes body = prologue(2, 7) + specialRun(0x81, 0, Bytes("mark\0", 5)) + paragraph() + runOf("plain ") + bold +
                 specialRun(0x82, 0xFFFF, Bytes("no author\0*\0", 12)) + specialRun(0x82, 0xFFFF, "") +
                 specialRun(0x9F, 0, "ignored") + paragraph() + runOf("split here");
    Bytes second = body.substr(body.size() - 4) + specialRun(0x84, 0, Bytes("line one\nline two\n\0", 19));
    body.resize(body.size() - 4);
    test::TempDir dir;
    test::writeFile(dir.file("doc.pdb"), richDocument({body, second}));
    ProgramRun r = veldump(dir, "--html '" + dir.file("doc.pdb") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(onlyOwnMarkup(r.out));
    ProgramRun text = veldump(dir, "--text '" + dir.file("doc.pdb") + "'");
    EXPECT_EQ(pageText(r.out), windows1252ToUtf8(text.out));
    // Highlight 15 is the last entry of the default table, text colour 3 its fourth.
    EXPECT_NE(r.out.find("<span style=\"color:#008000;background-color:#c1c3c1;\"><b>bold</b></span>"),
              std::string::npos)
        << r.out;

    test::writeFile(dir.file("bytes.pdb"), richDocument({prologue() + paragraph() + runOf("\x80\x81\x9f\xa0\xff\x01\x7f\t\0."s)}));
    r = veldump(dir, "--html '" + dir.file("bytes.pdb") + "'");
    EXPECT_NE(r.out.find("<span>\u20ac\ufffd\u0178\u00a0\u00ff\ufffd\ufffd\t\ufffd.</span>"), std::string::npos) << r.out;
}

// Text in a font of another single-byte charset is that page's letters; an
// ANSI font's bytes stay Windows-1252.
TEST(DocHtml, TextTakesItsFontsCodePage) {
    test::TempDir dir;
    test::writeFile(dir.file("pages.rtf"),
                    "{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset161 Arial Greek;}"
                    "{\\f2\\fcharset204 Arial Cyr;}}\\f0 caf\\'e9 {\\f1 \\'d9\\'e1} {\\f2 \\'c4\\'e0}\\par}");
    ASSERT_TRUE(convert(dir, dir.file("pages.rtf"), dir.file("doc.pdb"), "Pages"));
    ProgramRun r = veldump(dir, "--html '" + dir.file("doc.pdb") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("caf\u00e9 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(">\u03a9\u03b1<"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(">\u0414\u0430<"), std::string::npos) << r.out;
}

// The statuses and messages of --text; a page is always whole, with what
// came before a fault.
TEST(DocHtml, BadFilesGiveTheStatusesOfTheTextView) {
    test::TempDir dir;
    Bytes good = richDocument({prologue() + paragraph() + runOf("Some text.") + paragraph() + runOf("More.")});
    test::writeFile(dir.file("truncated.pdb"), good.substr(0, good.size() - 3));
    test::writeFile(dir.file("garbage.pdb"), "not a database at all");
    test::writeFile(dir.file("good.pdb"), good);
    // A compressed record that opens with a copy from before its start.
    const Bytes badCopy("\x80\x01", 2);
    test::writeFile(dir.file("badcopy.pdb"), pdb({{0, header(6, {badCopy})}, {0, badCopy}}));
    struct Case {
        const char* file;
        const char* outPath;  // where standard output goes, when not to a file of the folder
        int status;
        const char* body;     // the page's body; null: no page
        const char* err;      // after the file's path
    };
    const Case cases[] = {
        {"missing.pdb", nullptr, 2, nullptr, ": cannot open the file\n"},
        {"garbage.pdb", nullptr, 3, nullptr, ": not a readable document database\n"},
        {"truncated.pdb", nullptr, 1,
         "<body><div class=\"p\"><span>Some text.</span></div>\n<div class=\"p\"><span>Mo</span></div>\n</body>",
         ": rich stream: parse failed (code 22)\n"},
        {"badcopy.pdb", nullptr, 1, "<body></body>", ": a text record does not decompress\n"},
        {"good.pdb", "/dev/full", 2, nullptr, ": cannot write the page\n"},
    };
    for (const Case& c : cases) {
        std::string path = dir.file(c.file);
        ProgramRun r = veldump(dir, "--html '" + path + "'", c.outPath);
        EXPECT_EQ(r.status, c.status) << c.file;
        EXPECT_EQ(r.err, path + c.err) << c.file;
        if (c.body == nullptr) {
            EXPECT_EQ(r.out, "") << c.file;
        } else {
            EXPECT_NE(r.out.find(c.body), std::string::npos) << c.file << ":\n" << r.out;
        }
    }
    EXPECT_EQ(veldump(dir, "--html").status, 2);
    EXPECT_EQ(veldump(dir, "--html a.pdb b.pdb").status, 2);
    ProgramRun help = veldump(dir, "--help");
    EXPECT_NE(help.out.find("--html <document.pdb>"), std::string::npos) << help.out;
}

TEST(DocHtml, PlainPalmDocFileShowsItsText) {
    test::TempDir dir;
    const std::string file = VEL_CORPUS_DIR "/palmdoc/phppdb_bookmark_test.pdb";
    ProgramRun r = veldump(dir, "--html '" + file + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(onlyOwnMarkup(r.out));
    EXPECT_NE(r.out.find("<title>Bookmark Test</title>"), std::string::npos);
    EXPECT_EQ(pageText(r.out), windows1252ToUtf8(veldump(dir, "--text '" + file + "'").out));
}

// A short run can name a large picture any number of times: a page inlines
// 64 MiB of pictures, then shows boxes.
TEST(DocHtml, InlinedPicturesAreBounded) {
    constexpr std::size_t kSize = std::size_t{1} << 20;
    const Bytes png = "\x89PNG\r\n\x1a\n" + Bytes(kSize - 8, 'x');
    const Bytes side = prologue(0, 0) + sideBlock(2, "big"s + '\0' + "{\\pict\\pngblip\\bin" +
                                                         std::to_string(kSize) + " " + png + "}");
    std::vector<Bytes> records;
    for (std::size_t at = 0; at < side.size(); at += 4096) records.push_back(side.substr(at, 4096));
    Bytes body = prologue(1, 65) + paragraph();
    for (int i = 0; i < 65; ++i) body += specialRun(0x80, 0, "big");
    test::TempDir dir;
    test::writeFile(dir.file("doc.pdb"), richDocument({body}));
    test::writeFile(dir.file("doc.dat"), richDocument(records));
    const std::string page = dir.file("page.html");
    ASSERT_EQ(veldump(dir, "--html '" + dir.file("doc.pdb") + "'", page.c_str()).status, 0);
    const std::string html = test::readFile(page);
    EXPECT_EQ(count(html, "<img"), 64u);
    EXPECT_EQ(count(html, "<span class=\"picture-box\""), 1u);
}

// Every prefix of a document, and of its companion, is read without a fault
// (under the sanitizers, without a stray read) and answers a status of the
// design.
TEST(DocHtml, EveryPrefixIsReadSafely) {
    test::TempDir dir;
    ASSERT_TRUE(convert(dir, fixture("html.rtf"), dir.file("whole.pdb"), "Prefixes"));
    const std::string document = test::readFile(dir.file("whole.pdb"));
    const std::string companion = test::readFile(dir.file("whole.dat"));
    std::FILE* sink = std::fopen("/dev/null", "w");
    ASSERT_NE(sink, nullptr);
    auto statusOf = [&](const std::string& doc, const std::string& dat) {
        test::writeFile(dir.file("doc.pdb"), doc);
        test::writeFile(dir.file("doc.dat"), dat);
        return printDocumentHtml(dir.file("doc.pdb").c_str(), sink, sink);
    };
    for (std::size_t n = 0; n < document.size(); ++n) {
        int status = statusOf(document.substr(0, n), companion);
        EXPECT_TRUE(status == 0 || status == 1 || status == 3) << n << " bytes: " << status;
    }
    for (std::size_t n = 0; n < companion.size(); ++n) EXPECT_EQ(statusOf(document, companion.substr(0, n)), 0) << n;
    std::fclose(sink);
}

// The RTF text of a picture group, as the document stores it.
TEST(DocHtml, DecodesPictureGroups) {
    struct Case {
        const char* name;
        std::string rtf;
        bool ok;
        std::string bytes;
        int width, height;
        const char* format;
    };
    const Case cases[] = {
        {"HexAcrossLines", "{\\pict\\pngblip\\picwgoal240\\pichgoal120 89 50\r\n4e47}", true, "\x89PNG", 240, 120,
         "PNG"},
        {"NestedGroupsSkipped", "{\\pict{\\*\\blipuid 0123}{\\*\\picprop{\\sp{\\sn a}{\\sv 99}}}\\jpegblip ffd8ff}",
         true, "\xFF\xD8\xFF", 0, 0, "JPEG"},
        {"ScaledGoal", "{\\pict\\picscalex50\\picscaley200\\picwgoal400\\pichgoal100 00}", true, "\0"s, 200, 200,
         ""},
        {"InsideShapeGroup", "{\\*\\shppict{\\pict\\emfblip 0102}}", true, "\x01\x02", 0, 0, "EMF"},
        {"BinaryData", "{\\pict\\wmetafile8\\bin3 {}\\ab}", true, "{}\\\xAB", 0, 0, "WMF"},
        {"OddDigitDropped", "{\\pict 414}", true, "A", 0, 0, ""},
        {"NegativeGoalIgnored", "{\\pict\\picwgoal-240\\pichgoal99999999999 00}", true, "\0"s, 0, 0, ""},
        {"NoPictGroup", "{\\object 4142}", false, "", 0, 0, ""},
        {"Unclosed", "{\\pict 4142", false, "", 0, 0, ""},
        {"BinaryBeyondEnd", "{\\pict\\bin99 ab}", false, "", 0, 0, ""},
        {"BinaryWithoutLength", "{\\pict\\bin ab}", false, "", 0, 0, ""},
        {"NotHex", "{\\pict 41zz}", false, "", 0, 0, ""},
        {"EndsInBackslash", "{\\pict 41\\", false, "", 0, 0, ""},
        {"Empty", "", false, "", 0, 0, ""},
    };
    for (const Case& c : cases) {
        html::PictureData picture;
        EXPECT_EQ(html::decodePicture(c.rtf, picture), c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(picture.bytes, c.bytes) << c.name;
        EXPECT_EQ(picture.widthTwips, c.width) << c.name;
        EXPECT_EQ(picture.heightTwips, c.height) << c.name;
        EXPECT_EQ(picture.format, c.format) << c.name;
    }
}

// --- the page of the bundled example in a real browser ---

bool haveChromium() { return std::system("command -v chromium > /dev/null 2>&1") == 0; }

// The lines of the browser's log that speak of the page: its console
// messages (the page runs no script, so any message is a fault: a refused
// script, style or load, a broken resource) and uncaught exceptions. The
// browser's own messages (D-Bus, GPU, sandbox) are not about the page.
std::vector<std::string> pageProblems(const std::string& log) {
    std::vector<std::string> problems;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        for (const char* sign : {":CONSOLE", "Content Security Policy", "Uncaught", "Refused to"}) {
            if (line.find(sign) != std::string::npos) {
                problems.push_back(line);
                break;
            }
        }
        start = end + 1;
    }
    return problems;
}

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;

// Headless Chromium on a page, doing action (--dump-dom, --screenshot=FILE),
// with a new profile and home in the folder each time, killed after two
// minutes. The sandbox needs a user other than root.
ProgramRun chromium(const test::TempDir& dir, const std::string& page, const std::string& action) {
    static int runs = 0;
    std::string home = dir.file("browser-" + std::to_string(++runs));
    std::filesystem::create_directory(home);
    std::string command = "HOME='" + home + "' XDG_CONFIG_HOME='" + home + "' XDG_CACHE_HOME='" + home +
                          "' timeout -k 10 120 chromium --headless --disable-gpu --disable-quic --no-first-run"
                          " --disable-background-networking --disable-component-update --disable-sync" +
                          (geteuid() == 0 ? " --no-sandbox" : "") + " --user-data-dir='" + home +
                          "/profile' --enable-logging=stderr --v=0 --hide-scrollbars --window-size=" +
                          std::to_string(kWindowWidth) + "," + std::to_string(kWindowHeight) + " " + action +
                          " 'file://" + page + "'";
    return run(dir, command);
}

// Width and height of a PNG file, from its header chunk; 0 when it is none.
std::pair<uint32_t, uint32_t> pngSize(const std::string& png) {
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) return {0, 0};
    auto u32 = [&](std::size_t at) {
        uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    return {u32(16), u32(20)};
}

// The page of examples/sample.rtf, loaded from its file as a reader would:
// the DOM holds the sample's words and its picture, the screenshot shows
// more than a blank page does, and the browser reports nothing about the
// page. The same check sees the faults of a page given a script and an
// outside picture, so silence means something.
TEST(DocHtmlInBrowser, SamplePageShowsItsWordsWithoutErrors) {
    if (!haveChromium()) {
        if (std::getenv("CI") != nullptr) FAIL() << "chromium is required under CI (apt-get install chromium)";
        GTEST_SKIP() << "chromium is not installed";
    }
    test::TempDir dir;
    ASSERT_TRUE(convert(dir, VEL_SOURCE_DIR "/examples/sample.rtf", dir.file("sample.pdb"), "Sample"));
    const std::string page = dir.file("sample.html");
    ASSERT_EQ(veldump(dir, "--html '" + dir.file("sample.pdb") + "'", page.c_str()).status, 0);

    ProgramRun dom = chromium(dir, page, "--dump-dom");
    ASSERT_EQ(dom.status, 0) << dom.err;
    EXPECT_EQ(pageProblems(dom.err), std::vector<std::string>{});
    for (const char* words : {"A sample document", "This paragraph has ", "<b>bold</b>", "<i>italic</i>",
                              "<u>underlined</u>", "This sentence starts at a bookmark.", "Cell one\tCell two",
                              "Cell three\tCell four", "A tiny picture: ", "The last paragraph, with ",
                              "The footnote's text.", "A reviewer's remark.", "src=\"data:image/png;base64,"}) {
        EXPECT_NE(dom.out.find(words), std::string::npos) << words << " in\n" << dom.out;
    }
    EXPECT_EQ(dom.out.find("<script"), std::string::npos);

    const std::string screenshot = dir.file("sample.png");
    const std::string blank = dir.file("blank.png");
    test::writeFile(dir.file("blank.html"), "<!DOCTYPE html>\n<html><body></body></html>\n");
    ProgramRun shot = chromium(dir, page, "--screenshot='" + screenshot + "'");
    ASSERT_EQ(shot.status, 0) << shot.err;
    EXPECT_EQ(pageProblems(shot.err), std::vector<std::string>{});
    ASSERT_EQ(chromium(dir, dir.file("blank.html"), "--screenshot='" + blank + "'").status, 0);
    const std::string shown = test::readFile(screenshot);
    EXPECT_EQ(pngSize(shown), std::make_pair(uint32_t{kWindowWidth}, uint32_t{kWindowHeight}));
    EXPECT_GT(shown.size(), 2 * test::readFile(blank).size());

    std::string faulty = test::readFile(page);
    faulty.replace(faulty.find("<body>"), 6, "<body><script>document.title = 'ran';</script><img src=\"http://localhost:9/x.png\">");
    test::writeFile(dir.file("faulty.html"), faulty);
    ProgramRun checked = chromium(dir, dir.file("faulty.html"), "--dump-dom");
    EXPECT_EQ(pageProblems(checked.err).size(), 2u) << checked.err;
    EXPECT_NE(checked.out.find("<title>Sample</title>"), std::string::npos);
}

}  // namespace
}  // namespace vel
