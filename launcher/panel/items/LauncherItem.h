#pragma once

// A row of the launcher's lists (a quick action, an installed application, or one of the built-in Search
// Files and Clipboard History entries), how each is drawn, and running one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/async/TaskScope.h"
#include "launcher/foundation/LauncherAction.h"

namespace orvan {

class Workspace;

// An application found by the application scan: a desktop entry of the XDG data folders.
struct InstalledApplication {
    // The desktop entry file as found in the scanned folder (symbolic links not resolved).
    std::filesystem::path url;
    // The display name (the entry's Name for the locale, else its Name, else the file name).
    std::string name;
    // What starting it runs: the Exec line with its field codes expanded or removed, never through a shell.
    // Empty for a D-Bus activatable entry without an Exec.
    std::vector<std::string> arguments;
    // The entry's Icon: a theme icon name or an absolute file path; empty when it names none.
    std::string icon;
    // The entry's Path: the folder to start it in.
    std::optional<std::filesystem::path> workingDirectory;
    // The well-known D-Bus name of a D-Bus activatable entry, started by D-Bus activation (arguments, when
    // there are any, run should that fail); empty for an entry started from its arguments.
    std::string busName;

    bool operator==(const InstalledApplication&) const = default;
};

struct LauncherItem {
    struct Files {
        bool operator==(const Files&) const = default;
    };
    struct Clipboard {
        bool operator==(const Clipboard&) const = default;
    };
    std::variant<Action, InstalledApplication, Files, Clipboard> value;

    bool operator==(const LauncherItem&) const = default;

    // "action:<id>", "app:<path>", "builtin:files", "builtin:clipboard".
    std::string id() const;

    const Action* action() const { return std::get_if<Action>(&value); }
    const InstalledApplication* application() const { return std::get_if<InstalledApplication>(&value); }
    // The action the row view draws: the action itself, or the built-in action drawn for Files and Clipboard;
    // none for an application.
    std::optional<Action> drawnAction() const;
};

// The built-in actions drawn for the Files and Clipboard entries.
Action builtinFilesAction();
Action builtinClipboardAction();

// The word of an action row's output badge ("show", "insert", "replace", "copy").
std::string_view outputBadge(ActionOutputMode mode);

// What running an item needs of the launcher state.
class LauncherItemHost {
public:
    virtual ~LauncherItemHost() = default;
    virtual bool signedIn() const = 0;
    // Switches to the sign-in-needed screen (the `nokey` mode).
    virtual void showSignInNeeded() = 0;
    virtual void run(const Action& action) = 0;
    virtual void openFilesTab() = 0;
    virtual void openClipboardHistory() = 0;
    // The process-wide counter of launcher interactions.
    virtual std::uint64_t launcherGeneration() const = 0;
    // The launcher's message line.
    virtual void setLauncherError(std::string message) = 0;
    virtual void hidePanel() = 0;
};

// Runs items on the main thread: actions, tabs and tools at once; applications through the workspace, whose
// outcome counts only while the launcher has not moved on (same generation).
class LauncherItemRunner {
public:
    LauncherItemRunner(LauncherItemHost& host, Workspace& workspace, Executor& mainLoop);

    void runItem(const LauncherItem& item);

private:
    Task<void> openApplication(InstalledApplication application, std::uint64_t generation);

    LauncherItemHost& host_;
    Workspace& workspace_;
    TaskScope tasks_;
};

}  // namespace orvan
