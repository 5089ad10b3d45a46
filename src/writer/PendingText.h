#pragma once

#include <string>

namespace vel {

// The plain text of an object that another thread is still making, handed
// to a writer at the object's place so that reading goes on meanwhile.
class PendingText {
public:
    virtual ~PendingText() = default;
    // True once take() would not wait.
    virtual bool ready() const = 0;
    // The text, waiting for it if need be; called at most once.
    virtual std::string take() = 0;
};

}  // namespace vel
