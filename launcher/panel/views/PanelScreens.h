#pragma once

// What the launcher panel's screens show, as plain values decided from the launcher state: the context chip,
// the shortcut help's rows, the gate screens' cards, the result view's status and buttons, the error view and
// the retry model picker, and the action shortcut a key press names. The widgets draw these and nothing else.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/panel/AppState.h"
#include "ui/design/OrvanPalette.h"

namespace orvan {

class OrvanKeyMap;

// Launcher colour names the panel's screens use beyond the chrome's, onto the design system's palette.
namespace PanelColors {
inline constexpr OrvanColor paper = OrvanColor::background;
inline constexpr OrvanColor indigoWash = OrvanColor::indigoTint;
inline constexpr OrvanColor greenInk = OrvanColor::greenText;
inline constexpr OrvanColor saffronInk = OrvanColor::saffronText;
// indigoHalf: the indigo at half strength.
inline constexpr double indigoHalfOpacity = 0.5;
}  // namespace PanelColors

namespace PanelTexts {
inline constexpr std::string_view placeholder = "Type a command or app name";
inline constexpr std::string_view run = "Run";
inline constexpr std::string_view insert = "Insert";
inline constexpr std::string_view replace = "Replace";
inline constexpr std::string_view copy = "Copy";
inline constexpr std::string_view close = "Close";
inline constexpr std::string_view shortcuts = "Shortcuts";
inline constexpr std::string_view resultHeading = "Result view";
inline constexpr std::string_view thinking = "Thinking\u2026";
inline constexpr std::string_view continueReply = "Continue reply";
inline constexpr std::string_view backToQuick = "Back to Quick";
inline constexpr std::string_view requestFailed = "Request failed";
inline constexpr std::string_view noResponse = "The model didn\u2019t respond.";
inline constexpr std::string_view viewPartialReply = "View partial reply";
inline constexpr std::string_view retryModel = "Retry model";
inline constexpr std::string_view retryModelHelp = "Choose a model, then Retry. Your default models stay unchanged.";
inline constexpr std::string_view model = "Model";
inline constexpr std::string_view orvanAccount = " \u00B7 Orvan Account";
}  // namespace PanelTexts

// The chip in front of the source app's name: what a quick action will work on.
struct ContextChipContent {
    std::string text;
    std::string symbol;
    bool operator==(const ContextChipContent&) const = default;
};
// A selection of at least one character (counted as a reader sees them) wins over an image.
ContextChipContent contextChip(const CaptureSnapshot& snapshot);

// One row of the shortcut help: the key as shown in its cap, and what it does.
struct HelpRow {
    std::string key;
    std::string description;
    bool operator==(const HelpRow&) const = default;
};
// The launcher's keys; the key-map commands read their current keys from `keys`.
std::vector<HelpRow> launcherHelpRows(const OrvanKeyMap& keys);
// The result view's keys.
std::vector<HelpRow> resultHelpRows(const OrvanKeyMap& keys);

// The centred card of the error and gate screens: symbol, title, message and the main button's title (the
// other button is always "Close").
struct MessageCardContent {
    std::string symbol;
    std::string title;
    std::string message;
    std::string buttonTitle;
    // An address to open by hand, under the message: selectable, and wrapped anywhere (it has no spaces).
    std::optional<std::string> address = std::nullopt;
    bool operator==(const MessageCardContent&) const = default;
};
// The card of the gate shown for `mode` (permission, nokey, secure); none for the other modes.
std::optional<MessageCardContent> gateCard(AppState::Mode mode, const std::optional<std::string>& errorText);
// The error view's card.
MessageCardContent errorCard(const std::optional<std::string>& errorText, std::string recoveryTitle);

// The result view's state as drawn.
struct ResultLook {
    std::string statusSymbol;  // "exclamationmark.circle.fill", "circle" or "checkmark"
    OrvanColor statusColor = OrvanColor::textSecondary;
    std::string statusTitle;                // "<ACTION> · RESULT"
    std::optional<std::string> modelLabel;  // "<model> · Orvan Account" once a run ended without an error
    bool thinking = false;                  // "Thinking…" in place of the answer
    bool cutOff = false;                    // the cut-off notice with "Continue reply"
    bool continueEnabled = false;
    bool offersReplace = false;
    std::string retryTitle;  // "Continue" or "Retry"
    bool retryEnabled = false;
    bool operator==(const ResultLook&) const = default;
};
ResultLook resultLook(const AppState& state);

// The retry model picker: its entries in order, the one selected, and whether it can be used.
struct RetryPicker {
    struct Entry {
        std::string title;
        std::string value;
        bool selectable = true;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries;
    std::size_t selected = 0;
    bool enabled = false;
    bool operator==(const RetryPicker&) const = default;
};
RetryPicker retryPicker(const AppState& state);

// The action shortcut a key press names, before normalising: the modifier names in the order "command",
// "option", "shift", "control", then the key name ("return" becomes "enter"), joined by "+". None when no
// modifier other than Shift is held (plain typing) or the key has no name.
struct PressedModifiers {
    bool command = false;
    bool option = false;
    bool shift = false;
    bool control = false;
};
std::optional<std::string> actionShortcutCombo(const PressedModifiers& modifiers, std::string_view keyName);

// The account's action shortcuts, as the root view matches key presses against them.
class LauncherActionShortcuts {
public:
    virtual ~LauncherActionShortcuts() = default;
    // The normalized form of a pressed combination ("command+shift+k"); none when it is no valid shortcut.
    virtual std::optional<std::string> normalize(const std::string& combo) const = 0;
    // The account shortcut of an action, normalized; none when it has none.
    virtual std::optional<std::string> shortcut(const std::string& actionID) const = 0;
};
// The first enabled action of the library whose account shortcut is the combination.
std::optional<Action> actionForShortcut(const AppState& state, const LauncherActionShortcuts& shortcuts,
                                        const std::string& combo);

}  // namespace orvan
