#include "app/keys/HotkeyManager.h"

#include "os/hotkeys/GlobalShortcuts.h"

namespace orvan {

void HotkeyManager::makeNames(GlobalShortcuts& shortcuts) {
    shortcuts.makeName(toggleCommandBar, ctrlSpace);
    shortcuts.makeName(launcherFallback, std::nullopt);
    shortcuts.makeName(clipboardHistory, ctrlShiftV);
}

void HotkeyManager::registerHandlers(GlobalShortcuts& shortcuts, std::function<void(std::function<void()>)> post,
                                     std::function<void()> toggleLauncher, std::function<void()> showClipboardHistory) {
    makeNames(shortcuts);
    auto handOver = [post](std::function<void()> action) { return [post, action] { post(action); }; };
    shortcuts.onKeyDown(toggleCommandBar, handOver(toggleLauncher));
    shortcuts.onKeyDown(launcherFallback, handOver(toggleLauncher));
    shortcuts.onKeyDown(clipboardHistory, handOver(std::move(showClipboardHistory)));
}

}  // namespace orvan
