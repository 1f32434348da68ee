#pragma once

// The launcher tools as the app runs them: the background capture (following the account's sign-in), the
// calculator, the emoji and symbol picker with its catalogue warm-up, the markup windows, the screen-area
// capture with its triggers, and the text snippets (following the account's sign-in too). The window switcher
// is started through the function given.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/launch/NotYetBuilt.h"
#include "base/Bytes.h"
#include "base/Observable.h"
#include "base/async/TaskScope.h"
#include "os/hotkeys/KeyActivity.h"
#include "os/hotkeys/TextTyping.h"

namespace orvan {

class AccountShell;
class Clock;
class CaptureTriggerService;
class FrontAppReaders;
class GlobalShortcuts;
class LauncherToolbox;
class Pasteboard;
class RunLoop;
class ScreenAreaCapture;
class SnippetService;
class UserDefaults;
struct ScreenAreaSystem;

// What the desktop gives the capture triggers and the snippets: key activity and typing (X11), or why not.
struct LauncherToolsDesktop {
    std::unique_ptr<KeyActivitySource> keys;
    std::unique_ptr<TextTyping> typing;
    std::string unavailable;

    // X11 when a display answers ($DISPLAY, no WAYLAND_DISPLAY); `post` hands key events to the main loop.
    // Blocks: call it off the main thread.
    static LauncherToolsDesktop connect(std::function<void(std::function<void()>)> post);
};

class LauncherToolsShell final : public LauncherTools {
public:
    struct Options {
        ServiceGaps& gaps;
        RunLoop& loop;
        UserDefaults& defaults;
        AccountShell& account;
        Pasteboard& pasteboard;                     // the app's clipboard
        std::function<void()> startWindowSwitcher;  // the window switcher's start
        Clock* clock = nullptr;                     // default: the system's
        // The app's global shortcuts (made on first use).
        std::function<GlobalShortcuts&()> shortcuts = {};
        // The clipboard history's capture, asked on each tick of the background capture (it looks again at a
        // change it could not read yet).
        std::function<void()> captureClipboard = {};
        // The readers of the app in front (the desktop's); none: nothing of other apps is read.
        std::function<std::unique_ptr<FrontAppReaders>()> readers = {};
        // Connects the keys and typing (off the main thread); none: neither.
        std::function<LauncherToolsDesktop()> desktop = {};
        // The screen-area picker; none: capture is not available.
        std::function<ScreenAreaSystem()> screenArea = {};
        // The launcher panel: the sign-in check (true when signed in), hiding it, and a captured area as its
        // context.
        std::function<bool()> requireSignIn = {};
        std::function<void()> hidePanel = {};
        std::function<void(Bytes)> deliverArea = {};
        std::function<void(std::string_view, std::string_view)> showAlert = {};
    };

    explicit LauncherToolsShell(Options options);
    ~LauncherToolsShell() override;

    void captureArea() override;
    void captureAreaMarkup() override;
    void loadCaptureTriggers() override;
    void startSnippets() override;
    void startWindowSwitcher() override { unbuilt_.startWindowSwitcher(); }
    // Starts the capture and lets it run while the account is signed in.
    void startBackgroundCapture() override;
    void warmCharacterCatalogue() override;

    LauncherToolbox& toolbox() { return *toolbox_; }
    FrontAppReaders& readers() { return *readers_; }
    // None until started.
    SnippetService* snippets() { return snippets_.get(); }
    CaptureTriggerService* captureTriggers() { return triggers_.get(); }

private:
    ScreenAreaCapture& capture();
    void connectDesktop();
    void desktopConnected();

    Options options_;
    UnbuiltLauncherTools unbuilt_;
    AccountShell& account_;
    Pasteboard& pasteboard_;
    std::unique_ptr<FrontAppReaders> readers_;
    std::unique_ptr<LauncherToolbox> toolbox_;
    Observable::Subscription accountChanged_;
    std::shared_ptr<LauncherToolsDesktop> desktop_;  // once connected
    bool connecting_ = false;
    bool wantTriggers_ = false;
    bool wantSnippets_ = false;
    std::unique_ptr<ScreenAreaCapture> capture_;
    std::unique_ptr<CaptureTriggerService> triggers_;
    std::unique_ptr<SnippetService> snippets_;
    Observable::Subscription snippetsAccount_;
    TaskScope tasks_;  // last: cancelled first
};

}  // namespace orvan
