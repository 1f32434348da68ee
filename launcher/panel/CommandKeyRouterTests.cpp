#include "launcher/panel/CommandKeyRouter.h"

#include <gtest/gtest.h>

#include "tests/support/launcher/PanelFakes.h"
#include "ui/keys/OrvanKeyMap.h"

namespace orvan {
namespace {

using Mode = AppState::Mode;
using namespace LauncherKeys;
constexpr std::uint32_t cmd = Shortcut::command;
constexpr std::uint32_t opt = Shortcut::option;
constexpr std::uint32_t shift = Shortcut::shift;

// Members are built in order and destroyed in reverse: the key map refers to the defaults declared
// before it, and the router, which refers to the key map, goes first.
class CommandKeyRouterTest : public testing::LauncherPanelTest {
protected:
    void SetUp() override {
        // make() has to run before the router is built, because the router keeps a reference to
        // *state.
        make();
        router = std::make_unique<CommandKeyRouter>(*state, keys);
        // Process 42 with window 7 is in front before the panel shows; draining the loop
        // afterwards keeps work queued by the showing out of the test's own steps.
        desktop.front = RunningApplication{42, "gedit", 7};
        controller->show();
        desktop.focusOwn();
        loop.runUntilIdle();
    }
    // Calls handleKeyDown() directly, so no widget and no shortcut gets in between. The default
    // context means no dialog, no composing and no selection.
    bool press(std::uint32_t key, std::uint32_t modifiers = 0, LauncherKeyContext context = {}) {
        return router->handleKeyDown(Shortcut{key, modifiers}, context);
    }
    // Leaves result mode with the text present and sending switched off, which is the state the
    // copy, back and insert keys are tested in.
    void finishedResult(std::string text) {
        state->setMode(Mode::result);
        stage().result(std::move(text));
        stage().sending(false);
    }

    std::shared_ptr<UserDefaults> keyDefaults = UserDefaults::inMemory();
    OrvanKeyMap keys{*keyDefaults};
    std::unique_ptr<CommandKeyRouter> router;
};

// Each row is one press and the single call it must cause. The same key can mean different things
// by modifier: 'e' gives ln but Shift+'e' gives EE, and '-' is minus but Option+'-' is the sign
// change.
TEST_F(CommandKeyRouterTest, CalculatorKeys) {
    state->setMode(Mode::calculator);
    struct Case {
        std::uint32_t key, modifiers;
        const char* want;
    };
    for (const Case& c : std::vector<Case>{{'*', shift, "press ×"},
                                           {'e', shift, "press EE"},
                                           {'e', 0, "press ln"},
                                           {'/', 0, "press ÷"},
                                           {'-', 0, "press −"},
                                           {'7', 0, "press 7"},
                                           {backspace, 0, "press ⌫"},
                                           {escape, 0, "press C"},
                                           {escape, opt, "press AC"},
                                           {'-', opt, "press ±"},
                                           {'v', opt, "press ²√x"},
                                           {returnKey, 0, "evaluate"},
                                           {returnKey, cmd, "insert"},
                                           {down, 0, "editing"}}) {
        // Cleared for each row, so the count of one below belongs to this key alone.
        calculator.calls.clear();
        EXPECT_TRUE(press(c.key, c.modifiers)) << c.want;
        // This has to stop the test on failure, since front() on an empty list is undefined.
        ASSERT_EQ(calculator.calls.size(), 1u) << c.want;
        EXPECT_EQ(calculator.calls.front(), c.want);
    }
    EXPECT_TRUE(window->visible);  // Escape in the calculator does not hide
    // Option+Left is not a calculator key and is passed on, even though the calculator takes the
    // plain arrow Down.
    EXPECT_FALSE(press(left, opt));
}

// The selection wins over the result. The first press runs the callback, which here only sets a
// flag, so the pasteboard stays empty; the second press has no callback and copies the whole text.
TEST_F(CommandKeyRouterTest, CopyTakesTheSelectionOrTheWholeResult) {
    finishedResult("whole answer");
    bool selectionCopied = false;
    LauncherKeyContext withSelection;
    withSelection.copySelection = [&] { selectionCopied = true; };
    EXPECT_TRUE(press('c', cmd, withSelection));
    EXPECT_TRUE(selectionCopied);
    EXPECT_FALSE(pasteboard.string());
    EXPECT_TRUE(press('c', cmd));
    EXPECT_EQ(pasteboard.string(), "whole answer");
}

// Back is configured to the very key that copies. The mode change together with the empty
// pasteboard shows that back is decided first and that copying does not happen as well.
TEST_F(CommandKeyRouterTest, ABackHotkeyOnCopyGoesBackInsteadOfCopying) {
    AppConfig config = state->config();
    config.appShortcuts.back = {"c", {"command"}};
    stage().config(config);
    finishedResult("answer");
    EXPECT_TRUE(press('c', cmd));
    EXPECT_EQ(state->mode(), Mode::actions);
    EXPECT_FALSE(pasteboard.string());
}

TEST_F(CommandKeyRouterTest, ChatArrowsSwitchTabsOnlyWithAnEmptyDraftAndNeverWhileComposing) {
    state->setMode(Mode::chat);
    // With text in the draft, Right belongs to the text cursor, so the router must leave it alone.
    chat.draftText = "typing";
    EXPECT_FALSE(press(right));
    chat.draftText.clear();
    const std::string before = state->selectedTab();
    EXPECT_TRUE(press(right));
    EXPECT_NE(state->selectedTab(), before);
    EXPECT_EQ(state->mode(), Mode::actions) << "the next tab opens";
    // The Right press above left chat mode, so it is entered again. The draft is still empty here,
    // which means that composing alone explains the two refusals that follow.
    state->setMode(Mode::chat);
    LauncherKeyContext composing;
    composing.composing = true;
    EXPECT_FALSE(press(left, 0, composing));
    EXPECT_FALSE(press('n', cmd, composing));
    EXPECT_TRUE(press('n', cmd));
    EXPECT_EQ(chat.calls.back(), "new");
    EXPECT_TRUE(press('h', cmd | shift));
    EXPECT_EQ(chat.calls.back(), "history");
    EXPECT_TRUE(press(down));
    EXPECT_EQ(chat.calls.back(), "recent 1");
}

TEST_F(CommandKeyRouterTest, EscapeInAResultHidesThePanel) {
    finishedResult("answer");
    EXPECT_TRUE(press(escape));
    EXPECT_FALSE(window->visible);
}

TEST_F(CommandKeyRouterTest, ResultHotkeysAndThePin) {
    finishedResult("answer");
    EXPECT_TRUE(press('p', cmd));  // the pin's key, Ctrl+P
    EXPECT_TRUE(state->pinned());
    // The pin set just before does not keep the window open here. The window is hidden at once,
    // while the pasteboard is checked only after the loop has run.
    EXPECT_TRUE(press(returnKey, cmd));  // insert: hides and hands the text on
    EXPECT_FALSE(window->visible);
    loop.runUntilIdle();
    EXPECT_EQ(pasteboard.string(), "answer");
}

TEST_F(CommandKeyRouterTest, ListKeysAndSignedOut) {
    state->setQuery("x");
    EXPECT_TRUE(press(down));
    EXPECT_EQ(state->selectedIndex(), 1);
    // With a query present, Escape clears it. An unmodified letter is not taken, so it can reach
    // the query field as typing.
    EXPECT_TRUE(press(escape));
    EXPECT_EQ(state->query(), "");
    EXPECT_FALSE(press('a', opt));
    EXPECT_FALSE(press('a'));
    // Tab and Shift+Tab keep the focus in the query field.
    EXPECT_TRUE(press(tab));
    EXPECT_TRUE(press(tab, shift));
    EXPECT_TRUE(press(',', cmd));
    EXPECT_EQ(settings.settingsShown, 1);
    // Signed out, the list keys are passed on but Escape is still taken.
    state->setSignedIn(false);
    EXPECT_FALSE(press(down));
    EXPECT_TRUE(press(escape));
}

// A file search whose highlighted entry is a folder or a file, counting the browses asked of it.
class OneEntryFileSearch final : public LauncherFileSearch {
public:
    bool folder = false;
    int browses = 0;
    void cancel() override {}
    void goToParent() override {}
    void openSelected() override {}
    void moveSelection(int) override {}
    void browseSelected() override { ++browses; }
    // Reads the flag each time, so one test can turn the highlighted entry from a folder into a
    // file between two presses.
    bool highlightedIsFolder() const override { return folder; }
    bool searching() const override { return false; }
    std::string query() const override { return "~/"; }
};

// Tab belongs to the search fields of the Files tab and of the character picker: where it browses nothing it is
// still taken, so the keyboard stays in the field instead of moving on to a control no one sees focused.
TEST_F(CommandKeyRouterTest, TabKeepsTheKeyboardInTheFilesAndPickerSearchFields) {
    OneEntryFileSearch files;
    state->neighbours().files = &files;
    state->openFilesTab();
    ASSERT_EQ(state->mode(), Mode::files);
    // On a folder, Tab browses and the count becomes 1. On a file, Tab and Shift+Tab are still
    // taken but the count stays at 1.
    files.folder = true;
    EXPECT_TRUE(press(tab));
    EXPECT_EQ(files.browses, 1);
    files.folder = false;
    EXPECT_TRUE(press(tab));
    EXPECT_TRUE(press(tab, shift));
    EXPECT_EQ(files.browses, 1);
    // The state holds a plain pointer to a local of this test and outlives it, so the pointer is
    // cleared before the local goes away.
    state->neighbours().files = nullptr;

    state->openTool("bexil-emoji");
    ASSERT_EQ(state->mode(), Mode::characters);
    EXPECT_TRUE(press(tab));
    EXPECT_TRUE(press(tab, shift));
}

// The Clipboard tab, counting what the keys asked of it.
class CountingClipboardTab final : public LauncherClipboardTab {
public:
    int chats = 0;
    std::optional<ItemKind> selectedKind() const override { return ItemKind::text; }
    void useSelected(bool) override {}
    void deleteSelected() override {}
    void moveSelection(int) override {}
    void askChatAboutSelected() override { ++chats; }
    void open(std::optional<RunningApplication>, std::optional<FocusSnapshot>) override {}
};

// takesBeforeShortcuts() answers yes for exactly Ctrl+8, on the clipboard tab, with no dialog
// open. It only answers: after all these questions the single press brings the count to 1, not
// more.
TEST_F(CommandKeyRouterTest, CtrlEightOnTheClipboardTabAsksTheChatBeforeTheTabStripsShortcut) {
    CountingClipboardTab clipboard;
    state->neighbours().clipboard = &clipboard;
    const Shortcut ctrl8{'8', cmd};
    EXPECT_FALSE(router->takesBeforeShortcuts(ctrl8, {}));  // on the Quick tab Ctrl+8 is the tab strip's
    state->openClipboardHistory(std::nullopt);
    ASSERT_EQ(state->mode(), Mode::clipboard);
    EXPECT_TRUE(router->takesBeforeShortcuts(ctrl8, {}));
    EXPECT_FALSE(router->takesBeforeShortcuts({'8', cmd | shift}, {}));
    EXPECT_FALSE(router->takesBeforeShortcuts(ctrl8, {.modal = true}));
    EXPECT_TRUE(press('8', cmd));
    EXPECT_EQ(clipboard.chats, 1);
    state->neighbours().clipboard = nullptr;
}

// The account's actions with one shortcut.
class ShortcutActions final : public LauncherAccountActions {
public:
    std::optional<std::string> model(const std::string&) const override { return std::nullopt; }
    std::optional<std::string> basedOnID(const std::string&) const override { return std::nullopt; }
    std::string usageKey(const std::string& id) const override { return id; }
    Task<bool> reload() override { co_return true; }
    std::vector<Action> launcherActions() const override { return {}; }
    // One exact spelling is known: modifiers in this order and the key in lower case. Ctrl+Shift+K
    // must arrive as this text, and Ctrl+Shift+J finds nothing.
    std::optional<std::string> actionForShortcut(const std::string& keyText) const override {
        if (keyText == "cmd+shift+k") return std::string("p-shout");
        return std::nullopt;
    }
};

class AccountShortcutTest : public CommandKeyRouterTest {
protected:
    // Does not call the base SetUp(), which would build the state without this gateway. The
    // gateway reports no pending runs and nobody signed in.
    void SetUp() override {
        accountActions = &shortcuts;
        AppState::RunGateway gateway;
        gateway.pendingRuns = []() -> Task<std::vector<PlatformRun>> { co_return std::vector<PlatformRun>{}; };
        gateway.signedIn = [] { return false; };
        make(gateway);
        router = std::make_unique<CommandKeyRouter>(*state, keys);
        controller->show();
        loop.runUntilIdle();
        Action shout;
        // Must equal the id that actionForShortcut() returns, or the shortcut would name an action
        // the library does not hold.
        shout.id = "p-shout";
        shout.title = "Shout";
        shout.input = ActionInput::command;  // runs without the accessibility check
        stage().library(std::vector<Action>{shout});
    }
    ShortcutActions shortcuts;
};

TEST_F(AccountShortcutTest, AnAccountActionsShortcutRunsItInThePanel) {
    LauncherKeyContext modal;
    modal.modal = true;
    EXPECT_FALSE(press('k', cmd | shift, modal));
    EXPECT_FALSE(press('j', cmd | shift));
    std::vector<std::string> ran;
    // Observes from before the press, because the active action may already be gone once the loop
    // is idle. Repeated notifications about the same action are recorded once, so the list
    // compares to a single id.
    auto subscription = state->changes().observe([&] {
        if (state->activeAction() && (ran.empty() || ran.back() != state->activeAction()->id))
            ran.push_back(state->activeAction()->id);
    });
    EXPECT_TRUE(press('k', cmd | shift));
    loop.runUntilIdle();
    EXPECT_EQ(ran, std::vector<std::string>{"p-shout"});
}

// The modifiers must match as a whole: Return with Ctrl+Shift does not satisfy a hotkey of Ctrl
// alone. An unknown modifier name such as "hyper" makes the hotkey match nothing, rather than
// being dropped and leaving plain Ctrl+R.
TEST(LauncherHotkeys, MatchByNameOrCharacterWithExactModifiers) {
    struct Case {
        AppConfig::ActionHotkey hotkey;
        Shortcut key;
        bool want;
    };
    for (const Case& c : std::vector<Case>{
             {{"return", {"command"}}, {returnKey, cmd}, true},
             {{"return", {"command"}}, {returnKey, cmd | shift}, false},
             {{"Return", {"⌘", "Shift"}}, {returnKey, cmd | shift}, true},
             {{"delete", {}}, {forwardDelete, 0}, true},
             {{"[", {"cmd"}}, {'[', cmd}, true},
             {{"r", {"command", "hyper"}}, {'r', cmd}, false},
             {{"up", {"ctrl"}}, {up, Shortcut::control}, true},
         }) {
        EXPECT_EQ(hotkeyMatches(c.hotkey, c.key), c.want) << c.hotkey.key;
    }
}

}  // namespace
}  // namespace orvan
