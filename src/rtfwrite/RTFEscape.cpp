/*
 * The appenders make one pass over the input and add to what the caller's string already holds.
 * They differ in the escape they choose for the same byte, so a name and a note text are not
 * interchangeable.
 */
#include "rtfwrite/RTFEscape.h"

namespace vel {

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isStructural(char c) { return c == '\\' || c == '{' || c == '}'; }

}  // namespace

void appendEscapedName(std::string& out, std::string_view name) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // All four characters must be present: in a name that ends in "\'5" the backslash itself
        // is escaped, giving "\'5c'5".
        if (c == '\\' && i + 3 < name.size() && name[i + 1] == '\'' && isHexDigit(name[i + 2]) &&
            isHexDigit(name[i + 3])) {
            out.append(name.substr(i, 4));
            i += 3;
            continue;
        }
        if (isStructural(c) || c == ';') {
            const auto b = static_cast<unsigned char>(c);
            const char escape[4] = {'\\', '\'', kHex[b >> 4], kHex[b & 0x0F]};
            out.append(escape, 4);
            continue;
        }
        out.push_back(c);
    }
}

std::string escapedName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    appendEscapedName(out, name);
    return out;
}

void appendNoteText(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            // The blank ends the keyword; without it a following "d" would turn "\par" into
            // "\pard".
            out.append("\\par ");
            continue;
        }
        if (isStructural(c)) out.push_back('\\');
        out.push_back(c);
    }
}

}  // namespace vel
