/*
 * Checks the confirmation at two levels. The timing tests drive it with a manual clock against a
 * surface that only records calls, so they need no window and no real waiting. The panel tests
 * build real Qt windows and read back flags, geometry and mask, so a QApplication has to exist
 * before they run. Translucency is a setting shared beyond a single panel; the test that changes
 * it saves the value first and puts it back at its end.
 */
#include "launcher/chat/CopyConfirmation.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <functional>
#include <vector>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "launcher/chat/CopyConfirmationView.h"
#include "os/accessibility/SpokenAnnouncer.h"
#include "ui/design/OrvanSurface.h"

namespace orvan {
namespace {

using std::chrono::milliseconds;

// Stands in for the window: calls are written down as strings in the order they come, and a fade
// ends only when the test calls fadeDone.
class RecordingSurface : public CopyConfirmationSurface {
public:
    std::vector<std::string> events;
    std::function<void()> fadeDone;

    std::pair<double, double> prepare(const std::string& words, bool failed) override {
        events.push_back("prepare:" + words + (failed ? ":failed" : ""));
        // The size is fixed so that the expected position can be worked out by hand.
        return {100, 40};
    }
    void showAndFadeIn(double x, double y, double, double, double) override {
        events.push_back("show:" + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
    }
    void fadeOut(double, std::function<void()> done) override {
        events.push_back("fadeOut");
        // Only the latest completion is kept; a test that needs an older one has to copy it before
        // the next fadeOut.
        fadeDone = std::move(done);
    }
    void orderOut() override { events.push_back("orderOut"); }
};

class CopyConfirmationTest : public ::testing::Test {
protected:
    // The order of these members matters: confirmation keeps references to the three before it,
    // and its destructor may cancel a timer on loop, so it is declared after them and destroyed
    // before them.
    ManualClock clock;
    RunLoop loop{clock};
    SimulatedSpokenAnnouncer announcer;
    RecordingSurface surface;
    CopyConfirmation confirmation{announcer, surface, loop};
    const ScreenRect anchor{200, 100, 600, 400};
};

TEST_F(CopyConfirmationTest, WithoutAnAnchorOnlyTheAnnouncementIsMade) {
    confirmation.present("Copied", false, std::nullopt);
    EXPECT_EQ(announcer.announced, std::vector<std::string>{"Copied"});
    // With no anchor, present returns before it touches the surface, so not even prepare is
    // recorded.
    EXPECT_TRUE(surface.events.empty());
}

TEST_F(CopyConfirmationTest, ShowsOverTheAnchorsLowerMiddleThenFadesAway) {
    confirmation.present("Copied", false, anchor);
    // Centred (200 + 300 - 50) with its lower edge 56 above the anchor's (100 + 400 - 56 - 40).
    EXPECT_EQ(surface.events, (std::vector<std::string>{"prepare:Copied", "show:450,404"}));
    EXPECT_EQ(announcer.announced.size(), 1u);
    // One millisecond short of the 1.6 s: there is still nothing beyond the prepare and show
    // events.
    loop.advance(milliseconds(1599));
    EXPECT_EQ(surface.events.size(), 2u);
    loop.advance(milliseconds(1));
    EXPECT_EQ(surface.events.back(), "fadeOut");
    surface.fadeDone();
    EXPECT_EQ(surface.events.back(), "orderOut");
}

TEST_F(CopyConfirmationTest, ALaterConfirmationKeepsTheCapsuleUpAndSurvivesAnEarlierFade) {
    confirmation.present("Copied", false, anchor);
    loop.advance(milliseconds(1000));
    // This moves the removal from 1600 ms to 2600 ms on the clock. At 2000 ms no fade may have
    // begun; the further 600 ms reach the new time exactly.
    confirmation.present("Nothing to copy", true, anchor);
    loop.advance(milliseconds(1000));  // the first removal would have run by now
    EXPECT_EQ(std::count(surface.events.begin(), surface.events.end(), "fadeOut"), 0);
    loop.advance(milliseconds(600));
    EXPECT_EQ(surface.events.back(), "fadeOut");

    // A confirmation while the fade-out runs: the old fade's end does not hide it.
    const auto oldFade = surface.fadeDone;
    confirmation.present("Copied again", false, anchor);
    // The old completion carries generation 2 while the third present has made it 3, so orderOut
    // is skipped and the last event is still the new show.
    oldFade();
    EXPECT_NE(surface.events.back(), "orderOut");
    loop.advance(milliseconds(1600));
    // This is the completion of the third confirmation's own fade, whose generation is current, so
    // the capsule goes.
    surface.fadeDone();
    EXPECT_EQ(surface.events.back(), "orderOut");
}

TEST(CopyConfirmationPanel, IsAFramelessClickThroughWindowThatNeverTakesFocusMadeOnce) {
    CopyConfirmationPanel panel;
    // The constructor makes no window; the first prepare does.
    EXPECT_EQ(panel.window(), nullptr);
    const auto [width, height] = panel.prepare("Copied", false);
    // The capsule's 32 plus a clear margin of 4 above and below.
    EXPECT_EQ(height, 40);
    EXPECT_GT(width, 60);
    QWidget* window = panel.window();
    ASSERT_NE(window, nullptr);
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->windowType(), Qt::ToolTip);
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(window->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Another window is made active first, so that there is an activation the panel could wrongly
    // take over.
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::processEvents();
    panel.showAndFadeIn(450, 404, width, height, 0.12);
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    // 450 and 404 are whole numbers and the size comes from a QSize, so rounding in showAndFadeIn
    // changes nothing.
    EXPECT_EQ(window->geometry(), QRect(450, 404, static_cast<int>(width), static_cast<int>(height)));
    EXPECT_NE(QApplication::activeWindow(), window);
    EXPECT_FALSE(window->hasFocus());

    panel.prepare("Could not copy", true);
    EXPECT_EQ(panel.window(), window);  // the same window serves every confirmation
    EXPECT_STREQ(panel.view()->symbol(), "exclamationmark.circle");
    EXPECT_EQ(panel.view()->accessibleName(), "Could not copy");
    panel.prepare("Copied", false);
    EXPECT_STREQ(panel.view()->symbol(), "checkmark");

    panel.orderOut();
    EXPECT_FALSE(window->isVisible());
}

// Without a compositor a see-through window shows black wherever it is clear: the corners around the capsule and
// its shadow margin. There the window is opaque and cut to the capsule; with a compositor it stays see-through.
TEST(CopyConfirmationPanel, IsCutToTheCapsuleWhereNoCompositorShowsThrough) {
    const bool was = ui::OrvanSurface::translucencyAvailable().get();
    for (const bool compositing : {false, true}) {
        SCOPED_TRACE(compositing ? "compositing" : "not compositing");
        ui::OrvanSurface::setTranslucencyAvailable(compositing);
        // A new panel for each pass, so its window is built under the setting just made.
        CopyConfirmationPanel panel;
        const auto [width, height] = panel.prepare("Copied", false);
        panel.showAndFadeIn(300, 200, width, height, 0.12);
        QApplication::processEvents();
        QWidget* window = panel.window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(panel.translucent(), compositing);
        EXPECT_EQ(window->testAttribute(Qt::WA_TranslucentBackground), compositing);
        const QRegion mask = window->mask();
        if (compositing) {
            // An empty region is what Qt gives for a widget without a mask.
            EXPECT_TRUE(mask.isEmpty());
        } else {
            EXPECT_FALSE(mask.contains(QPoint(1, 1)));  // the corner and the shadow margin are cut away
            // Halfway down the side the rounding takes nothing away, so this point, 2 from the
            // right edge, tests the margin of 4 alone.
            EXPECT_FALSE(mask.contains(QPoint(static_cast<int>(width) - 2, static_cast<int>(height) / 2)));
            EXPECT_TRUE(mask.contains(QPoint(static_cast<int>(width) / 2, static_cast<int>(height) / 2)));
            EXPECT_TRUE(window->autoFillBackground());
            bool done = false;
            // The completion runs before fadeOut returns, which is why the local flag can be
            // checked on the next line.
            panel.fadeOut(0.2, [&] { done = true; });  // nothing can fade it: it goes at once
            EXPECT_TRUE(done);
            EXPECT_FALSE(window->isVisible());
        }
    }
    // The form follows the desktop: a compositor starting later gets the see-through window.
    ui::OrvanSurface::setTranslucencyAvailable(false);
    // One panel lives through the change here: the second prepare replaces its window, so a window
    // pointer taken before it would no longer be valid.
    CopyConfirmationPanel panel;
    panel.prepare("Copied", false);
    ui::OrvanSurface::setTranslucencyAvailable(true);
    panel.prepare("Copied", false);
    EXPECT_TRUE(panel.translucent());
    EXPECT_TRUE(panel.window()->testAttribute(Qt::WA_TranslucentBackground));
    ui::OrvanSurface::setTranslucencyAvailable(was);
}

}  // namespace
}  // namespace orvan
