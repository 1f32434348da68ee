#include "app/keys/KeyRecorder.h"

#include <gtest/gtest.h>

#include "app/keys/HotkeyManager.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/GlobalShortcuts.h"
#include "os/hotkeys/SimulatedHotkeyBackend.h"

namespace orvan {
namespace {

// The app's key monitor: installed monitors see each key the app gets; a swallowed key reaches no window.
struct FakeMonitors {
    std::vector<std::shared_ptr<KeyRecorder::KeyDown>> installed;
    int reachedWindow = 0;
    bool failInstall = false;

    KeyRecorder::MonitorInstaller installer() {
        return [this](KeyRecorder::KeyDown keyDown) -> std::shared_ptr<void> {
            if (failInstall) return nullptr;
            auto monitor = std::make_shared<KeyRecorder::KeyDown>(std::move(keyDown));
            installed.push_back(monitor);
            return std::shared_ptr<void>(monitor.get(), [this, monitor](void*) { std::erase(installed, monitor); });
        };
    }
    void type(const Shortcut& keys) {
        auto monitors = installed;  // a monitor may be removed while it runs
        for (auto& monitor : monitors) {
            if ((*monitor)(keys)) return;
        }
        ++reachedWindow;
    }
};

struct KeyRecorderTest : ::testing::Test {
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    SimulatedHotkeyBackend keyboard;
    GlobalShortcuts shortcuts{keyboard, *defaults};
    FakeMonitors monitors;
    int launcherToggles = 0;
    std::vector<Shortcut> handled;

    KeyRecorderTest() {
        HotkeyManager::registerHandlers(
            shortcuts, [](std::function<void()> fn) { fn(); }, [this] { ++launcherToggles; }, [] {});
    }
    KeyRecorder::Handler handler(std::optional<std::string> answer = std::nullopt) {
        return [this, answer](const Shortcut& keys) {
            handled.push_back(keys);
            return answer;
        };
    }
};

TEST_F(KeyRecorderTest, RecordsOneKeyWithTheGlobalShortcutsOff) {
    KeyRecorder recorder(shortcuts, monitors.installer());
    recorder.start("launcher", handler());
    EXPECT_EQ(recorder.recording(), "launcher");
    // The launcher key goes to the app, not to the launcher.
    EXPECT_FALSE(keyboard.press(HotkeyManager::ctrlSpace));
    monitors.type(HotkeyManager::ctrlSpace);
    EXPECT_EQ(handled, std::vector<Shortcut>{HotkeyManager::ctrlSpace});
    EXPECT_EQ(recorder.recording(), std::nullopt);
    EXPECT_EQ(monitors.reachedWindow, 0);
    EXPECT_TRUE(monitors.installed.empty());
    EXPECT_TRUE(keyboard.press(HotkeyManager::ctrlSpace));
    EXPECT_EQ(launcherToggles, 1);
    // One key per start: the next one reaches the window.
    monitors.type(Shortcut{'a', 0});
    EXPECT_EQ(monitors.reachedWindow, 1);
}

TEST_F(KeyRecorderTest, EscapeEndsWithoutCallingTheHandlerAndIsSwallowed) {
    KeyRecorder recorder(shortcuts, monitors.installer());
    recorder.start("row", handler("taken"));
    monitors.type(Shortcut{Shortcut::escapeKey, 0});
    EXPECT_TRUE(handled.empty());
    EXPECT_EQ(recorder.problem(), std::nullopt);
    EXPECT_EQ(recorder.recording(), std::nullopt);
    EXPECT_EQ(monitors.reachedWindow, 0);
    EXPECT_TRUE(shortcuts.isEnabled());
}

TEST_F(KeyRecorderTest, RefusalOutlivesTheRecordingUntilTheNextStart) {
    KeyRecorder recorder(shortcuts, monitors.installer());
    recorder.start("first", handler("never"));
    recorder.start("second", handler("That key is taken."));
    EXPECT_EQ(monitors.installed.size(), 1u);
    monitors.type(Shortcut{'k', 0});  // plain letters go to the handler too
    EXPECT_EQ(handled.size(), 1u);
    EXPECT_EQ(recorder.problem(), "That key is taken.");
    EXPECT_EQ(recorder.recording(), std::nullopt);
    recorder.start("second", handler());
    EXPECT_EQ(recorder.problem(), std::nullopt);
    recorder.stop();
    recorder.stop();
    EXPECT_TRUE(shortcuts.isEnabled());
}

TEST_F(KeyRecorderTest, FailedMonitorKeepsRecordingUntilStopped) {
    monitors.failInstall = true;
    KeyRecorder recorder(shortcuts, monitors.installer());
    recorder.start("row", handler());
    EXPECT_EQ(recorder.recording(), "row");
    EXPECT_FALSE(shortcuts.isEnabled());
    recorder.stop();
    EXPECT_TRUE(shortcuts.isEnabled());
}

// While what a key is checked against is still being read, the key pressed is kept (the last one) and judged
// once the read has answered; Escape meanwhile ends the recording and nothing kept is judged later.
TEST_F(KeyRecorderTest, AKeyPressedBeforeItCanBeJudgedIsJudgedOnceItCan) {
    bool judgeable = false;
    KeyRecorder recorder(shortcuts, monitors.installer(), [&judgeable] { return judgeable; });
    recorder.start("row", handler("taken"));
    monitors.type(Shortcut{'x', Shortcut::command});
    monitors.type(Shortcut{'y', Shortcut::command});
    EXPECT_TRUE(handled.empty());
    EXPECT_EQ(recorder.recording(), "row");
    EXPECT_EQ(monitors.reachedWindow, 0);
    recorder.judgeKept();  // still not judgeable
    EXPECT_TRUE(handled.empty());
    judgeable = true;
    recorder.judgeKept();
    EXPECT_EQ(handled, std::vector<Shortcut>{Shortcut({'y', Shortcut::command})});
    EXPECT_EQ(recorder.problem(), "taken");
    EXPECT_EQ(recorder.recording(), std::nullopt);
    EXPECT_TRUE(monitors.installed.empty());
    recorder.judgeKept();
    EXPECT_EQ(handled.size(), 1u);

    judgeable = false;
    recorder.start("row", handler());
    monitors.type(Shortcut{'z', Shortcut::command});
    monitors.type(Shortcut{Shortcut::escapeKey, 0});
    EXPECT_EQ(recorder.recording(), std::nullopt);
    judgeable = true;
    recorder.judgeKept();
    EXPECT_EQ(handled.size(), 1u) << "a key kept before Escape is not judged";
    // Nor in the recording started next, when its own read answers before a key was pressed in it.
    recorder.start("row", handler());
    recorder.judgeKept();
    EXPECT_EQ(handled.size(), 1u) << "a key kept in an ended recording is not judged in the next";
    EXPECT_EQ(recorder.recording(), "row");
    recorder.stop();
}

}  // namespace
}  // namespace orvan
