#include "launcher/panel/InsertRoad.h"

#include <gtest/gtest.h>

#include "os/log/LogCapture.h"
#include "tests/support/launcher/PanelFakes.h"

namespace orvan {
namespace {

const RunningApplication editor{42, "gedit", 7};

PasteboardItem pasteboardText(std::string text) {
    PasteboardItem item;
    item.data[std::string(Pasteboard::textType)] = Bytes(text.begin(), text.end());
    return item;
}

class InsertRoadTest : public testing::LauncherPanelTest {
protected:
    void SetUp() override {
        make();
        pasteboard.externalWrite({pasteboardText("mine")});
        desktop.focusOwn();
    }
    CaptureSnapshot over(const RunningApplication& app) { return CaptureSnapshot{.sourceApp = app}; }
    bool hasMarker(std::string_view type) {
        return !pasteboard.contents().empty() && pasteboard.contents().front().data.contains(std::string(type));
    }

    ScopedLogCapture log;
};

TEST_F(InsertRoadTest, PastesAfterTheConfirmKeyIsLetGoAndRestoresTheClipboard) {
    // Every state the clipboard passes through, as a clipboard history polling it would read it.
    std::vector<std::vector<PasteboardItem>> seen;
    auto watching = pasteboard.observeChanges([&] { seen.push_back(pasteboard.contents()); });
    keyboard.press(SyntheticKeyboard::returnKey);
    insert->insert("the answer", over(editor));
    advance(0.15);
    EXPECT_TRUE(desktop.activated.empty());  // Return still held
    keyboard.release(SyntheticKeyboard::returnKey);
    advance(0.011);
    EXPECT_TRUE(log->containsText("confirm key released after 160 ms"));  // the wait, shown
    ASSERT_EQ(desktop.activated.size(), 1u);
    EXPECT_EQ(desktop.deactivations, 1);
    advance(0.04 + 0.08);
    EXPECT_EQ(keyboard.pastes(), 1);
    EXPECT_EQ(pasteboard.string(), "the answer");
    EXPECT_TRUE(hasMarker(InsertRoad::transientType));
    EXPECT_TRUE(log->contains("paste into gedit; pasteboard 10 chars, starts text, ends text"));
    EXPECT_TRUE(log->contains("target frontmost; focus put back: not captured"));
    EXPECT_TRUE(log->contains("paste keys Ctrl+V sent"));
    EXPECT_EQ(keyboard.pasteKeys(), std::vector<PasteKeys>{PasteKeys::controlV});
    advance(0.25);
    EXPECT_EQ(pasteboard.string(), "mine");
    EXPECT_TRUE(hasMarker(InsertRoad::restoredType));
    EXPECT_TRUE(dropped.empty());
    EXPECT_TRUE(leftToPaste.empty());
    // Two changes, each marked: the text with the transient marker, then the person's own with the restored one.
    PasteboardItem inserted = pasteboardText("the answer");
    inserted.data[std::string(InsertRoad::transientType)] = {};
    PasteboardItem restored = pasteboardText("mine");
    restored.data[std::string(InsertRoad::restoredType)] = {};
    EXPECT_EQ(seen, (std::vector<std::vector<PasteboardItem>>{{inserted}, {restored}}));
}

TEST_F(InsertRoadTest, TheCapturedFocusGoesBackForThePersonsLastActionBeforeThePaste) {
    const FocusSnapshot focus{.element = 3, .window = 7};
    CaptureSnapshot snapshot = over(editor);
    snapshot.focus = focus;
    eventTime = 777u;
    focusRestorer.plan = FocusRestore::Plan{false, true};
    insert->insert("the answer", snapshot);
    advance(0.2);
    EXPECT_EQ(desktop.activationTimes, std::vector<std::optional<std::uint32_t>>{777u});
    EXPECT_EQ(focusRestorer.restored, std::vector<FocusSnapshot>{focus});
    EXPECT_EQ(focusRestorer.times, std::vector<std::optional<std::uint32_t>>{777u});
    EXPECT_TRUE(log->contains("target frontmost; focus put back: focus false, caret true"));
    EXPECT_EQ(keyboard.pastes(), 1);

    // A target that does not come forward: the restorer tries its window once more (or says it is gone), and
    // nothing is pasted.
    advance(1);
    focusRestorer.restored.clear();
    desktop.activationBringsFront = false;
    desktop.focusOwn();
    insert->insert("the answer", snapshot);
    advance(2);
    EXPECT_TRUE(log->contains("target did not come forward in time"));
    EXPECT_EQ(focusRestorer.restored, std::vector<FocusSnapshot>{focus});
    EXPECT_EQ(keyboard.pastes(), 1);
}

TEST_F(InsertRoadTest, ATerminalGetsItsOwnPasteKeysWithTheAppsOwnShortcutOfThemSteppingAside) {
    // The app's own shortcut of the keys (the clipboard history's Ctrl+Shift+V) is held off while they are
    // typed, or it would take them from the terminal.
    std::vector<std::string> asides;
    stepAside = [&](PasteKeys keys) -> std::shared_ptr<void> {
        asides.push_back(std::string(toString(keys)) + " aside, typed " + std::to_string(keyboard.pastes()));
        return std::shared_ptr<void>(
            nullptr, [&](void*) { asides.push_back("back, typed " + std::to_string(keyboard.pastes())); });
    };
    const RunningApplication terminal{43, "XTerm", 9, true};
    insert->insert("ls -l", over(terminal));
    advance(0.2);
    EXPECT_EQ(keyboard.pasteKeys(), std::vector<PasteKeys>{PasteKeys::controlShiftV});
    EXPECT_TRUE(log->contains("paste keys Ctrl+Shift+V sent"));
    EXPECT_EQ(asides, (std::vector<std::string>{"Ctrl+Shift+V aside, typed 0", "back, typed 1"}));
}

// The clipboard history's Ctrl+Shift+V pressed over a terminal is the terminal's paste: it is typed on into
// the terminal once V is let go, with the app's own shortcut aside; over anything else the road does nothing.
TEST_F(InsertRoadTest, TheHistorysKeyOverATerminalIsPassedOnToIt) {
    std::vector<std::string> asides;
    stepAside = [&](PasteKeys keys) -> std::shared_ptr<void> {
        asides.push_back(std::string(toString(keys)) + " aside");
        return std::shared_ptr<void>(nullptr, [&](void*) { asides.push_back("back"); });
    };
    desktop.front = editor;
    EXPECT_FALSE(insert->passTerminalPaste());
    desktop.front = RunningApplication{desktop.ownProcessID(), "Orvan", 5, true};
    EXPECT_FALSE(insert->passTerminalPaste());
    advance(1);
    EXPECT_EQ(keyboard.pastes(), 0);

    desktop.front = RunningApplication{43, "XTerm", 9, true};
    keyboard.press(InsertRoad::vKey);
    EXPECT_TRUE(insert->passTerminalPaste());
    advance(0.2);
    EXPECT_EQ(keyboard.pastes(), 0);  // V is still held
    keyboard.release(InsertRoad::vKey);
    advance(0.1);
    EXPECT_EQ(keyboard.pasteKeys(), std::vector<PasteKeys>{PasteKeys::controlShiftV});
    EXPECT_EQ(asides, (std::vector<std::string>{"Ctrl+Shift+V aside", "back"}));
    EXPECT_EQ(dropped.size(), 0u);  // the clipboard was never touched
}

TEST_F(InsertRoadTest, KeysThatCannotBeSentLeaveTheTextOnTheClipboard) {
    keyboard.refusePastes(true);
    insert->insert("the answer", over(editor));
    advance(1);
    EXPECT_EQ(keyboard.pastes(), 0);
    EXPECT_TRUE(log->contains("paste keys Ctrl+V could not be sent to gedit"));
    EXPECT_FALSE(log->containsText("paste keys Ctrl+V sent"));
    // Nothing was pasted: the answer waits on the clipboard, still marked transient, for the person to paste; their
    // own copy goes to the history, and the launcher says how to paste.
    advance(1);
    EXPECT_EQ(pasteboard.string(), "the answer");
    EXPECT_TRUE(hasMarker(InsertRoad::transientType));
    EXPECT_FALSE(hasMarker(InsertRoad::restoredType));
    EXPECT_EQ(dropped, (std::vector<std::vector<PasteboardItem>>{{pasteboardText("mine")}}));
    EXPECT_EQ(leftToPaste, std::vector<PasteKeys>{PasteKeys::controlV});

    // Into a terminal, its own paste keys are named.
    const RunningApplication terminal{43, "XTerm", 9, true};
    insert->insert("ls -l", over(terminal));
    advance(2);
    EXPECT_EQ(pasteboard.string(), "ls -l");
    EXPECT_EQ(leftToPaste, (std::vector<PasteKeys>{PasteKeys::controlV, PasteKeys::controlShiftV}));
}

TEST_F(InsertRoadTest, AnotherWindowOfTheSameProcessIsNotTheTarget) {
    // The window the launcher was called over has closed; the same process's other window comes forward.
    desktop.activationBringsFront = false;
    desktop.front = RunningApplication{editor.processID, editor.name, 8};
    insert->insert("x", over(editor));
    advance(2);
    EXPECT_EQ(keyboard.pastes(), 0);
    EXPECT_TRUE(log->containsText("no paste: activated 0, pasteboard changed 0"));
    EXPECT_EQ(pasteboard.string(), "x");
    // That window itself, once in front, is.
    desktop.front = editor;
    insert->insert("y", over(editor));
    advance(0.2);
    EXPECT_EQ(keyboard.pastes(), 1);
}

TEST_F(InsertRoadTest, AHeldKeyStopsBeingWaitedForAfterOneSecond) {
    keyboard.press(SyntheticKeyboard::keypadEnterKey);
    insert->insert("x", over(editor));
    advance(0.9);
    EXPECT_TRUE(desktop.activated.empty());
    advance(0.2);
    EXPECT_EQ(desktop.activated.size(), 1u);
}

TEST_F(InsertRoadTest, ASlowTargetIsCheckedUntilItComesForward) {
    desktop.activationBringsFront = false;
    insert->insert("x", over(editor));
    advance(0.5);
    EXPECT_EQ(keyboard.pastes(), 0);
    desktop.front = editor;
    advance(0.03 + 0.08);
    EXPECT_EQ(keyboard.pastes(), 1);
}

TEST_F(InsertRoadTest, NoPasteWhenTheTargetNeverComesForwardAndTheTextStaysForAPasteByHand) {
    desktop.activationBringsFront = false;
    insert->insert("x", over(editor));
    advance(2);
    EXPECT_EQ(keyboard.pastes(), 0);
    EXPECT_TRUE(log->containsText("no paste: activated 0, pasteboard changed 0"));
    EXPECT_EQ(pasteboard.string(), "x");
    EXPECT_TRUE(hasMarker(InsertRoad::transientType));
    EXPECT_EQ(dropped, (std::vector<std::vector<PasteboardItem>>{{pasteboardText("mine")}}));
    EXPECT_EQ(leftToPaste, std::vector<PasteKeys>{PasteKeys::controlV});
}

TEST_F(InsertRoadTest, ACaretRestoreThatTakesLongDoesNotHoldThePastePastTheActivationDeadline) {
    // The accessibility bus is busy with other reads: putting the caret back would take 10 s.
    focusRestorer.takes = std::chrono::seconds(10);
    focusRestorer.clock = &clock;
    insert->insert("the answer",
                   CaptureSnapshot{.sourceApp = editor, .focus = FocusSnapshot{.element = 1, .window = 7}});
    advance(0.02 + 0.04);  // the confirm key is read, the target activated and found in front
    ASSERT_EQ(focusRestorer.bounds.size(), 1u);
    EXPECT_LE(focusRestorer.bounds[0], std::chrono::milliseconds(1160));  // until 1.2 s after the activation
    EXPECT_GE(focusRestorer.bounds[0], std::chrono::milliseconds(1100));
    advance(1.16 + 0.08);
    EXPECT_EQ(keyboard.pastes(), 1);
    EXPECT_TRUE(log->contains("target frontmost; focus put back: not in time, the paste goes on without it"));
    advance(0.25);
    EXPECT_EQ(pasteboard.string(), "mine");
    // The late restore was cancelled: it never puts the caret back into the text just pasted.
    advance(10);
    EXPECT_EQ(*focusRestorer.caretsPut, 0);
    EXPECT_EQ(keyboard.pastes(), 1);
}

TEST_F(InsertRoadTest, WhoseClipboardItIsAroundThePaste) {
    // Each case runs from the insert (at 0 ms; the target, when it comes at once, gets the paste at 120 ms)
    // to 2 s, with what happens meanwhile and what the clipboard holds at given moments.
    const RunningApplication own{testing::FakeLauncherDesktop::ownPID, "orvan", 1};
    struct Case {
        const char* name;
        RunningApplication source;
        bool slowTarget;                   // the target comes forward only at 500 ms
        std::optional<int> outsideCopyAt;  // ms: another app copies "copied"
        std::vector<std::pair<int, std::string>> clipboardAt;
        std::size_t activations;
        int pastes;
        bool oldContentsDropped;  // handed to the history, not put back
    };
    const std::vector<Case> cases{
        {"this process as the source", own, false, std::nullopt, {{2000, "x"}}, 0, 0, true},
        {"a slow target while another app copies", editor, true, 300, {{2000, "copied"}}, 1, 0, true},
        {"restored 250 ms after", editor, false, std::nullopt, {{320, "x"}, {369, "x"}, {370, "mine"}}, 1, 1, false},
        {"a copy right after the paste", editor, false, 130, {{2000, "copied"}}, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pasteboard.externalWrite({pasteboardText("mine")});
        desktop.focusOwn();
        desktop.activated.clear();
        desktop.activationBringsFront = !c.slowTarget;
        dropped.clear();
        const int pastesBefore = keyboard.pastes();
        insert->insert("x", over(c.source));
        int now = 0;
        const auto until = [&](int ms) {
            loop.advance(std::chrono::milliseconds(ms - now));
            now = ms;
        };
        std::vector<std::pair<int, std::function<void()>>> events;
        if (c.slowTarget) events.emplace_back(500, [&] { desktop.front = c.source; });
        if (c.outsideCopyAt) {
            events.emplace_back(*c.outsideCopyAt, [&] { pasteboard.externalWrite({pasteboardText("copied")}); });
        }
        for (const auto& [at, text] : c.clipboardAt) {
            events.emplace_back(at, [&, at, text] { EXPECT_EQ(pasteboard.string(), text) << "at " << at << " ms"; });
        }
        std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [at, event] : events) {
            until(at);
            event();
        }
        until(std::max(now, 2000));
        EXPECT_EQ(desktop.activated.size(), c.activations);
        EXPECT_EQ(keyboard.pastes() - pastesBefore, c.pastes);
        const std::vector<std::vector<PasteboardItem>> wantDropped =
            c.oldContentsDropped ? std::vector<std::vector<PasteboardItem>>{{pasteboardText("mine")}}
                                 : std::vector<std::vector<PasteboardItem>>{};
        EXPECT_EQ(dropped, wantDropped);
    }
}

TEST_F(InsertRoadTest, AnEmptyClipboardComesBackEmptyWithTheRestoredMarker) {
    pasteboard.clearContents();
    insert->insert("x", over(editor));
    advance(1);
    EXPECT_EQ(keyboard.pastes(), 1);
    ASSERT_EQ(pasteboard.contents().size(), 1u);
    EXPECT_EQ(pasteboard.contents().front().data.size(), 1u);
    EXPECT_TRUE(hasMarker(InsertRoad::restoredType));
}

TEST_F(InsertRoadTest, WithoutPermissionOrTargetTheTextStaysAndNoKeysAreTyped) {
    trusted = false;
    insert->insert("x", over(editor));
    advance(1);
    EXPECT_EQ(keyboard.pastes(), 0);
    EXPECT_EQ(desktop.activated.size(), 1u);  // the focus goes back all the same
    EXPECT_EQ(pasteboard.string(), "x");
    EXPECT_EQ(dropped.size(), 1u);
    trusted = true;
    insert->insert("y", CaptureSnapshot{});
    advance(1);
    EXPECT_EQ(keyboard.pastes(), 0);
    EXPECT_EQ(pasteboard.string(), "y");
    EXPECT_EQ(leftToPaste, (std::vector<PasteKeys>{PasteKeys::controlV, PasteKeys::controlV}));
}

TEST_F(InsertRoadTest, ANewLauncherInteractionOrASignOutEndsTheChain) {
    keyboard.press(SyntheticKeyboard::returnKey);
    insert->insert("x", over(editor));
    advance(0.1);
    LauncherGeneration::raise();  // the launcher was shown again
    keyboard.release(SyntheticKeyboard::returnKey);
    advance(1);
    EXPECT_TRUE(desktop.activated.empty());
    EXPECT_EQ(keyboard.pastes(), 0);

    state->setSignedIn(false);
    insert->insert("x", over(editor));
    advance(2);
    EXPECT_EQ(keyboard.pastes(), 0);
}

TEST(InsertRoad, DescribesTheClipboardText) {
    EXPECT_EQ(InsertRoad::describe(std::nullopt), "0 chars, starts empty, ends empty");
    EXPECT_EQ(InsertRoad::describe("line\n"), "5 chars, starts text, ends newline");
    EXPECT_EQ(InsertRoad::describe("\xe2\x80\xa8"
                                   "é"),
              "2 chars, starts newline, ends text");
}

}  // namespace
}  // namespace orvan
