#include "launcher/panel/InsertRoad.h"

#include <gtest/gtest.h>

#include "os/log/LogCapture.h"
#include "tests/support/launcher/PanelFakes.h"

namespace orvan {
namespace {

const RunningApplication editor{42, "gedit", 7};

PasteboardItem textItem(std::string text) {
    PasteboardItem item;
    item.data[std::string(Pasteboard::textType)] = Bytes(text.begin(), text.end());
    return item;
}

class InsertRoadTest : public testing::LauncherPanelTest {
protected:
    void SetUp() override {
        make();
        pasteboard.externalWrite({textItem("mine")});
        desktop.focusOwn();
    }
    CaptureSnapshot over(const RunningApplication& app) { return CaptureSnapshot{.sourceApp = app}; }
    bool hasMarker(std::string_view type) {
        return !pasteboard.contents().empty() && pasteboard.contents().front().data.contains(std::string(type));
    }

    ScopedLogCapture log;
};

TEST_F(InsertRoadTest, PastesAfterTheConfirmKeyIsLetGoAndRestoresTheClipboard) {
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
    advance(0.25);
    EXPECT_EQ(pasteboard.string(), "mine");
    EXPECT_TRUE(hasMarker(InsertRoad::restoredType));
    EXPECT_TRUE(dropped.empty());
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

TEST_F(InsertRoadTest, NoPasteWhenTheTargetNeverComesForwardAndTheOldContentsGoToTheHistory) {
    desktop.activationBringsFront = false;
    insert->insert("x", over(editor));
    advance(2);
    EXPECT_EQ(keyboard.pastes(), 0);
    EXPECT_TRUE(log->containsText("no paste: activated"));
    EXPECT_EQ(pasteboard.string(), "x");
    EXPECT_TRUE(hasMarker(InsertRoad::transientType));
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped.front(), std::vector<PasteboardItem>{textItem("mine")});
}

TEST_F(InsertRoadTest, ACopyRightAfterThePasteIsKept) {
    insert->insert("x", over(editor));
    advance(0.2);
    ASSERT_EQ(keyboard.pastes(), 1);
    pasteboard.externalWrite({textItem("copied in the target")});
    advance(0.3);
    EXPECT_EQ(pasteboard.string(), "copied in the target");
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
