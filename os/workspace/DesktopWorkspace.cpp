#include <gio/gio.h>

#include <memory>

#include "base/async/BlockingExecutor.h"
#include "base/async/Offload.h"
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

// Blocking: asks GIO for the default application of the file's type and starts it on the file.
void openBlocking(const std::filesystem::path& path) {
    if (!path.is_absolute()) throw WorkspaceError("Not an absolute path");
    std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(path.c_str()), &g_object_unref);
    std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(file.get()), &g_free);
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, &raw)) {
        ErrorPtr error(raw);
        throw WorkspaceError(describe(error.get(), "No application could open it"));
    }
}

// Blocking only for as long as the fork takes. GLib starts the program through an intermediate child that
// exits at once, so the program is not a child of this process and leaves no zombie; the arguments go
// straight to exec.
void launchBlocking(const std::vector<std::string>& arguments, const std::optional<std::filesystem::path>& folder) {
    if (arguments.empty() || arguments.front().empty()) throw WorkspaceError("Nothing to start");
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    GError* raw = nullptr;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL);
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
