/*
 * Drives the model over a GlobalShortcuts and an OrvanKeyMap that share one in-memory defaults
 * store, with a hand-cranked recorder and lambdas in place of the desktop. A test presses a row's
 * button, which hands the recorder a handler, then feeds that handler a key. The handler's answer
 * is the refusal text, or nothing when the key was taken, and the stores then show whether
 * anything changed. Keys, triggers and overrides carry over from one step to the next within a
 * test, so the order of the steps matters.
 */
#include "windows/settings/ShortcutsPaneModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/GlobalShortcuts.h"
#include "os/hotkeys/SimulatedHotkeyBackend.h"

namespace orvan {
namespace {

using Command = OrvanKeyMap::Command;

// The app's recorder as the pane sees it: a key is "pressed" by handing it to the running handler.
struct FakeRecorder final : ShortcutsPaneModel::Recorder {
    std::optional<std::string> target;
    std::optional<std::string> refusal;
    Handler handler;
    Observable changed;
    std::optional<std::string> recording() const override { return target; }
    std::optional<std::string> problem() const override { return refusal; }
    // Clears the refusal of the previous key, so what record() returns belongs to the key pressed
    // next. Observers are told last and so read the finished state.
    void start(std::string t, Handler h) override {
        target = std::move(t);
        handler = std::move(h);
        refusal.reset();
        changed.notify();
    }
    void stop() override {
        target.reset();
        handler = {};
        changed.notify();
    }
    const Observable& changes() const override { return changed; }
    // The key ends the recording and its refusal shows.
    void press(const Shortcut& key) {
        // The handler is taken out and the target cleared before the key is judged, so the
        // recording is already over while the handler runs. A start() must have come first,
        // because calling an empty std::function throws.
        Handler h = std::move(handler);
        target.reset();
        refusal = h(key);
        changed.notify();
    }
};

// Here Shortcut::command is the Ctrl key and Shortcut::control is Super: key('j',
// Shortcut::command) is stored as "cmd+j" and shown as "Ctrl+J".
constexpr Shortcut key(char c, std::uint32_t modifiers) { return Shortcut{std::uint32_t(c), modifiers}; }

struct ShortcutsPaneModelTest : ::testing::Test {
    // Declared first because the shortcuts and the key map below are built from it; members are
    // built in this order and destroyed in reverse.
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    SimulatedHotkeyBackend backend;
    GlobalShortcuts shortcuts{backend, *defaults};
    OrvanKeyMap keyMap{*defaults};
    FakeRecorder recorder;
    std::vector<Shortcut> desktopKeys{key('e', Shortcut::control)};  // Super+E: the file manager
    std::map<ShortcutsPaneModel::Capture, std::string> triggers{{ShortcutsPaneModel::Capture::area, "keys"},
                                                                {ShortcutsPaneModel::Capture::markup, "keys"}};
    int launcherChecks = 0;
    std::vector<std::string> edited;
    // Last, so the model goes before the shortcuts, key map and recorder it holds references to.
    std::unique_ptr<ShortcutsPaneModel> model;

    // Each name gets its starting key here, and the fallback gets none. Ctrl+Shift+V for the
    // clipboard is also the key that Reset all must bring back.
    ShortcutsPaneModelTest() {
        shortcuts.makeName(ShortcutsPaneModel::launcherName, ShortcutsPaneModel::ctrlSpace);
        shortcuts.makeName(ShortcutsPaneModel::fallbackName, std::nullopt);
        shortcuts.makeName(ShortcutsPaneModel::clipboardName, key('v', Shortcut::command | Shortcut::shift));
        shortcuts.makeName(ShortcutsPaneModel::areaName, key('s', Shortcut::shift | Shortcut::control));
        shortcuts.makeName(ShortcutsPaneModel::markupName, key('m', Shortcut::shift | Shortcut::control));
        model = std::make_unique<ShortcutsPaneModel>(ShortcutsPaneModel::Services{
            .shortcuts = shortcuts,
            .keyMap = keyMap,
            .recorder = recorder,
            .launcherKey = [this] { return shortcuts.shortcut(ShortcutsPaneModel::launcherName); },
            .launcherClashes = [] { return false; },
            .checkLauncherKey = [this] { ++launcherChecks; },
            .desktopHolds =
                [this](const Shortcut& s) { return std::ranges::find(desktopKeys, s) != desktopKeys.end(); },
            .trigger = [this](ShortcutsPaneModel::Capture c) { return triggers[c]; },
            .chooseTrigger = [this](ShortcutsPaneModel::Capture c, const std::string& t) -> std::optional<std::string> {
                const auto other = c == ShortcutsPaneModel::Capture::area ? ShortcutsPaneModel::Capture::markup
                                                                          : ShortcutsPaneModel::Capture::area;
                // Only the double taps are exclusive; both captures may sit on "keys" at once.
                // With the area on "doubleShift", the same choice for markup returns "taken" and
                // leaves the map as it was.
                if (t != "keys" && triggers[other] == t) return "taken";
                triggers[c] = t;
                return std::nullopt;
            },
            .actions = {},
            .actionsChanged = nullptr,
            .editAction = [this](const std::string& id) { edited.push_back(id); },
            .desktopSetsGlobalKeys = false,
            .openDesktopShortcuts = {},
            .changes = {}});
    }
    // Records one key for a row and returns its refusal, with nullopt meaning it was accepted. The
    // row must not be recording yet, since a second press would stop it.
    std::optional<std::string> record(const std::string& row, const Shortcut& pressed) {
        model->press(row);
        EXPECT_EQ(recorder.target, row);
        recorder.press(pressed);
        return recorder.refusal;
    }
    // The reference points into a static list that the next call replaces, so use it before
    // calling row() again. The id must belong to an existing row, as the search result is
    // dereferenced directly.
    const ShortcutsPaneModel::Row& row(const std::string& id) {
        static std::vector<ShortcutsPaneModel::Row> rows;
        rows = model->rows();
        return *std::ranges::find(rows, id, &ShortcutsPaneModel::Row::id);
    }
};

TEST_F(ShortcutsPaneModelTest, CommandKeysAreRefusedForTheRightReasonAndOtherwiseStored) {
    const struct {
        Command command;
        Shortcut pressed;
        std::optional<std::string> refusal;
    } cases[] = {
        {Command::newChat, key('n', Shortcut::option), "A key needs Ctrl or Super."},
        {Command::newChat, Shortcut{0xffc2, 0}, "A key needs Ctrl or Super."},  // plain F5
        {Command::newChat, key('r', Shortcut::command), "\u201cRead mode (canvas)\u201d uses that key."},
        {Command::pinAnswer, key('k', Shortcut::command), "The launcher uses that key."},
        {Command::newChat, key('s', Shortcut::command | Shortcut::option), "\u201cShow sidebar\u201d uses that key."},
        {Command::newChat, key('e', Shortcut::control), "The desktop uses that key. Choose another."},
        {Command::newChat, key('j', Shortcut::command), std::nullopt},
    };
    // All cases run on one key map, so a stored key would count in the cases after it; the one
    // accepted key therefore comes last.
    for (const auto& c : cases) {
        const std::string before = keyMap.shortcut(c.command);
        EXPECT_EQ(record(std::string(OrvanKeyMap::rawValue(c.command)), c.pressed), c.refusal);
        // A refusal must also leave the old key in place, not just return the right sentence.
        if (c.refusal) EXPECT_EQ(keyMap.shortcut(c.command), before) << *c.refusal;
    }
    EXPECT_EQ(keyMap.shortcut(Command::newChat), "cmd+j");
    EXPECT_EQ(row("newChat").keyText, "Ctrl+J");

    // Fixed keys do not record; a second press of a recording button stops it; another moves it.
    model->press("read");
    EXPECT_FALSE(recorder.target);
    model->press("newChat");
    EXPECT_EQ(row("newChat").keyText, "Type a key\u2026");
    model->press("newChat");
    EXPECT_FALSE(recorder.target);
    // Pressing another row while newChat records does not merely stop it: the recording moves to
    // "stop".
    model->press("newChat");
    model->press("stop");
    EXPECT_EQ(recorder.target, "stop");
}

TEST_F(ShortcutsPaneModelTest, GlobalKeysAreComparedWithEachOtherAndWithTheDesktop) {
    // The clipboard key may not take the launcher's key, nor one without a modifier, nor the desktop's.
    EXPECT_EQ(record("clipboard", ShortcutsPaneModel::ctrlSpace), "\u201cLauncher\u201d uses that key.");
    EXPECT_EQ(record("clipboard", key('v', 0)), "That key can\u2019t open the clipboard.");
    EXPECT_EQ(record("clipboard", key('e', Shortcut::control)), "The desktop uses that key. Choose another.");
    EXPECT_EQ(record("launcher", key('s', Shortcut::shift | Shortcut::control)),
              "\u201cCapture an area\u201d uses that key.");
    // The refused Super+Shift+S has not replaced the launcher's Ctrl+Space.
    EXPECT_EQ(shortcuts.shortcut(ShortcutsPaneModel::launcherName), ShortcutsPaneModel::ctrlSpace);

    // A capture key off while its trigger is a double tap holds nothing.
    shortcuts.setEnabled(ShortcutsPaneModel::areaName, false);
    EXPECT_EQ(record("launcher", key('s', Shortcut::shift | Shortcut::control)), std::nullopt);
    // One check after two attempts on the launcher: the refused key did not ask for one, the
    // accepted key did.
    EXPECT_EQ(launcherChecks, 1);

    // Alt+Space for the launcher lets the fallback go first, so no two names hold it.
    shortcuts.setShortcut(ShortcutsPaneModel::altSpace, ShortcutsPaneModel::fallbackName);
    // The fallback name holds Alt+Space at this point, yet the refusal names it by the launcher's
    // title.
    EXPECT_EQ(record("clipboard", ShortcutsPaneModel::altSpace), "\u201cLauncher\u201d uses that key.");
    EXPECT_EQ(record("launcher", ShortcutsPaneModel::altSpace), std::nullopt);
    EXPECT_EQ(shortcuts.shortcut(ShortcutsPaneModel::fallbackName), std::nullopt);
    EXPECT_EQ(row("launcher").keyText, "Alt+Space");

    // Ctrl+Space is the launcher's even while the desktop holds it.
    desktopKeys.push_back(ShortcutsPaneModel::ctrlSpace);
    EXPECT_EQ(record("launcher", ShortcutsPaneModel::ctrlSpace), std::nullopt);
}

TEST_F(ShortcutsPaneModelTest, TriggersAndResetAll) {
    model->chooseTrigger(ShortcutsPaneModel::Capture::area, "doubleShift");
    EXPECT_FALSE(row("captureArea").showsKey);
    EXPECT_EQ(row("captureArea").trigger, "Double Shift");
    model->chooseTrigger(ShortcutsPaneModel::Capture::markup, "doubleShift");
    // A refused trigger shows in the row's subtitle, and the next accepted choice clears it, even
    // when that choice is the value already set.
    EXPECT_EQ(row("captureAreaMarkup").subtitle, "taken");
    EXPECT_EQ(triggers[ShortcutsPaneModel::Capture::markup], "keys");
    model->chooseTrigger(ShortcutsPaneModel::Capture::markup, "keys");
    EXPECT_NE(row("captureAreaMarkup").subtitle, "taken");

    ASSERT_EQ(record("captureAreaMarkup", key('x', Shortcut::control | Shortcut::option)), std::nullopt);
    ASSERT_EQ(record("clipboard", key('b', Shortcut::command | Shortcut::option)), std::nullopt);
    ASSERT_EQ(record("stop", key('j', Shortcut::command)), std::nullopt);
    // Leaves a recording running on purpose, so the reset has one to end.
    model->press("newChat");
    model->resetAll();
    EXPECT_FALSE(recorder.target);
    EXPECT_TRUE(keyMap.overrides().empty());
    // The stored entry itself must be gone, not left behind as an empty map.
    EXPECT_FALSE(defaults->contains(OrvanKeyMap::kDefaultsKey));
    EXPECT_EQ(shortcuts.shortcut(ShortcutsPaneModel::clipboardName), key('v', Shortcut::command | Shortcut::shift));
    // The capture keys and triggers stay.
    EXPECT_EQ(shortcuts.shortcut(ShortcutsPaneModel::markupName), key('x', Shortcut::control | Shortcut::option));
    EXPECT_EQ(triggers[ShortcutsPaneModel::Capture::area], "doubleShift");
}

}  // namespace
}  // namespace orvan
