#include "app/chat/ChatsModule.h"

#include <gtest/gtest.h>

#include "app/chat/InsertError.h"
#include "base/async/Spawn.h"
#include "chat/window/ChatServices.h"
#include "launcher/panel/InsertRoad.h"
#include "tests/support/launcher/PanelFakes.h"

namespace orvan {
namespace {

const RunningApplication editor{42, "gedit", 7};

struct ChatInsertTest : testing::LauncherPanelTest {
    void SetUp() override {
        make();
        desktop.focusOwn();
    }
    // Runs one insert to its end (the road waits for the target and puts the clipboard back): none when it
    // succeeded, the reason when it failed; nothing while it runs.
    struct Outcome {
        bool ended = false;
        std::optional<InsertError::Kind> failure;
        bool operator==(const Outcome&) const = default;
    };
    Outcome run(const std::function<Task<void>(std::string, ChatTargetApp, bool)>& insert, ChatTargetApp app,
                bool askedInLauncher = false) {
        Outcome outcome;
        spawn(loop, record(insert("the answer", std::move(app), askedInLauncher), &outcome));
        advance(2);
        return outcome;
    }
    static Task<void> record(Task<void> insert, Outcome* outcome) {
        try {
            co_await std::move(insert);
        } catch (const InsertError& error) {
            outcome->failure = error.kind();
        }
        outcome->ended = true;
    }
    static Outcome inserted() { return {.ended = true, .failure = std::nullopt}; }
    static Outcome failed(InsertError::Kind kind) { return {.ended = true, .failure = kind}; }
};

TEST_F(ChatInsertTest, AWindowsChatPastesIntoItsTargetWindowThroughTheLaunchersRoad) {
    const auto insert =
        ChatsModule::insertThrough(this->insert, [] { return std::optional<RunningApplication>(editor); });
    // The last other app is the target: it is activated as the desktop knows it.
    ASSERT_EQ(run(insert, ChatTargetApp{"7", "gedit", false}), inserted());
    ASSERT_EQ(desktop.activated.size(), 1u);
    EXPECT_EQ(desktop.activated.back(), editor);
    EXPECT_EQ(keyboard.pastes(), 1);

    // Another window: the one the target names, with no process known.
    ASSERT_EQ(run(insert, ChatTargetApp{"9", "xterm", false}), inserted());
    ASSERT_EQ(desktop.activated.size(), 2u);
    EXPECT_EQ(desktop.activated.back(), (RunningApplication{0, "xterm", 9}));

    // Without the launcher's road the insert fails (the chat shows its insert-failed banner).
    const auto none = ChatsModule::insertThrough(nullptr, [] { return std::optional<RunningApplication>(editor); });
    EXPECT_EQ(run(none, ChatTargetApp{"7", "gedit", false}), failed(InsertError::Kind::noRoad));
}

TEST_F(ChatInsertTest, AStepOfTheRoadThatFailsFailsTheChatsInsert) {
    const auto insert =
        ChatsModule::insertThrough(this->insert, [] { return std::optional<RunningApplication>(editor); });
    const struct {
        const char* step;
        std::function<void()> fail;
    } cases[] = {
        {"no permission to type", [this] { trusted = false; }},
        {"the window never comes forward", [this] { desktop.activationBringsFront = false; }},
        {"the display refuses the keys", [this] { keyboard.refusePastes(true); }},
    };
    for (const auto& c : cases) {
        for (const bool askedInLauncher : {false, true}) {
            SCOPED_TRACE(std::string(c.step) + (askedInLauncher ? ", in the launcher's chat" : ", in a window's chat"));
            trusted = true;
            desktop.activationBringsFront = true;
            keyboard.refusePastes(false);
            desktop.focusOwn();
            leftToPaste.clear();
            c.fail();
            EXPECT_EQ(run(insert, ChatTargetApp{"7", "gedit", false}, askedInLauncher),
                      failed(InsertError::Kind::notPasted));
            EXPECT_EQ(keyboard.pastes(), 0);
            EXPECT_EQ(pasteboard.string(), "the answer");  // left there to paste by hand
            // The launcher hid for its chat's insert: it says where it was that the text waits to be pasted. A
            // window's chat says so in its own banner.
            EXPECT_EQ(leftToPaste,
                      askedInLauncher ? std::vector<PasteKeys>{PasteKeys::controlV} : std::vector<PasteKeys>{});
        }
    }
}

}  // namespace
}  // namespace orvan
