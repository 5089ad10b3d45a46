#pragma once

namespace vel {

// One unit of RTF text: the reader fills tokens, the RTF writers print them.
class Token {
public:
    Token() = default;
    virtual ~Token() = default;
    Token(const Token&) = default;
    Token& operator=(const Token&) = default;

    // The token's RTF text; valid until the next toString of any token.
    virtual const char* toString() = 0;
};

}  // namespace vel
