#pragma once

// The error of a failed live lane call: the HTTP status (0 when none applies), the service's code or one the
// lane makes ("network_error", "no_credentials", "lane_timeline_mismatch", ...), and whether simply trying
// again may succeed.

#include <optional>
#include <string>

#include "base/Error.h"

namespace orvan {

class LaneError : public Error {
public:
    LaneError(int status, std::optional<std::string> code, bool retryable);

    int status = 0;
    std::optional<std::string> code;
    bool retryable = false;

    bool operator==(const LaneError& other) const noexcept {
        return status == other.status && code == other.code && retryable == other.retryable;
    }
};

}  // namespace orvan
