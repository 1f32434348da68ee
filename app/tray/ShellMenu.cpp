/*
 * Supplies the tray menu with key texts and settings, and merges several change sources into one.
 * Each source observed here only re-announces through changes_; readers then ask again, and the
 * answers are worked out at that moment, so no key or setting is cached.
 */
#include "app/tray/ShellMenu.h"

#include "launcher/foundation/OrvanEnvironment.h"
#include "os/defaults/UserDefaults.h"
#include "ui/keys/OrvanKeyMap.h"

namespace orvan {

ShellMenu::ShellMenu(ServiceGaps& gaps, UserDefaults& defaults, MenuRecordings& recordings, Commands commands,
                     Keys keys)
    : gaps_(gaps),
      defaults_(defaults),
      recordings_(recordings),
      commands_(std::move(commands)),
      keys_(std::move(keys)) {
    // following_ is declared after changes_, so the subscriptions are destroyed before the
    // Observable their callbacks notify.
    following_.push_back(recordings_.changes().observe([this] { changes_.notify(); }));
    if (keys_.keyMap != nullptr) following_.push_back(keys_.keyMap->changes().observe([this] { changes_.notify(); }));
    if (keys_.launcherKeyChanges != nullptr)
        following_.push_back(keys_.launcherKeyChanges->observe([this] { changes_.notify(); }));
}

void ShellMenu::follow(const Observable& source) {
    following_.push_back(source.observe([this] { changes_.notify(); }));
}

std::optional<std::string> ShellMenu::menuKeyText(const Shortcut& shortcut) {
    const std::optional<std::string> character = shortcut.keyCharacter();
    if (!character || character->empty()) return std::nullopt;
    // Bits outside allModifiers are dropped here, so they never reach the text.
    const OrvanKeyMap::KeyboardShortcut keys{*character == " " ? std::string("Space") : *character,
                                             shortcut.modifiers & Shortcut::allModifiers};
    return keys.portableText();
}

std::optional<std::string> ShellMenu::launcherKeyText() const {
    const std::optional<Shortcut> key = launcherKey();
    return key ? menuKeyText(*key) : std::nullopt;
}

std::optional<std::string> ShellMenu::commandKeyText(std::string_view name) const {
    // No key map, a name the key map does not know and a command without a shortcut all end the
    // same way: none, and the entry is built without a key.
    if (keys_.keyMap == nullptr) return std::nullopt;
    const std::optional<OrvanKeyMap::Command> command = OrvanKeyMap::command(name);
    if (!command) return std::nullopt;
    const auto keys = keys_.keyMap->keyboardShortcut(*command);
    return keys ? std::optional<std::string>(keys->portableText()) : std::nullopt;
}

// A setting that was never stored counts as off.
bool ShellMenu::handoffTestEnabled() const { return defaults_.boolValue("OrvanHandoffTest").value_or(false); }

bool ShellMenu::isProduction() const { return OrvanEnvironment::current().value() == OrvanEnvironment::production; }

}  // namespace orvan
