/*
 * Builds the message from the status and code before the code is moved into its field.
 */
#include "recordings/live/LaneError.h"

namespace orvan {

LaneError::LaneError(int status, std::optional<std::string> code, bool retryable)
    : Error("lane call failed: status " + std::to_string(status) + ", " + code.value_or("no code")),
      status(status),
      code(std::move(code)),
      retryable(retryable) {}

}  // namespace orvan
