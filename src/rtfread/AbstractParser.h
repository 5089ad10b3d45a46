#pragma once

namespace vel {

// Base of every parser: holds the code of the last failure (0 = none).
class AbstractParser {
public:
    AbstractParser() = default;
    virtual ~AbstractParser() = default;
    AbstractParser(const AbstractParser&) = delete;
    AbstractParser& operator=(const AbstractParser&) = delete;

    // Reads the whole source once; false: parseError() says why.
    [[nodiscard]] virtual bool parse() = 0;

    int parseError() const { return errorCode; }
    void setParseError(int code) { errorCode = code; }

private:
    int errorCode = 0;
};

}  // namespace vel
