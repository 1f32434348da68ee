#pragma once

// What the launcher state, its panel and its keys use of the app's other parts: the launcher's chat, the
// calculator, the character picker, the clipboard tab, the Files tab, the context capture, the account's
// actions and the settings. Each is the least the launcher calls; the app plugs in the real parts as they
// are built, and a part left out (nullptr) is simply not there: its keys are not taken and its calls do
// nothing. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/async/Clock.h"
#include "base/async/Task.h"
#include "launcher/foundation/LauncherAction.h"
#include "launcher/foundation/LauncherRules.h"
#include "launcher/panel/CaptureSnapshot.h"

namespace orvan {

// The launcher's shared chat conversation.
class LauncherChatTab {
public:
    virtual ~LauncherChatTab() = default;
    // No messages, no running turn, nothing pending.
    virtual bool isBlank() const = 0;
    virtual bool isRunning() const = 0;
    virtual std::string draft() const = 0;
    virtual std::optional<std::string> lastAnswer() const = 0;
    virtual void copyLastAnswer() = 0;
    virtual void newChat() = 0;
    // The panel's showing ended: the next showing's new chat replaces what the chat holds.
    virtual void panelHidden() {}
    virtual void showHistory() = 0;
    virtual void moveInRecentChats(int step) = 0;
    // Connects the shared conversation to the signed-in account (the Chat tab opens).
    virtual void connect() {}
};

// The launcher's calculator.
class LauncherCalculator {
public:
    virtual ~LauncherCalculator() = default;
    virtual void press(const std::string& key) = 0;
    virtual void evaluate() = 0;
    virtual void insertResult(bool insert) = 0;
    virtual void setEditing(bool editing) = 0;
};

// The emoji and symbol picker.
class LauncherCharacterPicker {
public:
    enum class Kind { emoji, symbol };
    virtual ~LauncherCharacterPicker() = default;
    // Opens the picker on one kind of character.
    virtual void open(Kind kind) { (void)kind; }
    // Copies the selected character, else the one under the highlight; nothing when the highlight is on no
    // character.
    virtual void copyHighlighted() = 0;
    virtual void insertSelected(bool paste) = 0;
    virtual void moveHorizontally(int step) = 0;
    // One row down (+1) or up (-1) in the grid, keeping the highlight in view.
    virtual void moveVertically(int step) = 0;
};

// The launcher's clipboard tab.
class LauncherClipboardTab {
public:
    enum class ItemKind { text, image };
    virtual ~LauncherClipboardTab() = default;
    virtual std::optional<ItemKind> selectedKind() const = 0;
    // Puts the selected item back on the clipboard, and pastes it into the front app when `paste`.
    virtual void useSelected(bool paste) = 0;
    virtual void deleteSelected() = 0;
    virtual void moveSelection(int step) = 0;
    virtual void askChatAboutSelected() = 0;
    // A new use of the history for pasting into `target` with its captured focus.
    virtual void open(std::optional<RunningApplication> target, std::optional<FocusSnapshot> focus) = 0;
};

// The Files tab's search.
class LauncherFileSearch {
public:
    virtual ~LauncherFileSearch() = default;
    virtual void cancel() = 0;
    virtual void goToParent() = 0;
    virtual void openSelected() = 0;
    virtual void moveSelection(int step) = 0;
    virtual void browseSelected() = 0;
    virtual bool highlightedIsFolder() const = 0;
    virtual bool searching() const = 0;
    virtual std::string query() const = 0;
    virtual void setQuery(const std::string& query) { (void)query; }
    // Lists again for the current query (the recent files for an empty one).
    virtual void refresh() {}
};

// The capture of the front app's selection and clipboard.
class LauncherContextCapture {
public:
    virtual ~LauncherContextCapture() = default;
    virtual CaptureSnapshot sampleSelection(std::optional<RunningApplication> app) = 0;
    // The last app other than this one that became active.
    virtual std::optional<RunningApplication> lastExternalApplication() const = 0;
};

// The account's own actions.
class LauncherAccountActions {
public:
    virtual ~LauncherAccountActions() = default;
    // The model the account action with this id names, if any.
    virtual std::optional<std::string> model(const std::string& actionID) const = 0;
    // The built-in action the account action with this id was based on, if any.
    virtual std::optional<std::string> basedOnID(const std::string& actionID) const = 0;
    // The key that a use of the action is counted under for time saved.
    virtual std::string usageKey(const std::string& actionID) const = 0;
    // Reloads the account's actions; true when they were loaded.
    virtual Task<bool> reload() = 0;
    // The account's Mac actions as launcher actions, in the store's order (empty when it has none).
    virtual std::vector<Action> launcherActions() const = 0;
    // The id of the Mac action whose shortcut is this key text ("cmd+shift+k"), if any.
    virtual std::optional<std::string> actionForShortcut(const std::string& keyText) const {
        (void)keyText;
        return std::nullopt;
    }
};

// Settings the launcher reads.
class LauncherSettings {
public:
    virtual ~LauncherSettings() = default;
    // The account's model for a purpose ("quick_actions", "quick_actions_vision"), if one is chosen.
    virtual std::optional<std::string> modelChoice(const std::string& purpose) const = 0;
    virtual bool reduceMotion() const = 0;
    // The launcher follows the app's appearance (else it is always dark).
    virtual bool launcherSameTheme() const = 0;
    // Called after any appearance setting changed.
    [[nodiscard]] virtual Observable::Subscription observeAppearance(std::function<void()> changed) = 0;
    virtual void showSettingsWindow() = 0;
};

// Puts a captured focus back in its app once that app is in front again: its window and, where the desktop's
// accessibility layer allows, its caret. `eventTime` is the window system's time of the person's last action
// (none: the server's time now). A part that cannot be done within `within` of the call is left undone (a paste
// waits for the restore no longer than that). Answers which writes were sent; says in the log what could not be
// put back and why. Main thread; the work itself runs off the main loop.
class LauncherFocusRestorer {
public:
    virtual ~LauncherFocusRestorer() = default;
    virtual Task<FocusRestore::Plan> restoreFocus(FocusSnapshot focus, std::optional<std::uint32_t> eventTime,
                                                  Duration within) = 0;
};

// Everything above, as the app plugs it in; any may be null.
struct LauncherNeighbours {
    LauncherChatTab* chat = nullptr;
    LauncherCalculator* calculator = nullptr;
    LauncherCharacterPicker* characters = nullptr;
    LauncherClipboardTab* clipboard = nullptr;
    LauncherFileSearch* files = nullptr;
    LauncherContextCapture* capture = nullptr;
    LauncherAccountActions* accountActions = nullptr;
    LauncherSettings* settings = nullptr;
    LauncherFocusRestorer* focus = nullptr;
    // Records one use for time saved and notes the tip "quick-actions" (a delivered result).
    std::function<void(const std::string& usageKey)> recordUse;
    // Scans the installed applications again when the last scan is older than 30 s.
    std::function<void()> refreshApplications;
    // Notes that the feature of a discover tip was used ("files", "context", "launcher-tools", ...).
    std::function<void(const std::string& tip)> noteTip;
};

}  // namespace orvan
