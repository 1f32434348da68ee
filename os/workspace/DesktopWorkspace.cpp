#include <glib.h>

#include <memory>

#include "base/async/BlockingExecutor.h"
#include "base/async/Offload.h"
#include "os/filehandlers/FileHandlers.h"
#include "os/workspace/Workspace.h"

namespace orvan {
namespace {

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

std::string describe(GError* error, const char* fallback) {
    return error && error->message ? std::string(error->message) : std::string(fallback);
}

// Blocking: the file handlers module asks the desktop for the default application of the file's type and
// starts it on the file.
void openBlocking(const std::filesystem::path& path) {
    if (!path.is_absolute()) throw WorkspaceError("Not an absolute path");
    std::optional<std::string> failure;
    try {
        failure = FileHandlers::shared().open(path);
    } catch (const FileHandlersMissingError& error) {
        throw WorkspaceError(error.description());
    }
    if (failure) throw WorkspaceError(failure->empty() ? "No application could open it" : *failure);
}

// Blocking only for as long as the fork takes. GLib starts the program through an intermediate child that
// exits at once, so the program is not a child of this process and leaves no zombie; the arguments go
// straight to exec. The program's output goes to /dev/null, not into this app's log.
void launchBlocking(const std::vector<std::string>& arguments, const std::optional<std::filesystem::path>& folder) {
    if (arguments.empty() || arguments.front().empty()) throw WorkspaceError("Nothing to start");
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    GError* raw = nullptr;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL |
                                                G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    if (!g_spawn_async(folder ? folder->c_str() : nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr,
                       &raw)) {
        ErrorPtr error(raw);
        throw WorkspaceError(describe(error.get(), "The program could not be started"));
    }
}

class DesktopWorkspace final : public Workspace {
public:
    explicit DesktopWorkspace(Executor& blocking) : blocking_(blocking) {}

    Task<void> open(std::filesystem::path path) override {
        return offload(blocking_, [path = std::move(path)] { openBlocking(path); });
    }

    Task<void> launch(std::vector<std::string> arguments,
                      std::optional<std::filesystem::path> workingDirectory) override {
        return offload(blocking_, [arguments = std::move(arguments), folder = std::move(workingDirectory)] {
            launchBlocking(arguments, folder);
        });
    }

private:
    Executor& blocking_;
};

}  // namespace

std::unique_ptr<Workspace> makeDesktopWorkspace(Executor* blocking) {
    return std::make_unique<DesktopWorkspace>(blocking ? *blocking : blockingExecutor());
}

}  // namespace orvan
