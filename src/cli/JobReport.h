#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/ExitCode.h"

namespace vel {

// One thing to tell the user about one file.
struct JobMessage {
    std::string file;  // the file it concerns, as the user named it ("-": a standard stream)
    std::string text;  // what went wrong, in the user's words
};

// What a job says beside its ExitCode: why it failed, and warnings that do
// not change its answer. The jobs fill it; only the command line prints it,
// as "velconv: FILE: text" on standard error.
struct JobReport {
    std::optional<JobMessage> failure;  // the first failure: later ones follow from it
    std::vector<JobMessage> warnings;

    // Records the failure unless one is recorded already; answers code.
    ExitCode fail(ExitCode code, std::string file, std::string text) {
        if (!failure) failure = JobMessage{std::move(file), std::move(text)};
        return code;
    }
    void warn(std::string file, std::string text) {
        warnings.push_back(JobMessage{std::move(file), std::move(text)});
    }
};

}  // namespace vel
