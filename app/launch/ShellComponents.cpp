#include "app/launch/ShellComponents.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "app/keys/HotkeyManager.h"
#include "base/async/Offload.h"
#include "os/hotkeys/DesktopShortcuts.h"
#include "os/hotkeys/XcbHotkeyBackend.h"

namespace orvan {

ShellShortcuts::ShellShortcuts(BackendFactory makeBackend, Post post, UserDefaults& defaults,
                               const DesktopShortcuts& desktop, ShowPrompt showPrompt, Executor& loop, Executor& work)
    : makeBackend_(std::move(makeBackend)),
      post_(std::move(post)),
      defaults_(defaults),
      desktop_(desktop),
      showPrompt_(std::move(showPrompt)),
      work_(work),
      tasks_(loop) {}

ShellShortcuts::~ShellShortcuts() = default;

void ShellShortcuts::ensure() {
    if (shortcuts_) return;
    backend_ = makeBackend_();
    shortcuts_ = std::make_unique<GlobalShortcuts>(*backend_, defaults_);
    HotkeyManager::makeNames(*shortcuts_);
    launcherKey_ = std::make_unique<LauncherKey>(
        *shortcuts_, desktop_, defaults_,
        [this] {
            if (showPrompt_) showPrompt_(*launcherKey_);
        },
        LauncherKey::FirstRead::later);
    followingLauncherKey_ = launcherKey_->changes().observe([this] { launcherKeyChanges_.notify(); });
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
    ensure();
    reading_ = true;
    tasks_.spawn(readDesktopTable(++reads_));
}

bool ShellShortcuts::desktopHolds(const Shortcut& key) const {
    return desktopTable_ && std::find(desktopTable_->begin(), desktopTable_->end(), key) != desktopTable_->end();
}

Task<void> ShellShortcuts::readDesktopTable(std::uint64_t read) {
    const DesktopShortcuts& desktop = desktop_;
    std::optional<std::vector<Shortcut>> table =
        co_await offload(work_, [&desktop]() -> std::optional<std::vector<Shortcut>> {
            try {
                return desktop.bindings();
            } catch (const std::exception&) {
                return std::nullopt;  // unreadable, as on a desktop without a table
            }
        });
    if (read != reads_) co_return;  // a later read is under way
    reading_ = false;
    desktopTable_ = table;
    launcherKey_->tableRead(table);
    tableRead_.notify();
    if (std::exchange(promptAfterRead_, false)) launcherKey_->promptIfNeeded();
}

void ShellShortcuts::promptIfNeeded() {
    if (reading_) {
        promptAfterRead_ = true;
        return;
    }
    launcherKey().promptIfNeeded();
}

std::size_t ShellShortcuts::keyGrabs() const {
    const auto* x11 = dynamic_cast<const XcbHotkeyBackend*>(backend_.get());
    return x11 != nullptr ? x11->grabCount() : 0;
}

std::optional<std::uint32_t> ShellShortcuts::lastPressTime() const {
    return backend_ ? backend_->lastPressTime() : std::nullopt;
}

}  // namespace orvan
