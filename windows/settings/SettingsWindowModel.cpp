/*
 * Answers the settings window's questions about what to list, title and tag, as free functions
 * that keep no state of their own. Those that depend on the user's place read it from the
 * SettingsNavigation passed in; the rest depend on the pane alone or on the arguments given.
 * visiblePanes() is the one search rule, and openFirstMatch() reuses it, so Return opens the pane
 * that heads the list. showsGate() is built on shownSignedOut() in the same way.
 */
#include "windows/settings/SettingsWindowModel.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/Text.h"
#include "windows/settings/SettingsNavigation.h"

namespace orvan::settings_window {
namespace {

// The cast to unsigned char matters: std::tolower has undefined behaviour for a negative char,
// which bytes of UTF-8 text can be.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

constexpr std::array<std::string_view, 1> thisComputer{SettingsTexts::thisComputer};
constexpr std::array<std::string_view, 2> chatTags{"You", SettingsTexts::thisComputer};
constexpr std::array<std::string_view, 2> canvasTags{SettingsTexts::thisComputer, "You"};
constexpr std::array<std::string_view, 3> recordingsTags{SettingsTexts::thisComputer, "You", "Team · admin"};
constexpr std::array<std::string_view, 1> you{"You"};

}  // namespace

std::vector<SettingsPane> visiblePanes(std::string_view search) {
    // Only ASCII letters are lowered: the titles and words are ASCII, and other characters compare exactly.
    const std::string query = lowered(text::trimAscii(search, text::spacesAndTabs));
    std::vector<SettingsPane> panes;
    for (SettingsPane pane : settings_pane::all()) {
        // A match may lie anywhere inside the text, so "put" finds a word such as "computer". The
        // title is lowered for the comparison but the search words are not, so a word can match
        // only where it is written in lower case already.
        const bool matches = query.empty() || lowered(title(pane)).find(query) != std::string::npos ||
                             std::ranges::any_of(keywords(pane), [&](std::string_view word) {
                                 return word.find(query) != std::string_view::npos;
                             });
        if (matches) panes.push_back(pane);
    }
    return panes;
}

bool openFirstMatch(SettingsNavigation& navigation) {
    const std::vector<SettingsPane> panes = visiblePanes(navigation.search());
    if (panes.empty()) return false;
    // This is the only change made here: the search text stays as typed.
    navigation.setPane(panes.front());
    return true;
}

std::string headerTitle(const SettingsNavigation& navigation) {
    if (navigation.pane() == SettingsPane::actions && navigation.editing()) {
        // An edit of a new action has no action behind it, so the null pointer selects "New
        // action".
        const AccountAction* action = navigation.editing()->action();
        return "Actions · " + (action != nullptr ? action->name : std::string("New action"));
    }
    return std::string(title(navigation.pane()));
}

SettingsAccessory accessory(const SettingsNavigation& navigation) {
    // The cases name each pane without a default, so a compiler that checks enum switches can
    // point out a newly added pane.
    switch (navigation.pane()) {
        case SettingsPane::general:
        case SettingsPane::chat:
        case SettingsPane::canvas:
        case SettingsPane::recordings:
        case SettingsPane::models:
        case SettingsPane::switcher:
        case SettingsPane::account: return SettingsAccessory::scopeTags;
        case SettingsPane::appearance:
        case SettingsPane::integrations:
        case SettingsPane::usage: return SettingsAccessory::none;
        case SettingsPane::shortcuts: return SettingsAccessory::shortcutsHeader;
        case SettingsPane::actions:
            return navigation.editing() ? SettingsAccessory::allActions : SettingsAccessory::none;
        case SettingsPane::clipboard: return SettingsAccessory::clipboardHint;
    }
    return SettingsAccessory::none;
}

// The spans view constant arrays with static storage, so callers may keep them. A pane without
// tags gets an empty span.
std::span<const std::string_view> scopeTags(SettingsPane pane) {
    switch (pane) {
        case SettingsPane::general:
        case SettingsPane::switcher: return thisComputer;
        case SettingsPane::chat: return chatTags;
        case SettingsPane::canvas: return canvasTags;
        case SettingsPane::recordings: return recordingsTags;
        case SettingsPane::models:
        case SettingsPane::account: return you;
        default: return {};
    }
}

bool shownSignedOut(SettingsPane pane) {
    return pane == SettingsPane::general || pane == SettingsPane::appearance || pane == SettingsPane::shortcuts ||
           pane == SettingsPane::switcher;
}

// Being signed in lifts the gate for every pane; signed out, chat is gated and general is not.
bool showsGate(SettingsPane pane, bool signedIn) { return !signedIn && !shownSignedOut(pane); }

}  // namespace orvan::settings_window
