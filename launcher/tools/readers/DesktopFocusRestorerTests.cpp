/*
 * Checks what a restore writes, what it reports in its plan and what it logs. Most of the tests
 * use simulated windows and a fake caret, with both executors set to one that works on the test's
 * own loop, so the order of steps is fixed by when the loop is run. Each test notes the focus,
 * gives it to the launcher's window, and restores. The last test does the window's part against a
 * real X server and window manager, without carets.
 */
#include "launcher/tools/readers/DesktopFocusRestorer.h"

#include <gtest/gtest.h>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "launcher/tools/readers/CaretAccess.h"
#include "os/log/LogCapture.h"
#include "os/x11/SimulatedDesktopWindows.h"
#include "os/x11/XcbDesktopWindows.h"
#include "tests/support/BlockingWorkOnLoop.h"
#include "tests/support/RunTask.h"
#include "tests/support/X11TestDesktop.h"

namespace orvan {
namespace {

using Plan = FocusRestore::Plan;

// A field's caret as an app on the bus would keep it: the test moves it and takes the focus from it.
class FakeCarets final : public CaretAccess {
public:
    struct Field {
        std::int64_t caret = 0;
        bool focused = true;
        bool refuses = false;
    };
    // The spot shares this very field, so a test can change the caret or focus after the capture
    // and put() sees the change.
    std::shared_ptr<Field> field = std::make_shared<Field>();
    std::string unavailable;  // the capture's reason when not empty
    std::vector<std::int32_t> captured;

    CaretCapture capture(std::int32_t pid) override {
        captured.push_back(pid);
        if (!unavailable.empty()) return {.why = unavailable};
        return {.spot = CaretSpot{field, field->caret}};
    }
    CaretPut put(const CaretSpot& spot) override {
        auto* f = static_cast<Field*>(spot.field.get());
        CaretPut done;
        // Follows the real put(): a field that lost the focus gets it back and goes on to the
        // caret write, while a focused one with the same caret returns with nothing done.
        if (!f->focused) {
            f->focused = true;
            done.focused = true;
        } else if (f->caret == spot.offset) {
            return done;
        }
        // `focused` may already be true here, so a refusal can still report that the focus was
        // given back.
        if (f->refuses) {
            done.why = "the app refused the caret";
            return done;
        }
        f->caret = spot.offset;
        done.moved = true;
        return done;
    }
};

class DesktopFocusRestorerTest : public ::testing::Test {
protected:
    DesktopFocusRestorerTest() {
        // The app's window is active and belongs to process 20; the launcher's belongs to process
        // 10. Tests hand the focus over by activating 0x500001.
        DesktopState state;
        state.managed = true;
        state.windows = {{.id = 0x400001, .pid = 20, .title = "notes.txt - Mousepad"},
                         {.id = 0x500001, .pid = 10, .title = "Orvan"}};
        state.activeWindow = 0x400001;
        windows.setState(state);
    }
    Plan restore(const FocusSnapshot& focus, std::optional<std::uint32_t> time = 4242u) {
        // The five seconds are real time: the restorer takes its deadline from the steady clock,
        // not from the ManualClock.
        return testing::runToIdle(loop, restorer.restoreFocus(focus, time, seconds(5)));
    }

    ManualClock clock;
    RunLoop loop{clock};
    testing::BlockingWorkOnLoop work{loop};
    SimulatedDesktopWindows windows;
    FakeCarets carets;
    // Declared after what it points to, so it is destroyed before the loop, the windows and the
    // carets.
    DesktopFocusRestorer restorer{{.work = &work,
                                   .caretWork = &work,
                                   .windows = [this] { return &windows; },
                                   .carets = [this] { return &carets; }}};
    ScopedLogCapture log;
};

TEST_F(DesktopFocusRestorerTest, TheWindowComesBackForThePersonsActionAndTheCaretWhereItWas) {
    carets.field->caret = 12;
    const FocusSnapshot focus = restorer.capture(20, 0x400001);
    // Runs the posted caret read. Without it the changes below would come before the read, and the
    // capture would note 0 instead of 12.
    loop.runUntilIdle();
    EXPECT_EQ(carets.captured, std::vector<std::int32_t>{20});
    EXPECT_EQ(focus.window, 0x400001u);

    // The launcher took the focus, and the field lost its caret to the start.
    windows.activate(0x500001);
    carets.field->focused = false;
    carets.field->caret = 0;
    // Both parts write: the launcher's window is active, so the app's is requested, and the
    // unfocused field gets its focus and offset 12 back.
    EXPECT_EQ(restore(focus), Plan::everything);
    EXPECT_EQ(windows.requests(), (std::vector<SimulatedDesktopWindows::Request>{{0x400001, 4242u}}));
    EXPECT_EQ(carets.field->caret, 12);
    EXPECT_TRUE(log->contains("caret put back at 12"));

    // Back in the app with the caret where it was: nothing is written.
    EXPECT_EQ(restore(focus), Plan::nothing);
    EXPECT_EQ(windows.requests().size(), 1u);
    // Where the field kept the focus but the caret moved, only the caret is written.
    carets.field->caret = 3;
    // The window is active and the field focused, so `focus` stays false; 3 differs from 12, so
    // `selection` is true.
    EXPECT_EQ(restore(focus), (Plan{false, true}));
    EXPECT_EQ(carets.field->caret, 12);
}

TEST_F(DesktopFocusRestorerTest, EachFailureIsSaidAndTheWindowPartStillHappens) {
    struct Case {
        const char* name;
        std::function<FocusSnapshot()> arrange;
        Plan want;
        const char* said;
        std::size_t requests;
    };
    // `arrange` sets the fake up and notes the focus, `said` must be in the log, and `requests` is
    // how many activations the restore may ask for. A window that is gone ends the restore with
    // none; a caret that fails still leaves one.
    const std::vector<Case> cases{
        {"the window is gone", [&] { return restorer.capture(20, 0x400002); }, Plan::nothing,
         "focus not put back: its window 0x400002 is gone", 0},
        {"its id now names another process's window", [&] { return restorer.capture(30, 0x400001); }, Plan::nothing,
         "focus not put back: its window 0x400001 is gone", 0},
        {"the app is not on the accessibility bus",
         [&] {
             // Set before the capture, as the reason is stored with it and logged only by the
             // restore.
             carets.unavailable = "the app is not on the accessibility bus";
             return restorer.capture(20, 0x400001);
         },
         Plan{true, false}, "caret not put back: the app is not on the accessibility bus", 1},
        {"the app refuses the caret",
         [&] {
             // The caret is noted at 5 and then moved to 1. Were it still at 5, put() would return
             // early and never come to the refusal.
             carets.field->caret = 5;
             const FocusSnapshot focus = restorer.capture(20, 0x400001);
             loop.runUntilIdle();  // the caret is read
             carets.field->caret = 1;
             carets.field->refuses = true;
             return focus;
         },
         Plan{true, false}, "caret not put back: the app refused the caret", 1},
        {"a focus this restorer did not note", [&] { return FocusSnapshot{.window = 0x400001}; }, Plan{true, false},
         "caret not put back: none was noted", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The request list grows over the cases, so each one is measured by the difference.
        const std::size_t before = windows.requests().size();
        // Assigning keeps the object the restorer's lambda points to, but gives it a new field, so
        // no caret or refusal carries over from the case before.
        carets = FakeCarets{};
        const FocusSnapshot focus = c.arrange();
        // The caret read has to be done before the launcher takes the focus, as it would be in
        // use.
        loop.runUntilIdle();
        windows.activate(0x500001);  // the launcher has the focus
        // Drops the lines of earlier steps, so that the match below can come only from this
        // restore.
        log->clear();
        EXPECT_EQ(restore(focus), c.want);
        EXPECT_TRUE(log->contains(c.said)) << ::testing::PrintToString(log->messages());
        EXPECT_EQ(windows.requests().size() - before, c.requests);
    }
}

// The window's part on a real X desktop: openbox brings the noted window back, and says when it is gone.
TEST(DesktopFocusRestorerX11Test, TheNotedWindowIsActivatedAgainUntilItIsGone) {
    if (!testing::X11TestDesktop::available()) GTEST_SKIP() << "Xvfb or openbox is not installed";
    testing::X11TestDesktop desk;
    ASSERT_TRUE(desk.ready()) << "openbox did not take the display";
    std::unique_ptr<XcbDesktopWindows> windows = XcbDesktopWindows::connect(desk.display());
    ASSERT_NE(windows, nullptr);
    const auto editor = desk.open({.title = "notes.txt - Mousepad", .pid = 100u});
    const auto launcher = desk.open({.title = "Orvan", .pid = 200u});
    ASSERT_NE(editor, 0u);
    ASSERT_NE(launcher, 0u);
    windows->requestActive(editor, std::nullopt);
    // The window manager acts on a request in its own time, so each change is waited for before
    // the next step relies on it.
    ASSERT_TRUE(testing::X11TestDesktop::waitFor([&] { return desk.activeWindow() == editor; }));

    ManualClock clock;
    RunLoop loop{clock};
    testing::BlockingWorkOnLoop work{loop};
    // With null carets the capture notes a reason instead of a spot, and the restore logs that
    // reason after the window's part.
    DesktopFocusRestorer restorer{{.work = &work,
                                   .caretWork = &work,
                                   .windows = [&] { return windows.get(); },
                                   .carets = [] { return nullptr; }}};
    ScopedLogCapture log;
    const FocusSnapshot focus = restorer.capture(100, editor);
    windows->requestActive(launcher, std::nullopt);
    ASSERT_TRUE(testing::X11TestDesktop::waitFor([&] { return desk.activeWindow() == launcher; }));

    // No event time is given, so the window is requested for "now". Only `focus` is true, as there
    // is no caret to write.
    EXPECT_EQ(testing::runToIdle(loop, restorer.restoreFocus(focus, std::nullopt, seconds(5))), (Plan{true, false}));
    EXPECT_TRUE(testing::X11TestDesktop::waitFor([&] { return desk.activeWindow() == editor; }));
    EXPECT_TRUE(log->contains("caret not put back: the accessibility bus cannot be reached"));

    desk.close(editor);
    // Waits on the same read() the restorer uses; a restore started earlier could still find the
    // window and ask for it.
    ASSERT_TRUE(testing::X11TestDesktop::waitFor([&] { return windows->read().find(editor) == nullptr; }));
    EXPECT_EQ(testing::runToIdle(loop, restorer.restoreFocus(focus, std::nullopt, seconds(5))), Plan::nothing);
    EXPECT_TRUE(log->containsText("is gone"));
}

}  // namespace
}  // namespace orvan
