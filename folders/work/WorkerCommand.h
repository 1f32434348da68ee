#pragma once

// How a folder worker is started: the program, its arguments and the whole environment it gets. Nothing of the
// app's own environment is passed on; "PATH" is "/usr/bin:/bin" unless the command says otherwise.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvan {

struct WorkerCommand {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;

    // The environment is {"PATH": "/usr/bin:/bin"} with every given entry laid over it.
    WorkerCommand(std::filesystem::path executable, std::vector<std::string> arguments = {},
                  std::map<std::string, std::string> environment = {});

    // The worker an install puts into the app's resources: resources / "worker/orvan-worker/orvan-worker";
    // absent when no executable file is there.
    static std::optional<WorkerCommand> bundled(const std::filesystem::path& resources);
    // The worker of a build tree (its path comes from the build); absent when no executable file is there.
    static std::optional<WorkerCommand> development(const std::filesystem::path& worker);

    bool operator==(const WorkerCommand&) const = default;
};

}  // namespace orvan
