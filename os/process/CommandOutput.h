#pragma once

#include <optional>
#include <string>

namespace orvan {

// Runs a shell command line and returns what it wrote to its standard output; nullopt when it could not be
// started or ended with a failure status. Blocking: callers on the main thread keep it to quick commands.
std::optional<std::string> commandOutput(const std::string& commandLine);

}  // namespace orvan
