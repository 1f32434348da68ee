/*
 * Builds the command that starts a worker and finds its executable, giving no command when the
 * path is not a runnable file.
 */
#include "folders/work/WorkerCommand.h"

#include <unistd.h>

#include <system_error>

namespace orvan {

namespace {

// A directory can carry the execute bit too, hence the regular-file test. With the error_code
// overload a missing path gives false and does not throw.
bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

WorkerCommand::WorkerCommand(std::filesystem::path executable, std::vector<std::string> arguments,
                             std::map<std::string, std::string> environment)
    : executable(std::move(executable)), arguments(std::move(arguments)), environment{{"PATH", "/usr/bin:/bin"}} {
    // The parameter hides the member, hence `this->`. A given "PATH" replaces the default;
    // {"LANG": "C"} leaves it and adds a second entry.
    for (auto& [key, value] : environment) this->environment[key] = std::move(value);
}

std::optional<WorkerCommand> WorkerCommand::bundled(const std::filesystem::path& resources) {
    std::filesystem::path executable = resources / "worker" / "orvan-worker" / "orvan-worker";
    if (!isExecutableFile(executable)) return std::nullopt;
    return WorkerCommand(std::move(executable));
}

std::optional<WorkerCommand> WorkerCommand::development(const std::filesystem::path& worker) {
    if (!isExecutableFile(worker)) return std::nullopt;
    return WorkerCommand(worker);
}

}  // namespace orvan
