/*
 * Gives a launcher row its id and the action it is drawn as, and carries out what choosing a row
 * does. Running an item first requires sign-in, then hands actions and the two built-in tools to
 * the host at once. An application goes through a coroutine instead: D-Bus activation, then its
 * arguments, then a report to the host if the launcher's generation is still the one read at the
 * start.
 */
#include "launcher/panel/items/LauncherItem.h"

#include "os/workspace/Workspace.h"

namespace orvan {

// The prefix keeps the kinds apart: an action whose id is "files" gives "action:files", never
// "builtin:files". A new alternative of the variant does not compile until the visitor has an
// overload for it.
std::string LauncherItem::id() const {
    struct Visitor {
        std::string operator()(const Action& action) const { return "action:" + action.id; }
        std::string operator()(const InstalledApplication& app) const { return "app:" + app.url.string(); }
        std::string operator()(const Files&) const { return "builtin:files"; }
        std::string operator()(const Clipboard&) const { return "builtin:clipboard"; }
    };
    return std::visit(Visitor{}, value);
}

// Callers also take nullopt as the sign that the row is an application.
std::optional<Action> LauncherItem::drawnAction() const {
    if (const Action* a = action()) return *a;
    if (std::holds_alternative<Files>(value)) return builtinFilesAction();
    if (std::holds_alternative<Clipboard>(value)) return builtinClipboardAction();
    return std::nullopt;
}

Action builtinFilesAction() {
    Action action;
    action.id = "builtin-files";
    action.title = "Search Files";
    action.subtitle = "Find files or browse a folder";
    action.iconName = "folder.badge.magnifyingglass";
    action.tint = "accent";
    return action;
}

Action builtinClipboardAction() {
    Action action;
    action.id = "builtin-clipboard";
    action.title = "Clipboard History";
    action.subtitle = "Search copied text and images";
    action.iconName = "clipboard";
    action.tint = "accent";
    return action;
}

// Both paste and inlineMode read "insert". The return after the switch is reached only by a value
// outside the listed modes.
std::string_view outputBadge(ActionOutputMode mode) {
    switch (mode) {
        case ActionOutputMode::dialogue: return "show";
        case ActionOutputMode::paste: return "insert";
        case ActionOutputMode::replaceSelection: return "replace";
        case ActionOutputMode::copy: return "copy";
        case ActionOutputMode::inlineMode: return "insert";
    }
    return "show";
}

LauncherItemRunner::LauncherItemRunner(LauncherItemHost& host, Workspace& workspace, Executor& mainLoop)
    : host_(host), workspace_(workspace), tasks_(mainLoop) {}

void LauncherItemRunner::runItem(const LauncherItem& item) {
    if (!host_.signedIn()) {
        host_.showSignInNeeded();
        return;
    }
    if (const Action* action = item.action()) {
        host_.run(*action);
    } else if (const InstalledApplication* app = item.application()) {
        // The generation is read here, before the coroutine can suspend, so that it stands for the
        // moment of the choice.
        tasks_.spawn(openApplication(*app, host_.launcherGeneration()));
    } else if (std::holds_alternative<LauncherItem::Files>(item.value)) {
        host_.openFilesTab();
    } else {
        host_.openClipboardHistory();
    }
}

// Takes the application by value: the coroutine can outlive the item it was started from.
Task<void> LauncherItemRunner::openApplication(InstalledApplication application, std::uint64_t generation) {
    std::optional<std::string> failure;
    if (!application.busName.empty()) {
        try {
            co_await workspace_.activate(application.busName);
        } catch (const WorkspaceError& error) {
            failure = error.description();
        }
    }
    // Started from its arguments: an ordinary entry, or an activatable one whose activation failed.
    if (application.busName.empty() || (failure && !application.arguments.empty())) {
        // Forgets the activation's error, so that only the launch decides the outcome. With no
        // arguments to fall back on, this block is skipped and the activation's error is the one
        // shown.
        failure.reset();
        try {
            co_await workspace_.launch(application.arguments, application.workingDirectory);
        } catch (const WorkspaceError& error) {
            failure = error.description();
        }
    }
    // Back on the main loop: the launcher may have moved on meanwhile (shown again, another tool opened).
    if (host_.launcherGeneration() != generation) co_return;
    if (failure) {
        host_.setLauncherError("Couldn\u2019t open " + application.name + ": " + *failure);
    } else {
        host_.hidePanel();
    }
}

}  // namespace orvan
