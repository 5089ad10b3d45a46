#include "rtfread/RTFTokenKeyword.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace vel {

namespace {

// The text of toString: backslash, name, parameter, blank. One per thread:
// batch mode parses several files at once.
// Room for the whole name and parameter arrays at any offset they are copied
// to, so that the copies have a size known here.
thread_local char tokenText[1 + RTFTokenKeyword::kNameRoom + RTFTokenKeyword::kMaxParameterLength + 1 + 2];

bool isDigit(int ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

int32_t parseDecimalSaturated(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    // Accumulate as a negative number so that the minimum is reachable.
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    int64_t v = 0;
    for (; isDigit(static_cast<unsigned char>(*p)); ++p) {
        v = v * 10 - (*p - '0');
        if (v < kMin) v = kMin - 1;  // saturated; stays below the range
    }
    if (negative) return v < kMin ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(v);
    if (v < -static_cast<int64_t>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(-v);
}

RTFTokenKeyword::RTFTokenKeyword(const char* name) { setName(name); }

void RTFTokenKeyword::setName(const char* name) {
    size_t n = 0;
    if (name != nullptr) {
        while (n < kMaxNameLength && name[n] != '\0') ++n;
        std::memcpy(nameText.data(), name, n);
    }
    nameText[n] = '\0';
    nameSize = static_cast<uint8_t>(n);
    parameterPresent = false;
}

void RTFTokenKeyword::setParameter(int value) {
    parameterValue = value;
    if (isHexEscape()) {
        static constexpr char kHex[] = "0123456789abcdef";
        unsigned byte = static_cast<unsigned>(value) & 0xFFu;
        parameterChars[0] = kHex[byte >> 4];
        parameterChars[1] = kHex[byte & 15];
        parameterChars[2] = '\0';
        parameterSize = 2;
    } else {
        // Any int fits in the 19 characters.
        auto result = std::to_chars(parameterChars.data(), parameterChars.data() + kMaxParameterLength, value);
        *result.ptr = '\0';
        parameterSize = static_cast<uint8_t>(result.ptr - parameterChars.data());
    }
    parameterPresent = true;
}

void RTFTokenKeyword::setParameterText(const char* text) {
    size_t n = 0;
    if (text != nullptr) {
        while (n < kMaxParameterLength && text[n] != '\0') ++n;
        std::memcpy(parameterChars.data(), text, n);
    }
    parameterChars[n] = '\0';
    parameterSize = static_cast<uint8_t>(n);
    parameterValue = parseDecimalSaturated(parameterChars.data());
    parameterPresent = true;
}

void RTFTokenKeyword::clear() {
    nameText[0] = '\0';
    nameSize = 0;
    parameterPresent = false;
    parameterChars[0] = '\0';
    parameterSize = 0;
    parameterValue = 0;
}

std::string_view RTFTokenKeyword::text() const {
    size_t n = 0;
    if (nameSize == 0) {
        tokenText[0] = '\0';
        return {tokenText, 0};
    }
    // A composed name ("\\*\\bkmkstart") carries its own backslash; the
    // backslash symbol itself still needs the escaping one.
    if (nameText[0] != '\\' || nameSize == 1) tokenText[n++] = '\\';
    std::memcpy(tokenText + n, nameText.data(), nameText.size());
    n += nameSize;
    if (parameterPresent) {
        std::memcpy(tokenText + n, parameterChars.data(), parameterChars.size());
        n += parameterSize;
    }
    // The delimiter blank belongs to control words only (a name starting
    // with a letter); a blank after a control symbol would become text.
    unsigned char first = static_cast<unsigned char>(nameText[0]);
    bool controlWord = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    if (n > 1 && controlWord) tokenText[n++] = ' ';
    tokenText[n] = '\0';
    return {tokenText, n};
}

}  // namespace vel
