/*
 * Drives two launcher tools from simulated key events to their results: an area capture that ends
 * up in the launcher's snapshot, and a typed keyword that becomes a typing request. Both tests
 * store their settings before launching, so the app starts with them. The fakes belong to the app,
 * and the fixture keeps raw pointers for sending keys and reading requests. The picker's answers
 * are held until a test gives them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <filesystem>
#include <fstream>

#include "account/session/OrvanAccount.h"
#include "app/shell/OrvanApp.h"
#include "app/tools/LauncherToolsModule.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/CaptureSnapshot.h"
#include "launcher/tools/capture/ScreenArea.h"
#include "launcher/tools/snippets/SnippetService.h"
#include "launcher/tools/triggers/CaptureTriggers.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/Shortcut.h"
#include "tests/support/app/OrvanAppWorld.h"

namespace orvan {
namespace {

// Written to the picture file and expected back in the snapshot, so the capture must carry the
// bytes through unchanged.
const Bytes kPNG{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};

// The app signed in over simulated keys, typing and screen-area picker.
struct LauncherToolsEndToEndTest : testing::OrvanAppFixture {
    SimulatedKeyActivity* keys = nullptr;
    SimulatedTextTyping* typing = nullptr;
    // One pending answer for each time the picker was run. Its size tells how often a capture was
    // asked for, and calling an entry finishes that capture.
    std::vector<std::function<void(ScreenshotAnswer)>> picks;

    void launchSignedIn() {
        saveDeviceToken("token-a");
        OrvanApp::Options env = options();
        env.desktop.launcherTools = [this] {
            LauncherToolsDesktop desktop;
            auto k = std::make_unique<SimulatedKeyActivity>();
            auto t = std::make_unique<SimulatedTextTyping>();
            keys = k.get();
            typing = t.get();
            desktop.keys = std::move(k);
            desktop.typing = std::move(t);
            return desktop;
        };
        env.desktop.screenArea = [this] {
            return ScreenAreaSystem{
                .permitted = [] { return true; },
                .run = [this](std::function<void(ScreenshotAnswer)> answer) { picks.push_back(std::move(answer)); },
                .temporary = root.path() / "runtime"};
        };
        app = std::make_unique<OrvanApp>(env);
        app->launch();
        settle();
        ASSERT_EQ(app->account().account()->phase(), AccountPhase::signedIn);
        // Key events are of use only once the app watches the keys. `keys` is also null until the
        // factory has run, so both are waited for.
        loop.driveWhile([this] { return keys == nullptr || !keys->watched(); });
        for (QWidget* top : QApplication::topLevelWidgets()) top->close();  // another app is in front
        loop.runUntilIdle();
    }
};

TEST_F(LauncherToolsEndToEndTest, ADoubleShiftCapturesAnAreaIntoTheLauncher) {
    defaults->set(CaptureTriggers::areaKey, std::string("doubleShift"));
    const std::filesystem::path picture = root.path() / "Screenshot.png";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the capture reads it.
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(kPNG.data()), kPNG.size());
    launchSignedIn();

    // Two short presses of Shift: down at 1.0, up at 1.05, down again at 1.15, up at 1.2. A value
    // of 0 means no modifier is held.
    for (const auto& [held, time] : std::vector<std::pair<std::uint32_t, double>>{
             {Shortcut::shift, 1.0}, {0, 1.05}, {Shortcut::shift, 1.15}, {0, 1.2}}) {
        keys->send({.kind = KeyActivity::Kind::modifiers, .modifiers = held, .time = time});
    }
    loop.runUntilIdle();
    // The double press must ask for exactly one area, not one for each press.
    ASSERT_EQ(picks.size(), 1u);
    picks[0]({0, "file://" + picture.string()});
    AppState& state = app->launcher().state();
    // The picture reaches the snapshot some time after the answer, so the loop is driven until
    // `screenArea` is set.
    loop.driveWhile([&state] { return !state.snapshot().screenArea; });
    const CaptureSnapshot& context = state.snapshot();
    EXPECT_EQ(context.image, (ImagePayload{kPNG, "image/png"}));
    ASSERT_TRUE(context.pickup);
    EXPECT_EQ(context.pickup->app, "Screen area");
    EXPECT_EQ(state.selectedIndex(), 0);
    EXPECT_FALSE(std::filesystem::exists(picture));  // moved away and removed with the capture's folder
}

TEST_F(LauncherToolsEndToEndTest, AKeywordTypedInAnotherAppIsReplaced) {
    defaults->set(snippets::storeKey, *snippets::encode({TextSnippet{UUID::random(), "ty", "thank you", true}}));
    launchSignedIn();
    for (const char* typed : {"t", "y"}) {
        keys->send({.kind = KeyActivity::Kind::keyDown, .keysym = static_cast<std::uint32_t>(typed[0]), .text = typed});
    }
    ASSERT_EQ(typing->requests.size(), 1u);
    // The 2 matches the two letters of "ty" that are already in the other app, which "thank you"
    // takes the place of.
    EXPECT_EQ(typing->requests[0].plan, (TypingPlan{2, {"thank you"}, typing->focused}));  // into that window only
    typing->requests[0].done(TypingResult::typed);
}

}  // namespace
}  // namespace orvan
