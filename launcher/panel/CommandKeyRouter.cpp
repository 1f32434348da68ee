#include "launcher/panel/CommandKeyRouter.h"

#include <algorithm>
#include <map>

#include "base/Text.h"
#include "launcher/panel/AppState.h"
#include "ui/keys/OrvanKeyMap.h"

namespace orvan {

namespace {

using namespace LauncherKeys;
using Mode = AppState::Mode;

constexpr std::uint32_t kModifiers = Shortcut::allModifiers;

std::uint32_t modifiersOf(const Shortcut& key) { return key.modifiers & kModifiers; }
bool noModifier(const Shortcut& key) { return modifiersOf(key) == 0; }
bool only(const Shortcut& key, std::uint32_t mask) { return modifiersOf(key) == mask; }
bool isLetterC(const Shortcut& key) { return key.key == 'c'; }

// The calculator's key for a typed text, by its own key names.
std::optional<std::string> calculatorKey(const std::string& typed) {
    static const std::map<std::string, std::string> named{{"=", "="},  {"c", "C"}, {"p", "π"}, {"e", "ln"}, {"E", "EE"},
                                                          {"!", "x!"}, {"*", "×"}, {"/", "÷"}, {"-", "−"}};
    if (auto it = named.find(typed); it != named.end()) return it->second;
    if (typed.size() == 1 && std::string_view("0123456789.,()+^%").find(typed[0]) != std::string_view::npos) {
        return typed;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> typedCharacters(const Shortcut& key) {
    if (key.key >= 'a' && key.key <= 'z') {
        const char c = static_cast<char>(key.key);
        return std::string(1, (key.modifiers & Shortcut::shift) != 0 ? text::asciiUppercase(c) : c);
    }
    if (key.key >= 0x20 && key.key < 0x7f) return std::string(1, static_cast<char>(key.key));
    return std::nullopt;
}

bool hotkeyMatches(const AppConfig::ActionHotkey& hotkey, const Shortcut& key) {
    std::uint32_t wanted = 0;
    for (const std::string& word : hotkey.modifiers) {
        const std::string w = text::asciiLowercased(word);
        if (w == "command" || w == "cmd" || w == "⌘") {
            wanted |= Shortcut::command;
        } else if (w == "option" || w == "alt" || w == "⌥") {
            wanted |= Shortcut::option;
        } else if (w == "control" || w == "ctrl" || w == "⌃") {
            wanted |= Shortcut::control;
        } else if (w == "shift" || w == "⇧") {
            wanted |= Shortcut::shift;
        } else {
            return false;
        }
    }
    if (modifiersOf(key) != wanted) return false;
    const std::string name = text::asciiLowercased(hotkey.key);
    if (name == "delete" && key.key == forwardDelete) return true;
    static const std::map<std::string, std::uint32_t> byName{{"return", returnKey}, {"tab", tab},   {"space", space},
                                                             {"delete", backspace}, {"left", left}, {"right", right},
                                                             {"down", down},        {"up", up}};
    if (auto it = byName.find(name); it != byName.end()) return key.key == it->second;
    // By character, ignoring modifiers.
    Shortcut plain{key.key, 0};
    std::optional<std::string> characters = typedCharacters(plain);
    return characters && text::asciiLowercased(*characters) == name;
}

bool CommandKeyRouter::handleKeyDown(const Shortcut& key, const LauncherKeyContext& context) {
    if (handlePinKey(key, context)) return true;
    if (handleCopyKey(key, context)) return true;
    if (handleChatKeys(key, context)) return true;
    if (handleClipboardChatKey(key, context)) return true;
    if (handleBackHotkey(key)) return true;
    if (handleResultHotkeys(key)) return true;
    if (handleAccountActionShortcut(key, context)) return true;
    if (only(key, Shortcut::command) && key.key == ',') {
        if (LauncherSettings* settings = state_.neighbours().settings) settings->showSettingsWindow();
        return true;
    }
    if (!state_.signedIn()) {
        if (key.key == escape) {
            state_.escapePressed();
            return true;
        }
        return false;
    }
    bool goOn = false;
    switch (state_.mode()) {
        case Mode::calculator:
            if (handleCalculator(key, goOn)) return true;
            if (!goOn) return false;
            break;
        case Mode::characters:
            if (handleCharacters(key)) return true;
            break;
        case Mode::clipboard:
            if (handleClipboard(key)) return true;
            break;
        case Mode::files:
            if (handleFiles(key, goOn)) return true;
            if (!goOn) return false;
            break;
        default: break;
    }
    if (state_.mode() != Mode::files && !noModifier(key) && !only(key, Shortcut::shift)) {
        return false;
    }
    return handleCommonKeys(key);
}

// An account action's shortcut runs it in the open panel (never system-wide: it would take the key from
// every other program). The editor keeps these keys clear of the launcher's and the app's own.
bool CommandKeyRouter::handleAccountActionShortcut(const Shortcut& key, const LauncherKeyContext& context) {
    LauncherAccountActions* accountActions = state_.neighbours().accountActions;
    if (accountActions == nullptr || context.modal || context.composing || !state_.signedIn()) return false;
    const std::optional<std::string> text = OrvanKeyMap::keyText(key);
    if (!text) return false;
    const std::optional<std::string> id = accountActions->actionForShortcut(*text);
    if (!id) return false;
    for (const Action& action : state_.library()) {
        if (action.id == *id && action.isEnabled) {
            state_.run(action);
            return true;
        }
    }
    return false;
}

bool CommandKeyRouter::handlePinKey(const Shortcut& key, const LauncherKeyContext& context) {
    if (!(state_.canPin() || state_.pinned()) || context.modal) return false;
    if (!keys_.matches(key, OrvanKeyMap::Command::pinAnswer)) return false;
    state_.togglePin();
    return true;
}

bool CommandKeyRouter::handleCopyKey(const Shortcut& key, const LauncherKeyContext& context) {
    const Mode mode = state_.mode();
    if (!state_.signedIn() || (mode != Mode::result && mode != Mode::chat) || context.modal) return false;
    if (!only(key, Shortcut::command) || !isLetterC(key)) return false;
    if (hotkeyMatches(state_.config().appShortcuts.back, key)) return false;
    if (context.copySelection) {
        context.copySelection();
        return true;
    }
    if (mode == Mode::chat) {
        LauncherChatTab* chat = state_.neighbours().chat;
        if (chat == nullptr || chat->isBlank()) return false;
        if (chat->lastAnswer() && !chat->isRunning()) chat->copyLastAnswer();
        return true;
    }
    if (!state_.isSending() && !state_.result().empty()) state_.deliverResult(ActionOutputMode::copy);
    return true;
}

bool CommandKeyRouter::handleChatKeys(const Shortcut& key, const LauncherKeyContext& context) {
    LauncherChatTab* chat = state_.neighbours().chat;
    if (!state_.signedIn() || state_.mode() != Mode::chat || context.modal || context.composing || chat == nullptr) {
        return false;
    }
    if (noModifier(key)) {
        if (chat->draft().empty()) {
            if (key.key == left || key.key == right) {
                state_.switchTab(key.key == left ? -1 : 1);
                return true;
            }
        }
        if (chat->isBlank() && (key.key == down || key.key == up)) {
            chat->moveInRecentChats(key.key == down ? 1 : -1);
            return true;
        }
        return false;
    }
    if (only(key, Shortcut::command) && key.key == 'n') {
        chat->newChat();
        return true;
    }
    if (only(key, Shortcut::command | Shortcut::shift) && key.key == 'h') {
        chat->showHistory();
        return true;
    }
    return false;
}

bool CommandKeyRouter::takesBeforeShortcuts(const Shortcut& key, const LauncherKeyContext& context) const {
    LauncherClipboardTab* clipboard = state_.neighbours().clipboard;
    if (!state_.signedIn() || state_.mode() != Mode::clipboard || context.modal || clipboard == nullptr) return false;
    return only(key, Shortcut::command) && key.key == '8';
}

bool CommandKeyRouter::handleClipboardChatKey(const Shortcut& key, const LauncherKeyContext& context) {
    if (!takesBeforeShortcuts(key, context)) return false;
    state_.neighbours().clipboard->askChatAboutSelected();
    return true;
}

bool CommandKeyRouter::handleBackHotkey(const Shortcut& key) {
    if (!hotkeyMatches(state_.config().appShortcuts.back, key)) return false;
    state_.backToActions();
    return true;
}

bool CommandKeyRouter::handleResultHotkeys(const Shortcut& key) {
    if (!state_.signedIn() || state_.mode() != Mode::result || state_.isSending() || state_.result().empty()) {
        return false;
    }
    const AppConfig::AppShortcuts& shortcuts = state_.config().appShortcuts;
    if (hotkeyMatches(shortcuts.insert, key)) {
        state_.deliverResult(ActionOutputMode::paste);
        return true;
    }
    if (hotkeyMatches(shortcuts.replaceSelection, key)) {
        state_.deliverResult(ActionOutputMode::replaceSelection);
        return true;
    }
    return false;
}

bool CommandKeyRouter::handleCalculator(const Shortcut& key, bool& goOn) {
    LauncherCalculator* calculator = state_.neighbours().calculator;
    if (calculator == nullptr) {
        goOn = true;
        return false;
    }
    if (key.key == returnKey) {
        if (noModifier(key)) {
            calculator->evaluate();
            return true;
        }
        if (only(key, Shortcut::command)) {
            calculator->insertResult(true);
            return true;
        }
    }
    if (only(key, Shortcut::option)) {
        if (key.key == escape) {
            calculator->press("AC");
            return true;
        }
        if (key.key == '-') {
            calculator->press("±");
            return true;
        }
        if (key.key == 'v') {
            calculator->press("²√x");
            return true;
        }
        goOn = true;  // to the common keys
        return false;
    }
    if (noModifier(key) || only(key, Shortcut::shift)) {
        if (auto typed = typedCharacters(key)) {
            if (auto pressed = calculatorKey(*typed)) {
                calculator->press(*pressed);
                return true;
            }
        }
        if (key.key == backspace) {
            calculator->press("⌫");
            return true;
        }
        if (key.key == escape) {
            calculator->press("C");
            return true;
        }
        if (noModifier(key)) {
            switch (key.key) {
                case left: state_.switchTab(-1); return true;
                case right: state_.switchTab(1); return true;
                case down: calculator->setEditing(true); return true;
                case up: calculator->setEditing(false); return true;
                default: break;
            }
        }
        goOn = true;
        return false;
    }
    return false;
}

bool CommandKeyRouter::handleCharacters(const Shortcut& key) {
    LauncherCharacterPicker* picker = state_.neighbours().characters;
    if (picker == nullptr) return false;
    if (only(key, Shortcut::command) && isLetterC(key)) {
        picker->copyHighlighted();
        return true;
    }
    if (!noModifier(key)) return false;
    switch (key.key) {
        case returnKey: picker->insertSelected(true); return true;
        case left: picker->moveHorizontally(-1); return true;
        case right: picker->moveHorizontally(1); return true;
        case down: picker->moveVertically(1); return true;
        case up: picker->moveVertically(-1); return true;
        default: return false;
    }
}

bool CommandKeyRouter::handleClipboard(const Shortcut& key) {
    LauncherClipboardTab* clipboard = state_.neighbours().clipboard;
    if (clipboard == nullptr) return false;
    if (only(key, Shortcut::command)) {
        if (isLetterC(key)) {
            if (clipboard->selectedKind()) clipboard->useSelected(false);
            return true;
        }
        if (key.key == backspace) {
            clipboard->deleteSelected();
            return true;
        }
        return false;
    }
    if (noModifier(key)) {
        switch (key.key) {
            case returnKey:
                if (clipboard->selectedKind()) clipboard->useSelected(true);
                return true;
            case down: clipboard->moveSelection(1); return true;
            case up: clipboard->moveSelection(-1); return true;
            default: return false;
        }
    }
    if (only(key, Shortcut::option) && key.key == returnKey) {
        if (clipboard->selectedKind() == LauncherClipboardTab::ItemKind::text) clipboard->useSelected(true);
        return true;
    }
    return false;
}

bool CommandKeyRouter::handleFiles(const Shortcut& key, bool& goOn) {
    LauncherFileSearch* files = state_.neighbours().files;
    if (only(key, Shortcut::command)) {
        if (key.key == up && files != nullptr) {
            files->goToParent();
            return true;
        }
        return false;
    }
    if (noModifier(key)) {
        if (files != nullptr) {
            switch (key.key) {
                case returnKey: files->openSelected(); return true;
                case down: files->moveSelection(1); return true;
                case up: files->moveSelection(-1); return true;
                case tab: {
                    const std::string query = files->query();
                    if (files->highlightedIsFolder() ||
                        (files->searching() && (query.starts_with("/") || query.starts_with("~")))) {
                        files->browseSelected();
                        return true;
                    }
                    break;
                }
                default: break;
            }
        }
        goOn = true;
        return false;
    }
    goOn = only(key, Shortcut::shift);
    return false;
}

bool CommandKeyRouter::handleCommonKeys(const Shortcut& key) {
    if (key.key == escape) {
        state_.escapePressed();
        return true;
    }
    const Mode mode = state_.mode();
    if ((mode == Mode::actions || mode == Mode::files || mode == Mode::clipboard) &&
        (key.key == left || key.key == right)) {
        state_.switchTab(key.key == left ? -1 : 1);
        return true;
    }
    if (mode == Mode::actions && (key.key == down || key.key == up)) {
        state_.moveSelection(key.key == down ? 1 : -1);
        return true;
    }
    // The action list, the Files tab and the character picker keep the keyboard in their search field: Tab and
    // Shift+Tab (where the Files tab had nothing to browse) lead nowhere else.
    if ((mode == Mode::actions || mode == Mode::files || mode == Mode::characters) && key.key == tab) return true;
    return false;
}

}  // namespace orvan
