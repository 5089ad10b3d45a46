#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velmora/velmora.h"

namespace vel {

// The file a message of a conversion concerns: the file jobs put its name to
// it, the in-memory calls leave it out.
enum class ConversionFile { Input, Output, Companion };

struct ConversionMessage {
    ConversionFile file;
    std::string text;  // in the user's words
};

// What a conversion says besides its output: why it failed, and warnings
// that do not change its answer.
struct ConversionReport {
    std::optional<ConversionMessage> failure;  // the first failure: later ones follow from it
    std::vector<ConversionMessage> warnings;

    // Records the failure unless one is recorded already; answers code.
    ErrorCode fail(ErrorCode code, ConversionFile file, std::string text) {
        if (!failure) failure = ConversionMessage{file, std::move(text)};
        return code;
    }
    void warn(ConversionFile file, std::string text) {
        warnings.push_back(ConversionMessage{file, std::move(text)});
    }
};

}  // namespace vel
