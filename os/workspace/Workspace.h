#pragma once

// Opening files and starting applications the way the desktop does: a file or folder in the person's default
// application for its type, a program from its argument list (never through a shell). The interface the
// launcher calls, a simulated one for tests and the desktop's own (GIO) on Linux.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/async/Clock.h"
#include "base/async/Task.h"

namespace orvan {

class Executor;

// Opening or starting failed; description() is the desktop's own sentence ("No application is registered
// as handling this file").
class WorkspaceError : public Error {
public:
    using Error::Error;
};

class Workspace {
public:
    virtual ~Workspace() = default;

    // Opens the file or folder at `path` (absolute) in the default application for its type: a folder in the
    // file manager, a document in its application. Throws WorkspaceError when nothing could open it.
    virtual Task<void> open(std::filesystem::path path) = 0;

    // Starts the program `arguments[0]` (looked up on PATH unless it holds a "/") with the other arguments,
    // detached from this process, in `workingDirectory` when given. No shell sees the arguments. Throws
    // WorkspaceError when it could not be started.
    virtual Task<void> launch(std::vector<std::string> arguments,
                              std::optional<std::filesystem::path> workingDirectory) = 0;

    // Starts the D-Bus activatable application whose well-known name is `busName` ("org.gnome.Calculator")
    // by D-Bus activation: org.freedesktop.Application.Activate on its object (the name with "." as "/" and
    // "-" as "_"), which has the session bus start it when it is not running. Throws WorkspaceError when
    // there is no session bus or the call fails.
    virtual Task<void> activate(std::string busName) = 0;

    // Opens a link (an absolute URI such as "orvan://chat/new?from=share") in the application the desktop
    // names for its scheme, passing on this process's activation token (XDG_ACTIVATION_TOKEN,
    // DESKTOP_STARTUP_ID) so that the application may come to the front. Throws WorkspaceError when nothing
    // could open it.
    virtual Task<void> openLink(std::string link) = 0;
};

// The desktop's own opener (GIO: the MIME database and the default applications of the desktop's settings).
// The blocking calls run on `blocking` (the blocking executor when not given).
std::unique_ptr<Workspace> makeDesktopWorkspace(Executor* blocking = nullptr);

// A workspace for tests: records every request and answers after `delay` on `clock` (at once when zero);
// paths and programs listed as failing throw WorkspaceError.
class SimulatedWorkspace final : public Workspace {
public:
    struct Launch {
        std::vector<std::string> arguments;
        std::optional<std::filesystem::path> workingDirectory;
        bool operator==(const Launch&) const = default;
    };

    explicit SimulatedWorkspace(Clock& clock, Duration delay = Duration::zero()) : clock_(clock), delay_(delay) {}

    Task<void> open(std::filesystem::path path) override;
    Task<void> launch(std::vector<std::string> arguments,
                      std::optional<std::filesystem::path> workingDirectory) override;
    Task<void> activate(std::string busName) override;
    Task<void> openLink(std::string link) override;

    // Requests in the order they were made (recorded at the call, before the delay).
    const std::vector<std::filesystem::path>& opened() const { return opened_; }
    const std::vector<Launch>& launched() const { return launched_; }
    const std::vector<std::string>& activated() const { return activated_; }
    const std::vector<std::string>& linked() const { return linked_; }
    // Opening this path, or starting this program or bus name, fails with `description`.
    void failOpening(std::filesystem::path path, std::string description);
    void failLaunching(std::string program, std::string description);

private:
    Clock& clock_;
    Duration delay_;
    std::vector<std::filesystem::path> opened_;
    std::vector<Launch> launched_;
    std::vector<std::string> activated_;
    std::vector<std::string> linked_;
    std::vector<std::pair<std::string, std::string>> failures_;
};

}  // namespace orvan
