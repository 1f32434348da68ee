#include "app/switcher/WindowSwitcherModule.h"

#include <unistd.h>

#include <cstdlib>

#include "app/keys/DesktopKeyActivity.h"
#include "app/launcher/LauncherModule.h"
#include "app/shortcuts/ShortcutsModule.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "launcher/tools/switcher/SwitcherDesktopQt.h"
#include "launcher/tools/switcher/WindowSwitcher.h"
#include "launcher/tools/switcher/WindowSwitcherPreferences.h"
#include "os/hotkeys/GlobalShortcuts.h"
#include "os/hotkeys/XcbHeldKeys.h"
#include "os/x11/XcbDesktopWindows.h"

namespace orvan {

WindowSwitcherDesktop WindowSwitcherDesktop::connect(std::function<void(std::function<void()>)> post) {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (std::getenv("DISPLAY") == nullptr || (wayland != nullptr && *wayland != '\0')) {
        return {.unavailable = SwitcherTexts::wayland};
    }
    WindowSwitcherDesktop desktop;
    desktop.windows = XcbDesktopWindows::connect(std::nullopt);
    desktop.keys = XcbHeldKeys::connect(std::nullopt, post);
    desktop.activity = desktopKeyActivity(post);
    if (!desktop.windows || !desktop.keys) {
        return {.unavailable = "Window switching needs the X display, which does not answer."};
    }
    return desktop;
}

struct WindowSwitcherModule::Running {
    WindowSwitcherDesktop desktop;
    WindowSwitcherPreferences preferences;
    QtSwitcherOwnWindows own;
    WindowSwitcher switcher;
    SwitcherPanelWindow panel;

    Running(ShortcutsModule& shortcuts, LauncherModule& launcher, WindowSwitcherModule::Options& options,
            WindowSwitcherDesktop connected)
        : desktop(std::move(connected)),
          preferences(options.defaults),
          own([&launcher] { launcher.show(); }),
          switcher({.loop = options.loop,
                    .work = blockingExecutor(),
                    .desktop = desktop.windows.get(),
                    .keys = desktop.keys.get(),
                    .activity = desktop.activity.get(),
                    .preferences = preferences,
                    .shortcut = [&global = shortcuts.shortcuts()] { return global.shortcut(shortcutName); },
                    .own = own,
                    .desktopShortcuts = &shortcuts.desktopShortcuts(),
                    .ownPid = static_cast<std::int32_t>(::getpid()),
                    .ownClass = "orvan",
                    .unavailable = desktop.unavailable}),
          panel(switcher) {
        switcher.setPanelHost(&panel);
    }
};

WindowSwitcherModule::WindowSwitcherModule(ShortcutsModule& shortcuts, LauncherModule& launcher, Options options)
    : shortcuts_(shortcuts), launcher_(launcher), options_(std::move(options)), tasks_(options_.loop) {}

WindowSwitcherModule::~WindowSwitcherModule() { windDown(); }

void WindowSwitcherModule::windDown() {
    tasks_.close();
    shortcutChanges_.reset();
    running_.reset();
}

WindowSwitcher* WindowSwitcherModule::switcher() { return running_ ? &running_->switcher : nullptr; }

WindowSwitcherPreferences* WindowSwitcherModule::preferences() { return running_ ? &running_->preferences : nullptr; }

void WindowSwitcherModule::willSleep() {
    if (running_) running_->switcher.willSleep();
}

void WindowSwitcherModule::didWake() {
    if (running_) running_->switcher.restartListener();
}

void WindowSwitcherModule::warmUp() {
    warm_ = true;
    if (running_) running_->panel.prepare();
}

void WindowSwitcherModule::start() {
    if (started_) return;
    started_ = true;
    // Alt+Tab, as the desktop's own switchers have it (Ctrl+Tab is every browser's tab key).
    shortcuts_.shortcuts().makeName(shortcutName, Shortcut{Shortcut::tabKey, Shortcut::option});
    auto connect = options_.connect;
    tasks_.spawn([](WindowSwitcherModule* self, std::function<WindowSwitcherDesktop()> connect) -> Task<void> {
        WindowSwitcherDesktop desktop;
        if (connect) desktop = co_await offload(std::move(connect));
        if (!desktop.windows && !desktop.unavailable) desktop.unavailable = SwitcherTexts::wayland;
        self->running_ =
            std::make_unique<Running>(self->shortcuts_, self->launcher_, self->options_, std::move(desktop));
        if (self->warm_) self->running_->panel.prepare();
        // A new key for the switcher takes effect at once.
        self->shortcutChanges_ =
            self->shortcuts_.shortcuts().changes().observe([self] { self->running_->switcher.restartListener(); });
        self->running_->switcher.start();
    }(this, std::move(connect)));
}

}  // namespace orvan
