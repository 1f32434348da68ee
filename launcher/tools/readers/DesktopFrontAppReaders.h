#pragma once

// The readers of the app in front as the background capture uses them on this desktop: the window manager's
// active window (which app is in front, and each activation), its window and its caret as the focus to give
// back (and the restorer that gives it back), its window title, and the text selected in it (AT-SPI, else the
// PRIMARY selection when that app owns it). The connections are made off the main thread on first need;
// without an X11 session every answer is none.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/async/TaskScope.h"
#include "launcher/tools/FrontAppReaders.h"

namespace orvan {

class ActivationSource;
class CaretAccess;
class DesktopFocusRestorer;
class DesktopWindows;
class Executor;
class RunLoop;

class DesktopFrontAppReaders final : public FrontAppReaders {
public:
    static constexpr std::chrono::milliseconds kTimeLimit{1000};
    static constexpr std::chrono::milliseconds kTimeLimitNow{500};  // the read as the launcher opens

    struct Options {
        RunLoop& loop;
        std::int64_t ownProcessID = 0;
        // The window manager's activations (blocks: called off the main thread once).
        std::function<std::unique_ptr<ActivationSource>()> connectActivations;
        std::optional<std::string> display;  // the X display of the readers (nullopt: $DISPLAY)
        // Where the blocking reads run; default the blocking executor.
        Executor* work = nullptr;
        // The blocking reads of a process's window title and selected text; default the X11 ones (the window
        // manager's windows; AT-SPI, else the PRIMARY selection the process owns).
        std::function<std::optional<std::string>(std::int32_t pid)> readTitle = {};
        std::function<std::optional<std::string>(std::int32_t pid)> readSelection = {};
        // Starts watching the PRIMARY selection's owner: `changed` is called on any thread on each new owner,
        // until the returned handle goes. Default the XFixes watch on `display`.
        std::function<std::shared_ptr<void>(std::function<void()> changed)> watchPrimary = {};
        // The window manager's windows and the accessibility bus's carets the focus is put back with (blocking;
        // null: not there); default the X11 ones on `display`. With `work` given they and the carets are read and
        // written there; else on the restorer's own thread and the accessibility bus's.
        std::function<DesktopWindows*()> windows = {};
        std::function<CaretAccess*()> carets = {};
    };

    explicit DesktopFrontAppReaders(Options options);
    ~DesktopFrontAppReaders() override;

    std::optional<RunningApplication> frontApplication() override { return front_; }
    Observable::Subscription watchActivations(std::function<void(std::optional<RunningApplication>)> handler) override;
    std::optional<FocusSnapshot> focusSnapshot(std::int64_t processID) override;
    LauncherFocusRestorer* focusRestorer() override;
    std::optional<std::string> selectedText() override { return readSelection(kTimeLimit); }
    std::optional<std::string> selectedTextNow() override { return readSelection(kTimeLimitNow); }
    // Each new owner of the PRIMARY selection (the watch starts with the first subscriber).
    std::optional<Observable::Subscription> watchSelection(std::function<void()> changed) override;

    // The title of the process's window as last read: on each activation and each focus snapshot. Main thread.
    std::optional<std::string> windowTitle(std::int64_t processID) const override;

    struct Desktop;

private:
    void activated(std::optional<RunningApplication> app);
    std::optional<std::string> readSelection(std::chrono::milliseconds limit);
    void refreshTitle(std::int64_t processID);

    Options options_;
    std::shared_ptr<Desktop> desktop_;
    std::unique_ptr<DesktopFocusRestorer> restorer_;
    std::shared_ptr<ActivationSource> sourceHolder_;
    std::optional<RunningApplication> front_;
    std::atomic<std::int64_t> frontProcess_{0};
    std::map<std::int64_t, std::uint32_t> windows_;  // each process's last active window
    std::map<std::int64_t, std::string> titles_;
    Observable activations_;
    std::shared_ptr<Observable> selectionOwners_ = std::make_shared<Observable>();
    std::shared_ptr<void> primaryWatch_;
    std::optional<RunningApplication> lastActivation_;
    TaskScope tasks_;  // last: ends the tasks first
};

}  // namespace orvan
