#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "rtfread/Token.h"

namespace vel {

// One RTF control word (letters plus an optional numeric parameter), control
// symbol (one character) or hex escape (name "'", parameter 0..255).
// A plain value: the parser reuses one for every keyword, others live on the stack.
class RTFTokenKeyword : public Token {
public:
    static constexpr int kMaxNameLength = 29;
    static constexpr int kMaxParameterLength = 19;
    // The bytes name() points at: the name, its NUL and padding, so that a
    // lookup may compare a word at a time.
    static constexpr std::size_t kNameRoom = 32;

    explicit RTFTokenKeyword(const char* name = nullptr);

    const char* name() const { return nameText.data(); }
    int nameLength() const { return nameSize; }
    // The name is exactly `word`: the lengths first, so most words differ
    // without a look at their letters.
    bool is(std::string_view word) const {
        return nameSize == word.size() && std::memcmp(nameText.data(), word.data(), word.size()) == 0;
    }
    // Copies at most kMaxNameLength characters and clears the parameter.
    void setName(const char* name);

    bool hasParameter() const { return parameterPresent; }
    void setHasParameter(bool present) {
        parameterPresent = present;
        parameterSize = static_cast<uint8_t>(std::strlen(parameterChars.data()));
    }
    // Meaningful only when hasParameter().
    int parameter() const { return parameterValue; }
    // Two lower-case hex digits for a hex escape, else signed decimal.
    void setParameter(int value);
    const char* parameterText() const { return parameterChars.data(); }
    // Copies at most kMaxParameterLength characters; the value is the decimal
    // conversion (leading blanks and sign allowed, stops at the first
    // non-digit, clamped to the 32-bit range).
    void setParameterText(const char* text);

    bool isHexEscape() const { return nameSize == 1 && nameText[0] == '\''; }
    void clear();

    // Backslash, name (none added when a longer name starts with a backslash),
    // parameter text, and a delimiter blank after a control word only.
    // Uses one buffer shared by all keyword tokens of the calling thread.
    const char* toString() override { return text().data(); }
    // The same text with its length; valid until the thread's next call.
    std::string_view text() const;

private:
    friend class RTFLexer;  // fills the fields in place

    std::array<char, kNameRoom> nameText{};
    bool parameterPresent = false;
    std::array<char, kMaxParameterLength + 1> parameterChars{};
    int32_t parameterValue = 0;
    uint8_t nameSize = 0;
    uint8_t parameterSize = 0;  // characters of parameterChars
};

// Decimal text to int with saturation at the 32-bit limits; leading blanks and
// one sign allowed, stops at the first non-digit, 0 when there are no digits.
int32_t parseDecimalSaturated(const char* text);

}  // namespace vel
