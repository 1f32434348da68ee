// Key names: the texts of the app's key map as stored in the user defaults (one "command=keys" per line of
// the input), read as keyboard shortcuts, shown to people and matched against pressed keys.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/Shortcut.h"
#include "ui/keys/OrvanKeyMap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvan;
    // Pressed keys made of the first bytes: their key text reads back as a shortcut.
    if (size >= 4) {
        const Shortcut pressed{static_cast<std::uint32_t>(data[0] | (data[1] << 8)),
                               static_cast<std::uint32_t>((data[2] | (data[3] << 8)) & Shortcut::allModifiers)};
        if (const auto text = OrvanKeyMap::keyText(pressed)) (void)OrvanKeyMap::keyboardShortcut(*text);
    }
    std::string_view input = fuzz::text(data, size);
    DefaultsValue::Dictionary stored;
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        (void)OrvanKeyMap::keyboardShortcut(line);
        (void)OrvanKeyMap::displayText(line);
        (void)OrvanKeyMap::command(line);
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            stored.emplace(std::string(line.substr(0, equals)), DefaultsValue(line.substr(equals + 1)));
        }
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    const std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("fuzz");
    defaults->set(OrvanKeyMap::kDefaultsKey, DefaultsValue(std::move(stored)));
    const OrvanKeyMap map(*defaults);
    for (const OrvanKeyMap::Command command : OrvanKeyMap::allCommands()) {
        if (const auto shortcut = map.keyboardShortcut(command)) (void)shortcut->portableText();
        (void)map.commandUsing(map.shortcut(command), command);
        (void)map.matches(Shortcut{}, command);
    }
    defaults->remove(OrvanKeyMap::kDefaultsKey);
    return 0;
}
