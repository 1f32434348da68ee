#include "base/Text.h"
#include "launcher/tools/snippets/SwitcherSnippetsRules.h"

#include <algorithm>

namespace orvan::switcher_settings {

std::optional<std::string> switcherKeyRefusal(const Shortcut& pressed, bool desktopHolds) {
    const bool modified = (pressed.modifiers & (Shortcut::command | Shortcut::option | Shortcut::control)) != 0;
    if (pressed.key == 0 || !modified) return std::string(keyNeedsModifier);
    if (desktopHolds && pressed != switcherDefault) return std::string(switcher_settings::desktopHolds);
    return std::nullopt;
}

const std::vector<std::pair<std::string, std::string>>& displayChoices() {
    static const std::vector<std::pair<std::string, std::string>> choices{
        {"active", "The active window\u2019s screen"},
        {"mouse", "The screen with the pointer"},
        {"main", "The main screen"},
    };
    return choices;
}

std::string displayLabel(const std::string& display) {
    for (const auto& [value, title] : displayChoices())
        if (value == display) return title;
    return displayChoices().front().second;
}

namespace {

// What is blank around an app's id and a line of its settings file: ASCII spaces, tabs and line ends.
constexpr std::string_view spacesAndLineEnds = " \t\n\r";

}  // namespace

std::optional<std::vector<SwitcherException>> withException(const std::vector<SwitcherException>& exceptions,
                                                            std::string_view bundleID) {
    const std::string id(text::trimAscii(bundleID, spacesAndLineEnds));
    if (id.empty()) return std::nullopt;
    if (std::ranges::any_of(exceptions, [&](const SwitcherException& e) { return e.bundleID == id; }))
        return std::nullopt;
    std::vector<SwitcherException> out = exceptions;
    out.push_back({.id = UUID::random(), .bundleID = id, .hide = true, .ignoreShortcut = false});
    return out;
}

std::vector<SwitcherException> withoutException(const std::vector<SwitcherException>& exceptions, const UUID& id) {
    std::vector<SwitcherException> out;
    for (const SwitcherException& e : exceptions)
        if (e.id != id) out.push_back(e);
    return out;
}

std::optional<std::string> desktopEntryClass(std::string_view fileName, std::string_view contents) {
    bool inEntry = false;
    std::size_t start = 0;
    while (start <= contents.size()) {
        std::size_t end = contents.find('\n', start);
        if (end == std::string_view::npos) end = contents.size();
        const std::string_view line = text::trimAscii(contents.substr(start, end - start), spacesAndLineEnds);
        if (!line.empty() && line.front() == '[') inEntry = line == "[Desktop Entry]";
        constexpr std::string_view key = "StartupWMClass=";
        if (inEntry && line.starts_with(key)) {
            const std::string_view value = text::trimAscii(line.substr(key.size()), spacesAndLineEnds);
            if (!value.empty()) return std::string(value);
        }
        start = end + 1;
    }
    std::string_view name = fileName;
    if (const auto slash = name.find_last_of('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    constexpr std::string_view suffix = ".desktop";
    if (!name.ends_with(suffix) || name.size() == suffix.size()) return std::nullopt;
    name.remove_suffix(suffix.size());
    return std::string(name);
}

bool keywordTaken(const std::vector<TextSnippet>& snippets, const TextSnippet& edited) {
    return std::ranges::any_of(snippets,
                               [&](const TextSnippet& s) { return s.id != edited.id && s.keyword == edited.keyword; });
}

bool canSave(const std::vector<TextSnippet>& snippets, const TextSnippet& edited) {
    return edited.isValid() && !keywordTaken(snippets, edited);
}

bool isExisting(const std::vector<TextSnippet>& snippets, const TextSnippet& edited) {
    return std::ranges::any_of(snippets, [&](const TextSnippet& s) { return s.id == edited.id; });
}

std::string summary(std::size_t count) {
    if (count == 0) return "No snippets yet";
    if (count == 1) return "1 snippet";
    return std::to_string(count) + " snippets";
}

}  // namespace orvan::switcher_settings
