/*
 * Runs a real registry with real Qt windows over a fixture whose run loop moves only when a test
 * advances it and whose defaults live as long as the test. A test usually stores a roster or
 * leaves none, calls restore(), acts on windows or scenes, then compares the roster in memory, the
 * stored roster and the widgets. Saves and place reports therefore come at exact simulated times,
 * while window activation goes through Qt and has to be waited for. Making a second registry over
 * the same fixture plays the next start of the app.
 */
#include "windows/scene/WindowRegistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "tests/support/windows/SceneTesting.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowModels.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

// One screen with a 30-point panel on top.
const std::vector<ScreenArea> kOneScreen = {{{0, 0, 1920, 1080}, {0, 30, 1920, 1050}}};
const std::string kKey = "orvan.windows.v1";

WindowPlace chatWindowPlace(std::string id) {
    WindowPlace place;
    place.chat = std::move(id);
    return place;
}

class WindowRegistryTests : public ::testing::Test {
protected:
    // Nothing is restored here, so a test can still fill the defaults before it calls restore().
    WindowRegistryTests() { makeRegistry(); }

    // Can be called again within a test: the fixture and its defaults stay, so the new registry
    // reads what the last one stored.
    void makeRegistry() {
        // The old registry goes first, so two of them never work on the same defaults at once.
        registry.reset();
        WindowRegistry::Options options;
        options.services = fixture.services();
        options.rosterKey = kKey;
        options.screens = [this] { return screens; };
        options.content = [](WindowScene&) {
            auto* content = new QWidget;
            content->setObjectName("content");
            return content;
        };
        options.offerHandoff = [this](const std::string& link) { handoff.push_back(link); };
        options.withdrawHandoff = [this] { handoff.push_back("withdrawn"); };
        registry = std::make_unique<WindowRegistry>(std::move(options));
    }

    // Decodes what was really written to the defaults, which lags behind registry->roster() while
    // a save is pending.
    WindowRoster stored() const { return WindowRoster::restoring(fixture.defaults->data(kKey)); }
    void store(const WindowRoster& roster) { fixture.defaults->set(kKey, *roster.encoded()); }
    QWidget* window(const UUID& id) const { return registry->window(id); }
    // Takes geometry(), which in Qt leaves out the window manager's title bar and borders.
    WindowRect frameOf(const UUID& id) const {
        const QRect r = window(id)->geometry();
        return {double(r.x()), double(r.y()), double(r.width()), double(r.height())};
    }
    // A failed ASSERT here leaves only this helper; the test is marked failed but runs on.
    void waitActive(const UUID& id) { ASSERT_TRUE(QTest::qWaitForWindowActive(window(id))); }
    std::vector<UUID> visibleIDs() const {
        std::vector<UUID> out;
        for (const auto& scene : registry->openScenes()) {
            if (window(scene->id())->isVisible()) out.push_back(scene->id());
        }
        return out;
    }

    // Declared before the registry, so it is destroyed after it. The same goes for the screens and
    // the handoff log, which the registry's callbacks reach through the captured this.
    testing::SceneFixture fixture;
    std::vector<ScreenArea> screens = kOneScreen;
    std::vector<std::string> handoff;
    std::unique_ptr<WindowRegistry> registry;
};

TEST_F(WindowRegistryTests, FirstStartOpensOneCentredWindowWithANewChat) {
    registry->restore();
    const auto scenes = registry->openScenes();
    ASSERT_EQ(scenes.size(), 1u);
    const UUID id = scenes[0]->id();
    EXPECT_EQ(scenes[0]->place().section, WindowPlace::Section::chat);
    EXPECT_EQ(scenes[0]->place().chat, std::nullopt);
    EXPECT_FALSE(scenes[0]->sidebar().collapsed());
    // Centred below the panel: x is (1920 - 1200) / 2 = 360, and y is 30 + (1050 - 740) / 2 = 185.
    EXPECT_EQ(frameOf(id), (WindowRect{360, 185, 1200, 740}));
    EXPECT_EQ(window(id)->windowTitle(), "New chat");
    EXPECT_NE(window(id)->findChild<QWidget*>("content"), nullptr);
    waitActive(id);

    registry->restore();  // once only
    EXPECT_EQ(registry->openScenes().size(), 1u);
}

TEST_F(WindowRegistryTests, FirstWindowUsesTheKeptFrameName) {
    // No roster is stored, so the restored window is a new one without a frame of its own and
    // takes this one.
    fixture.defaults->set(WindowRegistry::frameNameKey(), "{{100, 80}, {1000, 700}}");
    registry->restore();
    EXPECT_EQ(frameOf(registry->openScenes()[0]->id()), (WindowRect{100, 80, 1000, 700}));
}

TEST_F(WindowRegistryTests, RestoresVisibleAndHiddenWindowsInStoredOrder) {
    const UUID a = UUID::random(), b = UUID::random(), c = UUID::random(), h = UUID::random();
    // In each entry the fourth value is the hidden flag and the fifth the collapsed sidebar, as
    // the checks on h and a show.
    WindowRoster saved(
        {{a, chatWindowPlace("s-a"), "{{100, 100}, {1000, 700}}", false, true},
         {h, chatWindowPlace("s-h"), std::nullopt, true, false},
         {b, chatWindowPlace("s-b"), "{{5000, 5000}, {1000, 700}}", false, false},  // a screen that went away
         {c, chatWindowPlace("s-c"), "{{300, 200}, {150, 150}}", false, false}});   // too small
    store(saved);
    registry->restore();

    // The roster keeps the stored order although the windows are opened from the back to the
    // front.
    EXPECT_EQ(registry->roster().ids(), (std::vector<UUID>{a, h, b, c}));
    EXPECT_EQ(visibleIDs(), (std::vector<UUID>{a, b, c}));
    EXPECT_TRUE(registry->roster().entry(h)->hidden);
    EXPECT_EQ(registry->openScenes()[1]->chat().sessionID(), "s-h");
    EXPECT_TRUE(registry->openScenes()[0]->sidebar().collapsed());
    waitActive(a);

    EXPECT_EQ(frameOf(a), (WindowRect{100, 100, 1000, 700}));
    // c opened first: no window before it, so centred; b cascades from c.
    EXPECT_EQ(frameOf(c), (WindowRect{360, 185, 1200, 740}));
    // One cascade step from c is 22 points each way: 360 + 22 = 382 and 185 + 22 = 207.
    EXPECT_EQ(frameOf(b), (WindowRect{382, 207, 1200, 740}));
    for (const UUID& id : {a, b, c}) {
        EXPECT_TRUE(windowframe::isUsable(frameOf(id), kOneScreen));
    }
}

// Two delays add up here: the scene reports its place after 300 ms of quiet, and only that report
// starts the registry's one-second save delay.
TEST_F(WindowRegistryTests, SavesOneSecondAfterTheLastChange) {
    registry->restore();
    const auto scene = registry->openScenes()[0];
    // Lets the save caused by opening the window run out, so that the times below start with
    // nothing pending.
    fixture.loop.advance(1s);
    ASSERT_EQ(stored().ids(), std::vector<UUID>{scene->id()});

    scene->navigation().show(MainNavigation::Section::activity);
    EXPECT_EQ(window(scene->id())->windowTitle(), "Activity");  // at once: the title waits for no quiet period
    EXPECT_EQ(registry->roster().entries()[0].place.section, WindowPlace::Section::chat);
    fixture.loop.advance(300ms);  // the scene reports its place
    EXPECT_EQ(registry->roster().entries()[0].place.section, WindowPlace::Section::activity);
    fixture.loop.advance(500ms);
    // This comes 800 ms after show(), when the save was due at 1300 ms. The move starts the second
    // again, so the save is now due at 1800 ms.
    window(scene->id())->setGeometry(200, 150, 1100, 700);
    // Now at 1700 ms: past the first due time but 100 ms short of the new one.
    fixture.loop.advance(900ms);
    EXPECT_EQ(stored().entries()[0].place.section, WindowPlace::Section::chat);  // not yet
    EXPECT_TRUE(registry->savePending());
    fixture.loop.advance(100ms);
    EXPECT_FALSE(registry->savePending());
    const WindowRoster::Entry entry = stored().entries()[0];
    EXPECT_EQ(entry.place.section, WindowPlace::Section::activity);
    EXPECT_EQ(windowframe::parse(*entry.frame)->x, 200);
    // A save also keeps the window's frame under the frame name, for a later start without a
    // usable stored frame.
    EXPECT_EQ(fixture.defaults->string(WindowRegistry::frameNameKey()), entry.frame);
}

TEST_F(WindowRegistryTests, ClosingTheLastVisibleWindowHidesIt) {
    registry->restore();
    const auto first = registry->openScenes()[0];
    // An open overlay, there to show further down that hiding the window dismisses it.
    first->navigation().present(MainNavigation::Overlay::newRecording(false));
    auto second = registry->newWindow();
    EXPECT_TRUE(second->sidebar().collapsed());
    waitActive(second->id());
    EXPECT_EQ(frameOf(second->id()), windowframe::cascade(frameOf(first->id()), kOneScreen));

    // close() returns true when the widget accepts the close event. With another window still
    // visible the registry lets this one go, and its scene stops watching although the test still
    // holds it.
    EXPECT_TRUE(window(second->id())->close());  // one of two: gone for good
    EXPECT_EQ(registry->roster().ids(), std::vector<UUID>{first->id()});
    EXPECT_EQ(registry->window(second->id()), nullptr);
    EXPECT_FALSE(second->watching());

    // Drops the entries made by the activations so far, so that the log holds just what the hiding
    // causes.
    handoff.clear();
    // Here the close event is refused and the window hidden instead, so the roster keeps its
    // entry.
    EXPECT_FALSE(window(first->id())->close());  // the last visible one: hidden
    EXPECT_FALSE(window(first->id())->isVisible());
    EXPECT_TRUE(registry->roster().entry(first->id())->hidden);
    EXPECT_EQ(first->navigation().overlay(), std::nullopt);
    EXPECT_EQ(handoff, std::vector<std::string>{"withdrawn"});

    registry->reopen();  // the app opened again
    EXPECT_TRUE(window(first->id())->isVisible());
    EXPECT_FALSE(registry->roster().entry(first->id())->hidden);
    EXPECT_EQ(registry->openScenes().size(), 1u);

    // Hidden at quit, every stored entry hidden: the next start shows it again.
    EXPECT_FALSE(window(first->id())->close());
    registry->quit();
    makeRegistry();
    registry->restore();
    EXPECT_EQ(visibleIDs(), std::vector<UUID>{first->id()});
    // The scene of the registry that is gone still routes and brings nothing forward.
    first->navigation().show(MainNavigation::Section::discover);
    EXPECT_EQ(first->navigation().section(), MainNavigation::Section::discover);
}

TEST_F(WindowRegistryTests, QuittingSavesAtOnceAndKeepsClosingWindows) {
    registry->restore();
    const UUID first = registry->openScenes()[0]->id();
    const UUID second = registry->newWindow()->id();
    // Runs out the save from opening the two windows; the stored frame is then the old one until
    // quit() writes.
    fixture.loop.advance(1s);
    window(first)->setGeometry(250, 120, 1100, 700);
    registry->quit();  // within the second: the direct save has the new frame
    EXPECT_FALSE(registry->savePending());
    EXPECT_EQ(windowframe::parse(*stored().entry(first)->frame)->x, 250);

    // While quitting, closes are accepted even for the last visible window, and the entries stay
    // in the roster. Otherwise closing on the way out would empty the list that the next start
    // restores.
    EXPECT_TRUE(window(second)->close());
    EXPECT_TRUE(window(first)->close());
    registry->scheduleSave();
    EXPECT_FALSE(registry->savePending());
    EXPECT_EQ(stored().ids().size(), 2u);
    EXPECT_EQ(registry->roster().ids().size(), 2u);
}

TEST_F(WindowRegistryTests, FindsTheWindowForAnItem) {
    const UUID a = UUID::random(), b = UUID::random();
    store(WindowRoster({{a, chatWindowPlace("s-a"), std::nullopt, false, false},
                        {b, chatWindowPlace("s-b"), std::nullopt, true, false}}));
    registry->restore();
    waitActive(a);

    EXPECT_EQ(registry->scene(WindowItem::chat("s-b"))->id(), b);  // hidden: the caller brings it forward
    EXPECT_EQ(registry->scene(std::nullopt)->id(), a);             // the key window
    // No window shows this canvas, and the lookup falls back to the key window without opening
    // another, so the count below stays at two.
    EXPECT_EQ(registry->scene(WindowItem::canvas("none"))->id(), a);
    EXPECT_EQ(registry->openScenes().size(), 2u);

    registry->bringForward(*registry->scene(WindowItem::chat("s-b")));
    waitActive(b);
    // Coming forward moves b to the front of the roster and clears its hidden flag.
    EXPECT_EQ(registry->roster().ids(), (std::vector<UUID>{b, a}));
    EXPECT_FALSE(registry->roster().entry(b)->hidden);

    // A scene that is not registered is ignored.
    auto stray = WindowScene::make(UUID::random(), std::nullopt, false, fixture.services());
    registry->bringForward(*stray);
    registry->placeChanged(*stray);
    EXPECT_EQ(registry->roster().ids(), (std::vector<UUID>{b, a}));
}

TEST_F(WindowRegistryTests, OpensAnItemInAWindowOfItsOwn) {
    registry->restore();
    const UUID first = registry->openScenes()[0]->id();
    WindowPlace canvas;
    canvas.section = WindowPlace::Section::canvas;
    canvas.canvasRoute = R"({"canvasId":"cv-1","view":"canvas"})";
    // The corner starts at 1900 - 120 = 1780 and 60 - 14 = 46. A width of 1200 would end at 2980,
    // so x becomes 1920 - 1200 = 720; the height ends at 786 and y can stay.
    registry->openOwnWindow(WindowItem::canvas("cv-1"), canvas, ScreenPoint{1900, 60});
    ASSERT_EQ(registry->openScenes().size(), 2u);
    // The new window stands first in the roster, ahead of the one it was opened from.
    const auto own = registry->openScenes()[0];
    EXPECT_NE(own->id(), first);
    EXPECT_TRUE(own->sidebar().collapsed());
    EXPECT_EQ(own->place().canvas, "cv-1");
    // Sized like the reference window, its corner at (1780, 46), moved back onto the screen.
    EXPECT_EQ(frameOf(own->id()), (WindowRect{720, 46, 1200, 740}));

    // The canvas already has its window, so that one is used and no third is made, whatever the
    // point.
    registry->openOwnWindow(WindowItem::canvas("cv-1"), canvas, ScreenPoint{10, 10});
    EXPECT_EQ(registry->openScenes().size(), 2u);
}

TEST_F(WindowRegistryTests, ClosesEveryWindowButTheKeyOne) {
    registry->restore();
    const UUID first = registry->openScenes()[0]->id();
    registry->newWindow();
    const UUID third = registry->newWindow()->id();
    waitActive(third);
    // Newer windows go to the front, so the order is third, second, first, and index 2 is the
    // first window.
    registry->bringForward(*registry->openScenes()[2]);
    waitActive(first);
    registry->closeOtherWindows();
    EXPECT_EQ(registry->roster().ids(), std::vector<UUID>{first});
    EXPECT_EQ(registry->openScenes().size(), 1u);
}

TEST_F(WindowRegistryTests, OffersTheKeyWindowsLink) {
    registry->restore();
    const auto scene = registry->openScenes()[0];
    waitActive(scene->id());
    scene->setHandoff("orvan://recording/5D3C1B2A-0000-4000-8000-00000000ABCD");
    // Forgets what was logged while the window became active and took its link.
    handoff.clear();
    registry->offerHandoff(*scene);
    // openWindow() does not show the window, so it cannot be key and its link must not appear in
    // the log.
    auto other = registry->openWindow(UUID::random(), std::nullopt, std::nullopt, false, std::nullopt);  // not key
    other->setHandoff("orvan://chat/x");
    registry->offerHandoff(*other);
    // Without a link, the same call for the key window withdraws the offer.
    scene->setHandoff(std::nullopt);
    registry->offerHandoff(*scene);
    EXPECT_EQ(handoff,
              (std::vector<std::string>{"orvan://recording/5D3C1B2A-0000-4000-8000-00000000ABCD", "withdrawn"}));
}

}  // namespace
}  // namespace orvan
