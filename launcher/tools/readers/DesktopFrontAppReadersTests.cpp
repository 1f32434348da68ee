/*
 * Tests the front-app readers without an X server or accessibility bus by giving them fake
 * functions for activations, titles, selections and the PRIMARY watch. The fixture builds the
 * readers and runs its loop until they have taken the activation source. Tests then play
 * activations or notices by hand and run the loop to let posted work through. The loop is also the
 * work executor unless a test passes another, which the blocking selection reads need.
 */
#include "launcher/tools/readers/DesktopFrontAppReaders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/SerialQueue.h"

namespace orvan {
namespace {

constexpr std::int64_t ownPid = 10;

// Keeps the handler it is given, so that a test can play activations itself; a null handler means
// the readers have not connected yet.
class FakeActivations final : public ActivationSource {
public:
    void watch(Handler h) override { handler = std::move(h); }
    Handler handler;
};

struct Readers {
    using Read = std::function<std::optional<std::string>(std::int32_t)>;
    explicit Readers(
        Executor* work = nullptr, Read selection = [](std::int32_t) { return std::nullopt; }) {
        pending = std::make_unique<FakeActivations>();
        // The bare pointer is kept because pending is moved away on connecting. It is valid only
        // while the readers hold the source.
        activations = pending.get();
        readers = std::make_unique<DesktopFrontAppReaders>(
            DesktopFrontAppReaders::Options{.loop = loop,
                                            .ownProcessID = ownPid,
                                            .connectActivations = [this] { return std::move(pending); },
                                            .work = work != nullptr ? work : &loop,
                                            .readTitle = [this](std::int32_t pid) -> std::optional<std::string> {
                                                // Looks the title up when the read runs, not when it
                                                // is asked for, so a test changes titles first and
                                                // runs the loop afterwards.
                                                auto it = titles.find(pid);
                                                if (it == titles.end()) return std::nullopt;
                                                return it->second;
                                            },
                                            .readSelection = std::move(selection),
                                            .watchPrimary =
                                                [this](std::function<void()> changed) {
                                                    primaryChanged = std::move(changed);
                                                    // The readers hold the only strong reference once
                                                    // this returns, so an expired primaryWatch shows
                                                    // that they have let the watch go.
                                                    auto handle = std::make_shared<int>(0);
                                                    primaryWatch = handle;
                                                    return std::shared_ptr<void>(handle);
                                                },
                                            .windows = [] { return nullptr; },
                                            .carets = [] { return nullptr; }});
        // The activations are connected on the work executor, which may be slow to start on a busy machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The loop is run on each turn because the connected source comes back through it. After
        // the deadline the handler is simply still null, which the first test asserts against, so
        // a failure to connect does not hang the run.
        while (activations->handler == nullptr && std::chrono::steady_clock::now() < deadline) {
            loop.runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Needs a connected handler. Where the loop is also the work executor, the title read is
    // finished on return; with a separate queue it may still be under way.
    void activate(std::optional<RunningApplication> app) {
        activations->handler(std::move(app));
        loop.runUntilIdle();
    }

    ManualClock clock;
    RunLoop loop{clock};
    std::unique_ptr<FakeActivations> pending;  // until the readers take it on their work executor
    FakeActivations* activations = nullptr;
    std::map<std::int32_t, std::string> titles;
    std::function<void()> primaryChanged;  // the PRIMARY watch's notice, called from its thread
    std::weak_ptr<void> primaryWatch;
    // Declared last and so destroyed first, while the loop, the titles and the other members its
    // functions refer to still exist.
    std::unique_ptr<DesktopFrontAppReaders> readers;
};

TEST(DesktopFrontAppReaders, FollowsActivationsAndKeepsEachOtherAppsWindowAndTitle) {
    Readers r;
    ASSERT_NE(r.activations->handler, nullptr);
    std::vector<std::optional<RunningApplication>> seen;
    auto watching = r.readers->watchActivations([&](std::optional<RunningApplication> app) { seen.push_back(app); });
    const RunningApplication editor{.processID = 20, .name = "gedit", .window = 0x400001};
    const RunningApplication self{.processID = ownPid, .name = "orvan", .window = 0x500001};
    r.titles[20] = "notes.txt - gedit";

    r.activate(editor);
    EXPECT_EQ(r.readers->frontApplication(), editor);
    EXPECT_EQ(r.readers->windowTitle(20), "notes.txt - gedit");
    // This app's own activation reaches the watcher like any other, yet must not displace the
    // window kept for process 20.
    r.activate(self);
    EXPECT_EQ(r.readers->frontApplication(), self);
    EXPECT_EQ(seen, (std::vector<std::optional<RunningApplication>>{editor, self}));

    // The focus to give back is the app's last active window; this app's own is none.
    const std::optional<FocusSnapshot> focus = r.readers->focusSnapshot(20);
    ASSERT_TRUE(focus.has_value());
    EXPECT_EQ(focus->window, 0x400001u);
    EXPECT_TRUE(focus->element.has_value());  // its caret capture, which the readers' restorer keeps
    EXPECT_NE(r.readers->focusRestorer(), nullptr);
    EXPECT_EQ(r.readers->focusSnapshot(ownPid), std::nullopt);
    // Process 30 was never activated, so no window is known for it.
    EXPECT_EQ(r.readers->focusSnapshot(30), std::nullopt);

    // A focus snapshot reads the title again: a window that lost its title has none.
    r.titles.erase(20);
    // Called only for the title read it starts. The loop has to run before the missing title comes
    // back and erases the old entry.
    r.readers->focusSnapshot(20);
    r.loop.runUntilIdle();
    EXPECT_EQ(r.readers->windowTitle(20), std::nullopt);
}

TEST(DesktopFrontAppReaders, ReadsTheFrontAppsSelectionWithinTheLimitAndNeverThisAppsOwn) {
    // A queue apart from the test's thread, since selectedText blocks that thread until the read
    // has answered. Declared before the readers, so it outlives them.
    SerialQueue work;
    std::atomic<int> reads = 0;
    std::promise<void> release, finished;
    std::shared_future<void> released = release.get_future().share();
    Readers r(&work, [&](std::int32_t pid) -> std::optional<std::string> {
        ++reads;
        std::optional<std::string> text = "selected in " + std::to_string(pid);
        if (pid == 30) {  // an app that hangs
            released.wait();
            finished.set_value();
        }
        return text;
    });
    r.activate(RunningApplication{.processID = 20, .name = "gedit"});
    EXPECT_EQ(r.readers->selectedText(), "selected in 20");
    EXPECT_EQ(r.readers->selectedTextNow(), "selected in 20");

    r.activate(RunningApplication{.processID = ownPid, .name = "orvan"});
    EXPECT_EQ(r.readers->selectedText(), std::nullopt);
    // Two reads for process 20 and none for this app: its request is turned down before anything
    // is posted.
    EXPECT_EQ(reads, 2);

    r.activate(RunningApplication{.processID = 30, .name = "stuck"});
    // Takes the whole second of kTimeLimit in real time, because the wait is on a condition
    // variable and not on the fixture's clock.
    EXPECT_EQ(r.readers->selectedText(), std::nullopt);  // given up after the limit
    release.set_value();
    // The held read uses promises from this frame, so the test stays until the read has signalled.
    finished.get_future().wait();
}

TEST(DesktopFrontAppReaders, ANewPrimaryOwnerReachesTheWatchersOnTheMainLoop) {
    Readers r;
    EXPECT_EQ(r.primaryChanged, nullptr);  // nothing is watched before someone asks
    int notices = 0;
    auto watching = r.readers->watchSelection([&] { ++notices; });
    ASSERT_TRUE(watching.has_value());
    ASSERT_NE(r.primaryChanged, nullptr);

    // Joining makes sure the notice has been posted before the count is checked; it can then still
    // be 0 only because the loop has not run.
    std::thread([&] { r.primaryChanged(); }).join();
    EXPECT_EQ(notices, 0);  // not on the watch's thread
    r.loop.runUntilIdle();
    EXPECT_EQ(notices, 1);

    // The copy stands for a notice that the watch's thread had already picked up when the watch
    // ended.
    auto notice = r.primaryChanged;
    r.readers.reset();
    EXPECT_TRUE(r.primaryWatch.expired());  // the watch ends with the readers
    notice();                               // a notice already on its way finds no one
    r.loop.runUntilIdle();
    // The late notice is still posted, as the loop outlives the readers, but its weak pointer no
    // longer locks and the count stays at 1.
    EXPECT_EQ(notices, 1);
}

}  // namespace
}  // namespace orvan
