// The launcher's tabs and tools, the query and the list it shows, and Return in the query field.

#include <algorithm>

#include "base/Text.h"
#include "launcher/gateway/LLMRequest.h"
#include "launcher/panel/AppState.h"

namespace orvan {

namespace {

// The fixed locale keeps matching the same whatever language the computer uses. If that conversion
// throws, lowering just the ASCII letters lets the search go on.
std::string lower(std::string_view text) {
    try {
        return text::lowercased(text, "en_US");
    } catch (const std::exception&) {
        return text::asciiLowercased(text);
    }
}

}  // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. submitQuery falls back on it when the library has no enabled action with the id "ask".
const Action& AppState::askAction() {
    static const Action ask = [] {
        Action action;
        action.id = "ask.command";
        action.title = "Ask Orvan";
        action.subtitle = "";
        action.iconName = "questionmark.bubble";
        action.tint = "accent";
        action.alias = std::nullopt;
        action.input = ActionInput::command;
        action.systemPrompt = "You are Orvan, a fast, precise assistant. Answer directly.";
        action.userPrompt = "{{input}}";
        action.outputMode = ActionOutputMode::dialogue;
        action.isEnabled = true;
        action.requiresVision = false;
        action.platforms = {"ios", "macos"};
        return action;
    }();
    return ask;
}

// ---- tabs and tools -----------------------------------------------------------------------------------------

void AppState::openTool(const std::string& id) {
    // Signed out, this leaves before anything is cancelled or the generation is raised; the
    // sign-in screen is the one change.
    if (!signedIn_) {
        setMode(Mode::nokey);
        return;
    }
    pinned_.publish(false);
    LauncherGeneration::raise();
    cancelRun();
    if (neighbours_.noteTip) {
        if (id == "bexil-chat") neighbours_.noteTip("context");
        if (id == "bexil-calculator" || id == "bexil-emoji" || id == "bexil-symbols")
            neighbours_.noteTip("launcher-tools");
    }
    // Called per branch and not up front: the files branch starts its own refresh, and the
    // clipboard branch cancels the file work itself.
    auto cancelFiles = [this] {
        if (neighbours_.files != nullptr) neighbours_.files->cancel();
    };
    if (id == "bexil-chat") {
        cancelFiles();
        if (neighbours_.chat != nullptr) neighbours_.chat->connect();
        setMode(Mode::chat);
        selectedTab_.publish(id);
        setQuery("");
    } else if (id == "bexil-calculator") {
        cancelFiles();
        setMode(Mode::calculator);
        selectedTab_.publish(id);
        setQuery("");
        if (neighbours_.calculator != nullptr) neighbours_.calculator->setEditing(true);
    } else if (id == "bexil-emoji" || id == "bexil-symbols") {
        cancelRun();
        cancelFiles();
        setMode(Mode::characters);
        selectedTab_.publish(id);
        setQuery("");
        if (neighbours_.characters != nullptr) {
            neighbours_.characters->open(id == "bexil-emoji" ? LauncherCharacterPicker::Kind::emoji
                                                             : LauncherCharacterPicker::Kind::symbol);
        }
    } else if (id == "bexil-files") {
        // Returns at once because openFilesTab calls nextSession itself; falling through would
        // start a second session. The clipboard branch returns for the same reason.
        openFilesTab();
        return;
    } else if (id == "bexil-clipboard") {
        openClipboardHistory(std::nullopt);
        return;
    } else {
        // An id not named above is taken as a list tab, so the selection goes back to the first
        // row and an old error is dropped.
        cancelFiles();
        setMode(Mode::actions);
        selectedTab_.publish(id);
        setQuery("");
        selectedIndex_.publish(0);
        launcherError_.publish(std::nullopt);
    }
    nextSession();
}

void AppState::openFilesTab() {
    // Raised before the sign-in check, so the generation moves on even when the tab is refused.
    LauncherGeneration::raise();
    if (!requireSignIn()) return;
    cancelRun();
    setMode(Mode::files);
    selectedTab_.publish("bexil-files");
    setQuery("");
    if (neighbours_.noteTip) neighbours_.noteTip("files");
    if (neighbours_.files != nullptr) {
        // The file search keeps a query of its own, cleared before the refresh so that the refresh
        // does not run with the previous text.
        neighbours_.files->setQuery("");
        neighbours_.files->refresh();
    }
    nextSession();
}

void AppState::openClipboardHistory(std::optional<RunningApplication> target) {
    if (!signedIn_) {
        setMode(Mode::nokey);
        return;
    }
    cancelRun();
    if (neighbours_.files != nullptr) neighbours_.files->cancel();
    setMode(Mode::clipboard);
    selectedTab_.publish("bexil-clipboard");
    setQuery("");
    if (neighbours_.noteTip) neighbours_.noteTip("clipboard-history");
    LauncherGeneration::raise();
    // A given target replaces the snapshot with a new sample; openTool passes none and keeps the
    // current one. This has to come before the clipboard opens, which reads the source app and
    // focus from that snapshot.
    if (target && neighbours_.capture != nullptr) snapshot_.publish(neighbours_.capture->sampleSelection(target));
    if (neighbours_.clipboard != nullptr) neighbours_.clipboard->open(snapshot_->sourceApp, snapshot_->focus);
    nextSession();
}

void AppState::switchTab(int step) {
    const std::vector<std::string> tabs = visibleTabIDs();
    if (tabs.empty()) return;
    auto it = std::find(tabs.begin(), tabs.end(), selectedTab_.get());
    const int count = static_cast<int>(tabs.size());
    // A selected tab that is no longer visible counts as the first, so a step of 1 from it lands
    // on the second.
    const int at = it == tabs.end() ? 0 : static_cast<int>(it - tabs.begin());
    // Adding count and taking the remainder again keeps a backward step in range, since % can be
    // negative in C++. With 4 tabs, a step of -1 from 0 gives -1, then 3, the last tab.
    const int next = ((at + step) % count + count) % count;
    openTool(tabs[static_cast<std::size_t>(next)]);
}

// ---- the query and the list ---------------------------------------------------------------------------------

std::string AppState::searchText() const { return lower(text::trimAscii(query_, text::spacesAndTabs)); }

std::vector<Action> AppState::visibleActions() const {
    std::vector<Action> actions;
    // Tabs other than "quick" get an empty list from here.
    if (selectedTab_.get() != "quick") return actions;
    for (const Action& action : library_.get()) {
        if (action.isEnabled) actions.push_back(action);
    }
    if (snapshot_->screenArea) {
        // Actions that take an image move to the front when a screen area was captured, and both
        // groups keep their library order: A, B (image), C becomes B, A, C.
        std::stable_partition(actions.begin(), actions.end(), [](const Action& a) { return needsImageInput(a); });
    }
    const std::string search = searchText();
    if (search.empty()) return actions;
    std::erase_if(actions, [&](const Action& action) {
        // A title matches anywhere, an alias just from its start: "ran" keeps "Translate" but not
        // an action known only by the alias "tran".
        if (lower(action.title).find(search) != std::string::npos) return false;
        return !(action.alias && action.alias->starts_with(search));
    });
    return actions;
}

void AppState::moveSelection(int step) {
    const int count = static_cast<int>(items_ != nullptr ? items_->visibleCount() : visibleActions().size());
    if (count == 0) return;
    // Stops at the ends, unlike switchTab: with 5 rows, a step of 1 from row 4 stays on 4.
    selectedIndex_.publish(std::clamp(selectedIndex_.get() + step, 0, count - 1));
}

void AppState::queryChanged() {
    selectedIndex_.publish(0);
    launcherError_.publish(std::nullopt);
    // Asked before the early return below, so the typing tracker sees the change in other modes
    // and tabs too.
    const bool twoTyped = codeTyping_.changed(query_);
    // A configuration that turned instant codes off lets the two letters search like any other text.
    if (mode_ != Mode::actions || selectedTab_.get() == "bexil-apps" || !twoTyped || !config_->aliasFiresInstantly)
        return;
    const std::string search = searchText();
    // The emoji, symbol and file codes are tried before the library, so they win over an action
    // with the same alias.
    if (search == lower(config_->emojiAlias)) {
        openTool("bexil-emoji");
        return;
    }
    if (search == lower(config_->symbolsAlias)) {
        openTool("bexil-symbols");
        return;
    }
    if (LauncherCode::match(query_, {std::optional<std::string>("sf")})) {
        openFilesTab();
        return;
    }
    std::vector<std::optional<std::string>> aliases;
    for (const Action& action : library_.get()) {
        // Disabled actions are left out, so their aliases cannot fire.
        if (action.isEnabled) aliases.push_back(action.alias);
    }
    const std::optional<std::string> code = LauncherCode::match(query_, aliases);
    if (!code) return;
    const std::string wanted = lower(*code);
    for (const Action& action : library_.get()) {
        // If two enabled actions share an alias, the first in library order runs.
        if (action.isEnabled && action.alias && lower(*action.alias) == wanted) {
            run(action);
            return;
        }
    }
}

void AppState::showListError(std::string message) { launcherError_.publish(std::move(message)); }

void AppState::submitQuery() {
    const std::size_t count = items_ != nullptr ? items_->visibleCount() : 0;
    // The selection can be stale after the list shrinks, so it is clamped: with 3 rows, 7 becomes
    // 2 and -1 becomes 0.
    if (count > 0) {
        const std::size_t index =
            std::min<std::size_t>(static_cast<std::size_t>(std::max(selectedIndex_.get(), 0)), count - 1);
        items_->runVisible(index);
        return;
    }
    // Used only when no item list is attached. An attached but empty list skips this and goes on
    // to the ask action.
    if (items_ == nullptr) {
        const std::vector<Action> actions = visibleActions();
        if (!actions.empty()) {
            const std::size_t index =
                std::min<std::size_t>(static_cast<std::size_t>(std::max(selectedIndex_.get(), 0)), actions.size() - 1);
            run(actions[index]);
            return;
        }
    }
    // On the apps tab, Return with no match does nothing instead of sending the text to the
    // assistant.
    if (selectedTab_.get() == "bexil-apps") return;
    // The library's own "ask" action comes first when enabled, so its settings apply; the built-in
    // one is the last resort.
    for (const Action& action : library_.get()) {
        if (action.id == "ask" && action.isEnabled) {
            run(action);
            return;
        }
    }
    run(askAction());
}

}  // namespace orvan
