// The RTF writer fed arbitrary operations: text, names and notes taken from a
// document must never change the group structure of the RTF. The first byte
// picks escaping and the character set; then each operation byte is followed
// by a length byte and that many bytes of argument.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "rtfwrite/RTFWriter.h"
#include "streams/StringOutputStream.h"

namespace {

// Depth of the groups in rtf, or -1 when a brace closes a group that is not
// open or a backslash ends the text. A backslash takes the next byte with it,
// so escaped braces do not count.
int groupDepth(std::string_view rtf) {
    int depth = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            if (++i == rtf.size()) return -1;
        } else if (rtf[i] == '{') {
            ++depth;
        } else if (rtf[i] == '}' && --depth < 0) {
            return -1;
        }
    }
    return depth;
}

void requireBalanced(const std::string& rtf) {
    if (groupDepth(rtf) != 0) std::abort();
}

// The argument as a record of the binary format, padded with zero bytes.
struct Record {
    explicit Record(std::string_view arg) {
        std::memcpy(bytes, arg.data(), std::min(arg.size(), sizeof bytes));
    }
    unsigned char bytes[128] = {};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool escape = (data[0] & 1) == 0;
    const bool mac = (data[0] & 2) != 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    vel::StringOutputStream out;
    vel::RTFWriter writer(out, escape, mac ? 77 : 0, mac ? 10000 : 1252);
    while (input.size() >= 2) {
        const unsigned op = static_cast<unsigned char>(input[0]);
        const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(input[1]),
                                                         input.size() - 2);
        const std::string arg(input.substr(2, length));
        input.remove_prefix(2 + length);
        const Record rec(arg);

        out.text().clear();
        switch (op % 10) {
            case 0:  // document text: balanced only when escaped
                if (!writer.writeBytes(arg.data(), static_cast<unsigned>(arg.size()))) std::abort();
                if (escape && groupDepth(out.text()) != 0) std::abort();
                continue;
            case 1:
                (void)writer.insertBookmark(arg.c_str());
                break;
            case 2:
                (void)writer.writeFontEntry(arg.c_str(), static_cast<uint8_t>(op),
                                            static_cast<uint8_t>(op << 4), 2);
                break;
            case 3:
                (void)writer.writeFootnote(arg.c_str(), (op & 0x10) != 0);
                break;
            case 4:
                (void)writer.writeAnnotation("", arg.c_str());
                break;
            case 5:
                (void)writer.writeCharFormat(rec.bytes, static_cast<uint16_t>(length));
                break;
            case 6:
                (void)writer.writeParagraphFormat(rec.bytes);
                break;
            case 7:
                (void)writer.writePageSetup(rec.bytes);
                break;
            case 8:
                (void)writer.writeColorTableBlock(rec.bytes, 128);
                break;
            default:
                (void)writer.writeByte(static_cast<int>(op) - 256);
                if (escape && groupDepth(out.text()) != 0) std::abort();
                continue;
        }
        requireBalanced(out.text());
    }
    return 0;
}
