#pragma once

// The failure of folder and tool work: one upper-snake-case code as its text.

#include <string>
#include <utility>

#include "base/Error.h"

namespace orvan::worker {

class SourceError : public Error {
public:
    explicit SourceError(std::string code) : Error(code), code_(std::move(code)) {}
    const std::string& code() const noexcept { return code_; }

private:
    std::string code_;
};

}  // namespace orvan::worker
