#include "app/launch/ShellComponents.h"

#include <string>
#include <utility>

#include "app/keys/HotkeyManager.h"
#include "os/hotkeys/XcbHotkeyBackend.h"

namespace orvan {

ShellShortcuts::ShellShortcuts(BackendFactory makeBackend, Post post, UserDefaults& defaults,
                               const DesktopShortcuts& desktop, ShowPrompt showPrompt)
    : makeBackend_(std::move(makeBackend)),
      post_(std::move(post)),
      defaults_(defaults),
      desktop_(desktop),
      showPrompt_(std::move(showPrompt)) {}

ShellShortcuts::~ShellShortcuts() = default;

void ShellShortcuts::ensure() {
    if (shortcuts_) return;
    backend_ = makeBackend_();
    shortcuts_ = std::make_unique<GlobalShortcuts>(*backend_, defaults_);
    HotkeyManager::makeNames(*shortcuts_);
    launcherKey_ = std::make_unique<LauncherKey>(*shortcuts_, desktop_, defaults_, [this] {
        if (showPrompt_) showPrompt_(*launcherKey_);
    });
    followingLauncherKey_ = launcherKey_->changes().observe([this] { launcherKeyChanges_.notify(); });
    checkedWhenMade_ = true;
    launcherKeyChanges_.notify();
}

std::optional<Shortcut> ShellShortcuts::chosenLauncherKey() const {
    return launcherKey_ ? launcherKey_->chosen() : std::nullopt;
}

GlobalShortcuts& ShellShortcuts::shortcuts() {
    ensure();
    return *shortcuts_;
}

LauncherKey& ShellShortcuts::launcherKey() {
    ensure();
    return *launcherKey_;
}

void ShellShortcuts::onKeyDown(std::string_view name, std::function<void()> action) {
    shortcuts().onKeyDown(std::string(name), [post = post_, action = std::move(action)] { post(action); });
}

void ShellShortcuts::check() {
    LauncherKey& key = launcherKey();
    // A key made in this launch has just read the desktop's table (a program run per settings schema): once
    // is enough.
    if (std::exchange(checkedWhenMade_, false)) return;
    key.check();
}

void ShellShortcuts::promptIfNeeded() { launcherKey().promptIfNeeded(); }

std::size_t ShellShortcuts::keyGrabs() const {
    const auto* x11 = dynamic_cast<const XcbHotkeyBackend*>(backend_.get());
    return x11 != nullptr ? x11->grabCount() : 0;
}

std::optional<std::uint32_t> ShellShortcuts::lastPressTime() const {
    return backend_ ? backend_->lastPressTime() : std::nullopt;
}

}  // namespace orvan
