/*
 * Turns the launcher's state into plain values for the views to draw: chip, help rows, cards, the
 * look of the result and the model picker. It also finds the action for a key press, in two steps:
 * actionShortcutCombo spells the combination and actionForShortcut looks it up in the library.
 * Nothing is kept between calls, so a value goes stale when the state changes and has to be asked
 * for again.
 */
#include "launcher/panel/views/PanelScreens.h"

#include "base/Text.h"
#include "ui/keys/OrvanKeyMap.h"

namespace orvan {

namespace {

// The locale is fixed so that a title looks the same for every user; under Turkish rules "i" would
// not become "I". If that conversion throws, only ASCII letters are raised and the title is still
// drawn.
std::string upper(std::string_view text) {
    try {
        return text::uppercased(text, "en_US");
    } catch (const std::exception&) {
        return text::asciiUppercased(text);
    }
}

// Counts what a reader sees as one character: an "e" followed by a combining accent is one, not
// two.
std::size_t characters(std::string_view text) {
    try {
        return text::graphemeCount(text);
    } catch (const std::exception&) {
        return text.size();  // text that is not UTF-8: its bytes
    }
}

std::string keysOf(const OrvanKeyMap& keys, OrvanKeyMap::Command command) {
    return OrvanKeyMap::displayText(keys.shortcut(command));
}

}  // namespace

// Text wins over an image when the capture has both. An empty selection counts as none, so it
// falls through to the image or to "No selection".
ContextChipContent contextChip(const CaptureSnapshot& snapshot) {
    if (snapshot.selectedText && !snapshot.selectedText->empty()) {
        return {"Selected " + std::to_string(characters(*snapshot.selectedText)) + " chars", "character.cursor.ibeam"};
    }
    if (snapshot.image) return {"Image attached", "photo"};
    return {"No selection", "nosign"};
}

// Only the last two rows follow the key map. The other keys are written out here and must be
// edited by hand if their handlers change.
std::vector<HelpRow> launcherHelpRows(const OrvanKeyMap& keys) {
    return {
        {"\u21A9", "Run highlighted action"},
        {"\u2191 \u2193", "Move selection"},
        {"\u2190 \u2192", "Switch tab"},
        {"Ctrl+1\u20138", "Jump to tab"},
        {"type", "Two letters run their code at once (ss \u2192 Summarize); else they search"},
        {"esc", "Clear query \u00B7 then close panel"},
        {"Ctrl+K", "Show this list"},
        {keysOf(keys, OrvanKeyMap::Command::modelPicker), "Choose the model (Chat)"},
        {keysOf(keys, OrvanKeyMap::Command::cycleEffort), "Cycle the effort (Chat)"},
    };
}

std::vector<HelpRow> resultHelpRows(const OrvanKeyMap& keys) {
    return {
        {"Ctrl+C", "Copy the selection, or the whole result"},
        {"Ctrl+\u21A9", "Insert at cursor"},
        {"Ctrl+R", "Retry"},
        {keysOf(keys, OrvanKeyMap::Command::pinAnswer), "Pin \u00B7 stays open when you click elsewhere"},
        {"esc", "Close"},
    };
}

// Gives a card only for the modes that block the launcher; nullopt means the mode has no gate.
// Just the sign-in card uses the error text, and an empty one counts as missing.
std::optional<MessageCardContent> gateCard(AppState::Mode mode, const std::optional<std::string>& errorText) {
    switch (mode) {
        case AppState::Mode::permission:
            // Linux has no per-program switch for this: what is missing is an X11 session that accepts
            // synthetic input.
            return MessageCardContent{
                "lock", "Accessibility access needed",
                "Orvan reads your selection and pastes into other apps through X11 input, which this session "
                "does not offer. Log in to an X11 session to capture text from any app.",
                "Check Again"};
        case AppState::Mode::nokey:
            return MessageCardContent{"key", "Sign in with your Orvan Account",
                                      errorText && !errorText->empty()
                                          ? *errorText
                                          : std::string("Sign in with your Orvan Account to use this action."),
                                      "Sign in with your Orvan Account"};
        case AppState::Mode::secure:
            return MessageCardContent{"exclamationmark.shield", "Secure field",
                                      "This is a password or secure input. Orvan does not read or type here.",
                                      "Got it"};
        // Also catches modes added later without a compiler warning, so a new gate needs its own
        // case above.
        default: return std::nullopt;
    }
}

MessageCardContent errorCard(const std::optional<std::string>& errorText, std::string recoveryTitle) {
    return {"wifi.slash", std::string(PanelTexts::requestFailed),
            errorText ? *errorText : std::string(PanelTexts::noResponse), std::move(recoveryTitle)};
}

ResultLook resultLook(const AppState& state) {
    ResultLook look;
    const bool sending = state.isSending();
    const bool failed = state.errorText().has_value();
    // Failure is tested first, so an error shows even while sending is still set. The checkmark is
    // left for a run that is neither failed nor in flight.
    if (failed) {
        look.statusSymbol = "exclamationmark.circle.fill";
        look.statusColor = OrvanColor::madderText;
    } else if (sending) {
        look.statusSymbol = "circle";
        look.statusColor = OrvanColor::textSecondary;
    } else {
        look.statusSymbol = "checkmark";
        look.statusColor = OrvanColor::greenText;
    }
    const std::optional<Action>& action = state.activeAction();
    // "Fix grammar" becomes "FIX GRAMMAR · RESULT".
    look.statusTitle = upper(action ? action->title : std::string("Result")) + " \u00B7 RESULT";
    if (!sending && !failed) look.modelLabel = state.resultModelID() + std::string(PanelTexts::orvanAccount);
    // Ends with the first text received, although the run is still sending.
    look.thinking = sending && state.result().empty();
    look.cutOff = !look.thinking && state.recovery() == "continue" && failed;
    look.continueEnabled = state.lastRequest().has_value() && !sending;
    const std::optional<std::string>& selected = state.snapshot().selectedText;
    look.offersReplace = selected && !selected->empty();
    look.retryTitle = state.recovery() == "continue" ? "Continue" : "Retry";
    // A "portal" recovery blocks the button even when there is a request to repeat; "continue"
    // merely renames it.
    look.retryEnabled = !sending && state.lastRequest().has_value() && state.recovery() != "portal";
    return look;
}

RetryPicker retryPicker(const AppState& state) {
    RetryPicker picker;
    const std::vector<LLMModel> models = state.retryModels();
    const std::string& chosen = state.retryModelID();
    bool listed = false;
    for (const LLMModel& model : models) listed = listed || model.id == chosen;
    // A chosen model that is not on offer still gets an entry, placed first and with its last
    // field false, so the picker can name it. With "a" chosen and only "b" offered, the entries
    // are "a", then "b".
    if (!listed) picker.entries.push_back({chosen.empty() ? std::string(PanelTexts::model) : chosen, chosen, false});
    for (const LLMModel& model : models) {
        // Taken before the push, so the size is the index the entry is about to get: with models x
        // and y and y chosen, one entry is already there and selected becomes 1.
        if (model.id == chosen) picker.selected = picker.entries.size();
        picker.entries.push_back({model.display_name, model.id, true});
    }
    // Needs an offered model as well: the extra entry alone does not enable the picker.
    picker.enabled =
        !state.isSending() && state.lastRequest().has_value() && state.recovery() != "portal" && !models.empty();
    return picker;
}

// Shift by itself is not enough, because Shift with a letter is ordinary typing. The order of the
// parts is fixed, so one key press has one spelling: command and shift with "k" give
// "command+shift+k", and "return" is written "enter".
std::optional<std::string> actionShortcutCombo(const PressedModifiers& modifiers, std::string_view keyName) {
    if (!modifiers.command && !modifiers.option && !modifiers.control) return std::nullopt;
    if (keyName.empty()) return std::nullopt;
    std::string combo;
    auto add = [&combo](std::string_view part) {
        if (!combo.empty()) combo += '+';
        combo += part;
    };
    if (modifiers.command) add("command");
    if (modifiers.option) add("option");
    if (modifiers.shift) add("shift");
    if (modifiers.control) add("control");
    add(keyName == "return" ? std::string_view("enter") : keyName);
    return combo;
}

// Goes through the library in order and returns the first enabled match. A disabled action is
// passed over, so a later one with the same combination can still run.
std::optional<Action> actionForShortcut(const AppState& state, const LauncherActionShortcuts& shortcuts,
                                        const std::string& combo) {
    const std::optional<std::string> normalized = shortcuts.normalize(combo);
    if (!normalized) return std::nullopt;
    for (const Action& action : state.library()) {
        if (!action.isEnabled) continue;
        // Both sides are optionals, and normalized has a value by now, so an action without a
        // shortcut never matches. Only the pressed combination is normalized here; shortcut() has
        // to return the same form.
        if (shortcuts.shortcut(action.id) == normalized) return action;
    }
    return std::nullopt;
}

}  // namespace orvan
