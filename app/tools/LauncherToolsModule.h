#pragma once

// The launcher tools as the app runs them: the background capture (following the account's sign-in), the
// calculator, the emoji and symbol picker with its catalogue warm-up (both screens of the launcher panel), the
// markup windows, the screen-area capture with its triggers, and the text snippets (following the account's
// sign-in too). The launch sequence starts the window switcher through them.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/launch/LaunchServices.h"
#include "app/launch/Socket.h"
#include "base/Bytes.h"
#include "base/Observable.h"
#include "base/async/TaskScope.h"
#include "os/accessibility/FocusedField.h"
#include "os/hotkeys/KeyActivity.h"
#include "os/hotkeys/TextTyping.h"

class QWidget;

namespace orvan {

class AccountModule;
class CaptureTriggerService;
class ClipboardModule;
class Clock;
class FrontAppReaders;
class LauncherModule;
class LauncherToolbox;
class RunLoop;
class ScreenAreaCapture;
class ShortcutsModule;
class SnippetService;
class ToolHost;
class UserDefaults;
class WindowSwitcherModule;
struct ScreenAreaSystem;

// What the desktop gives the capture triggers and the snippets: key activity, typing and the focused field's
// kind (X11 and the accessibility bus), or why not.
struct LauncherToolsDesktop {
    std::unique_ptr<KeyActivitySource> keys;
    std::unique_ptr<TextTyping> typing;
    std::unique_ptr<FocusedFieldReader> fields;
    std::string unavailable;

    // X11 when a display answers ($DISPLAY, no WAYLAND_DISPLAY); `post` hands key events to the main loop.
    // Blocks: call it off the main thread.
    static LauncherToolsDesktop connect(std::function<void(std::function<void()>)> post);
};

class LauncherToolsModule final : public LauncherTools {
public:
    struct Options {
        RunLoop& loop;
        UserDefaults& defaults;
        Clock& clock;
        // The readers of the app in front (the desktop's); none: nothing of other apps is read.
        std::function<std::unique_ptr<FrontAppReaders>(RunLoop&)> readers = {};
        // Connects the keys and typing (off the main thread); none: neither.
        std::function<LauncherToolsDesktop()> desktop = {};
        // The screen-area picker; none: capture is not available.
        std::function<ScreenAreaSystem()> screenArea = {};
        std::function<void(std::string_view, std::string_view)> showAlert = {};
    };

    // The tools follow the account's sign-in, paste over the app's clipboard (and have the history look again
    // at it on each tick of the background capture), make their keys global shortcuts, work in the launcher
    // panel (its screens, its context, its sign-in gate) and start the window switcher.
    LauncherToolsModule(AccountModule& account, ShortcutsModule& shortcuts, ClipboardModule& clipboard,
                        LauncherModule& launcher, WindowSwitcherModule& switcher, Options options);
    ~LauncherToolsModule() override;
    LauncherToolsModule(const LauncherToolsModule&) = delete;
    LauncherToolsModule& operator=(const LauncherToolsModule&) = delete;

    void captureArea() override;
    void captureAreaMarkup() override;
    void loadCaptureTriggers() override;
    void startSnippets() override;
    void startWindowSwitcher() override;
    // Starts the capture and lets it run while the account is signed in.
    void startBackgroundCapture() override;
    void warmCharacterCatalogue() override;
    void warmWindowSwitcher() override;

    LauncherToolbox& toolbox() { return *toolbox_; }
    FrontAppReaders& readers() { return *readers_; }
    // None until started.
    SnippetService* snippets() { return snippets_.get(); }
    CaptureTriggerService* captureTriggers() { return triggers_.get(); }

    // The desktop's connection, the triggers and the snippets end; the launcher lets go of the tools.
    void windDown();

private:
    ScreenAreaCapture& capture();
    void connectDesktop();
    void desktopConnected();

    AccountModule& account_;
    ShortcutsModule& shortcuts_;
    ClipboardModule& clipboard_;
    LauncherModule& launcher_;
    WindowSwitcherModule& switcher_;
    Options options_;
    std::unique_ptr<FrontAppReaders> readers_;
    std::unique_ptr<LauncherToolbox> toolbox_;
    std::unique_ptr<ToolHost> host_;  // the launcher as the tools insert into it
    std::function<QWidget*(QWidget*)> charactersScreen_;
    std::function<QWidget*(QWidget*)> calculatorScreen_;
    Plug charactersPlug_;
    Plug calculatorPlug_;
    Plug launcherPlug_;  // the launcher's context capture, tools and host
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
