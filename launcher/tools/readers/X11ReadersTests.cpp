#include "launcher/tools/readers/X11Readers.h"

#include <gtest/gtest.h>

#include <future>

#include "base/async/Clock.h"
#include "base/async/SerialQueue.h"
#include "base/async/Spawn.h"
#include "os/x11/SimulatedDesktopWindows.h"
#include "tests/support/RunTask.h"

namespace orvan {
namespace {

using testing::runToIdle;

class FixedSelection final : public SelectionSource {
public:
    std::optional<std::string> text;
    std::optional<std::int32_t> askedFor;
    std::optional<std::string> selectedText(std::int32_t pid) override {
        askedFor = pid;
        return text;
    }
};

class X11ReadersTest : public ::testing::Test {
protected:
    X11ReadersTest() {
        DesktopState state;
        state.managed = true;
        state.windows = {{.id = 1, .pid = 10, .title = "Draft"},
                         {.id = 2, .pid = 20, .title = ""},
                         {.id = 3, .pid = 10, .title = "Other"}};
        state.activeWindow = 3;
        desktop.setState(state);
    }
    ManualClock clock;
    RunLoop loop{clock};
    SimulatedDesktopWindows desktop;
    FixedSelection selection;
    X11Readers readers{{.work = loop, .loop = loop, .desktop = &desktop, .selection = &selection, .ownPid = 99}};
};

TEST_F(X11ReadersTest, FocusIsTheActiveWindowOfTheProcessElseItsFrontmost) {
    EXPECT_EQ(runToIdle(loop, readers.focusSnapshot(10)), (FocusedWindow{10, 3}));
    EXPECT_EQ(runToIdle(loop, readers.focusSnapshot(20)), (FocusedWindow{20, 2}));
    EXPECT_EQ(runToIdle(loop, readers.focusSnapshot(30)), std::nullopt);
    EXPECT_EQ(runToIdle(loop, readers.focusSnapshot(99)), std::nullopt);  // this process
    EXPECT_EQ(runToIdle(loop, readers.focusedWindowTitle(10)), "Other");
    EXPECT_EQ(runToIdle(loop, readers.focusedWindowTitle(20)), std::nullopt);  // an empty title
}

TEST_F(X11ReadersTest, ActivationAndRestoringGoThroughTheWindowManager) {
    EXPECT_TRUE(runToIdle(loop, readers.activate(20, 55u)));
    EXPECT_EQ(desktop.activeWindow(), 2u);
    EXPECT_FALSE(runToIdle(loop, readers.activate(30)));

    EXPECT_TRUE(runToIdle(loop, readers.restoreFocus({10, 1})));
    EXPECT_EQ(desktop.activeWindow(), 1u);
    // A window that is gone, or whose id now belongs to another process, is left alone.
    EXPECT_FALSE(runToIdle(loop, readers.restoreFocus({10, 2})));
    EXPECT_FALSE(runToIdle(loop, readers.restoreFocus({10, 9})));
}

TEST_F(X11ReadersTest, SelectedTextComesFromTheSourceAndEmptyIsNone) {
    selection.text = "  ";
    EXPECT_EQ(runToIdle(loop, readers.selectedText(10)), "  ");  // spaces are text
    EXPECT_EQ(selection.askedFor, 10);
    selection.text = "";
    EXPECT_EQ(runToIdle(loop, readers.selectedText(10)), std::nullopt);
    EXPECT_EQ(runToIdle(loop, readers.selectedText(99)), std::nullopt);
}

TEST(X11ReadersLimitTest, APeerThatNeverAnswersReadsAsNoneAfterASecond) {
    class Hanging final : public SelectionSource {
    public:
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::optional<std::string> selectedText(std::int32_t) override {
            released.wait();
            return "too late";
        }
    } hanging;
    ManualClock clock;
    RunLoop loop{clock};
    SerialQueue work;
    X11Readers readers{{.work = work, .loop = loop, .selection = &hanging}};
    auto handle = spawn(loop, readers.selectedText(10));
    loop.advance(std::chrono::milliseconds(999));
    EXPECT_FALSE(handle.isDone());
    loop.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.wait(), std::nullopt);
    hanging.release.set_value();
}

TEST(SelectionChainTest, TheFirstSourceWithTextAnswers) {
    FixedSelection atspi;
    FixedSelection primary;
    primary.text = "from the primary selection";
    SelectionChain chain({&atspi, &primary});
    EXPECT_EQ(chain.selectedText(5), "from the primary selection");
    atspi.text = "from the accessibility bus";
    EXPECT_EQ(chain.selectedText(5), "from the accessibility bus");
}

}  // namespace
}  // namespace orvan
