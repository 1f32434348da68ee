#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvan {

// Runs a program (found on PATH) with these arguments, no shell involved, and returns what it wrote to its
// standard output; its standard error is discarded. nullopt when it could not be started or ended with a
// failure status. Blocking: callers on the main thread keep it to quick commands.
std::optional<std::string> commandOutput(const std::vector<std::string>& arguments);

}  // namespace orvan
