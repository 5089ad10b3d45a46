/*
 * Token operations refill one keyword token and return its address, so a caller must use a token
 * before asking for the next. Composed texts are built in one string, and a returned pointer holds
 * only until the next one is composed. Font entries take their numbers from the order of the
 * calls, which font keywords in the text must match.
 */
#include "rtfwrite/RTFTokenFactory.h"

#include <cstdio>
#include <cstring>

#include "rtfwrite/RTFEscape.h"

namespace vel {

Token* RTFTokenFactory::keyword(const char* name) {
    // Setting the name also drops the parameter of the previous keyword.
    token.setName(name);
    return &token;
}

Token* RTFTokenFactory::keyword(const char* name, int parameter) {
    token.setName(name);
    token.setParameter(parameter);
    return &token;
}

Token* RTFTokenFactory::flagKeyword(const char* name, bool on) {
    token.setName(name);
    if (!on) token.setParameterText("0");
    return &token;
}

void RTFTokenFactory::appendWithoutBlank(const char* name, int parameter) {
    keyword(name, parameter);
    // The view points into the thread's shared token buffer, so it is copied before another
    // keyword is spelled.
    std::string_view spelled = token.toString();
    if (!spelled.empty() && spelled.back() == ' ') spelled.remove_suffix(1);
    text.append(spelled);
}

const char* RTFTokenFactory::fontTableStart() {
    text.clear();
    text.push_back('{');
    text.append(keyword("fonttbl")->toString());
    return text.c_str();
}

const char* RTFTokenFactory::colorTableStart() {
    text.clear();
    text.push_back('{');
    std::string_view spelled = keyword("colortbl")->toString();
    if (!spelled.empty() && spelled.back() == ' ') spelled.remove_suffix(1);
    text.append(spelled);
    // This semicolon ends an empty entry 0, the automatic colour, so the first colorEntry becomes
    // colour 1.
    text.push_back(';');
    return text.c_str();
}

const char* RTFTokenFactory::colorEntry(uint8_t red, uint8_t green, uint8_t blue) {
    char entry[48];
    std::snprintf(entry, sizeof entry, "\\red%d\\green%d\\blue%d;", red, green, blue);
    text = entry;
    return text.c_str();
}

const char* RTFTokenFactory::fontEntry(const char* name, uint8_t charset, uint8_t family,
                                       uint8_t pitch) {
    static constexpr const char* kFamilies[] = {"fnil",    "froman",  "fswiss",
                                                "fmodern", "fscript", "fdecor"};
    // The family is in the high four bits: 0x20 gives index 2, "fswiss". An index past the table,
    // as from 0x60, or any low bit set gives "fnil".
    const unsigned familyIndex = family >> 4;
    const char* familyWord =
        (family & 0x0F) == 0 && familyIndex < std::size(kFamilies) ? kFamilies[familyIndex] : "fnil";
    text.clear();
    text.push_back('{');
    appendWithoutBlank("f", nextFontNumber);
    text.push_back('\\');
    text.append(familyWord);
    appendWithoutBlank("fcharset", charset);
    // The blank is kept here, since it separates the last keyword from the font name.
    text.append(keyword("fprq", pitch)->toString());
    if (text.back() != ' ') text.push_back(' ');
    appendEscapedName(text, name != nullptr ? name : "");
    text.append(";}");
    ++nextFontNumber;
    return text.c_str();
}

Token* RTFTokenFactory::alignmentToken(int alignment) {
    switch (alignment) {
        case 1:
            return keyword("qc");
        case 2:
            return keyword("qr");
        case 3:
            return keyword("qj");
        default:
            return keyword("ql");
    }
}

}  // namespace vel
