#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "art/views/WovenHitView.h"
#include "art/views/WovenStageView.h"
#include "art/views/WovenViews.h"
#include "base/async/RunLoop.h"
#include "orvan/BuildInfo.h"
#include "os/defaults/UserDefaults.h"
#include "ui/design/MotionSettings.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

const MotifBook& testBook() {
    static const MotifBook book(R"({"$schema": "orvan-motifs/1", "motifs": [
      {"name": "goat", "grid": [2, 2], "palette": {"w": "s.w", "b": "s.b"}, "frames": [["ww", "ww"], ["bb", "bb"]],
       "animations": [{"kind": "hop", "steps": [[0, 0, 0], [1, 0, -1]], "stepMs": 100, "idleMs": 300}],
       "reactions": {"hover": [{"name": "jump", "steps": [[1, 1, 0], [0, 0, 0]], "stepMs": 50, "still": [1, 0, 0]}],
                     "click": [{"name": "spin", "steps": [[1, 0, 0]], "stepMs": 200}]}},
      {"name": "rock", "grid": [3, 1], "palette": {"b": "s.b"}, "frames": [["bbb"]]}]})",
                                R"({"color": {"s": {"w": "#FFFFFF", "b": "#000000"}}})");
    return book;
}

// A plan of 10 × 4 knots: a still rock, and a goat that hops after a delay of 200 ms.
const ScenePlan& testPlan() {
    static const ScenePlan plan = [] {
        ScenePlan p;
        p.id = "test.dark";
        p.width = 10;
        p.height = 4;
        for (const Placed& placed : {Placed{"rock", 0, 3, {}, 0, false}, Placed{"goat", 5, 1, "hop", 200, false}}) {
            auto actor = buildActor(placed, testBook(), WovenPage::dark);
            actor->index = static_cast<std::int64_t>(p.actors.size());
            p.actors.push_back(std::move(*actor));
        }
        return p;
    }();
    return plan;
}

class StageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::MotionSettings::setAppReduceMotion(false);
        ui::MotionSettings::setSystemReduceMotion(false);
        window.resize(200, 100);
        auto* column = new QVBoxLayout(&window);
        stage = new WovenStageView([](WovenPage) -> const ScenePlan& { return testPlan(); }, 4, {&allowed, nullptr},
                                   WovenStageView::Options{&loop}, &window);
        column->addWidget(stage);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        settle();
    }
    void TearDown() override {
        ui::MotionSettings::setAppReduceMotion(false);
        loop.runUntilIdle();
    }
    // Lets Qt deliver what is queued (the gate's reports, repaints) and runs the loop.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            loop.runUntilIdle();
        }
    }
    // Moves the clock on in 10 ms steps, letting Qt paint after each, as its event loop would.
    void advance(std::chrono::milliseconds d) {
        for (auto left = d; left > 0ms; left -= 10ms) {
            loop.advance(std::min(left, std::chrono::milliseconds(10ms)));
            settle();
        }
    }

    ManualClock clock;
    RunLoop loop{clock};
    ObservableValue<bool> allowed{true};
    QWidget window;
    WovenStageView* stage = nullptr;
};

TEST_F(StageTest, RunsInAVisibleActiveWindowAndRepaintsOnlyWhatChanges) {
    EXPECT_EQ(stage->gate(), (WovenGate{true, true}));
    EXPECT_EQ(stage->sceneMs(), 0);
    const std::int64_t before = stage->paints();
    const std::int64_t wakes = stage->wakes();
    // The goat's loop starts at 200 ms on the resting frame: nothing changes before its step at 300 ms, which
    // is shown at the latest a quarter of the 300 ms rest it ends later (at 375 ms), in one wake-up.
    advance(300ms);
    EXPECT_EQ(stage->paints(), before);
    EXPECT_EQ(stage->wakes(), wakes);
    advance(80ms);
    EXPECT_EQ(stage->paints(), before + 1);
    EXPECT_EQ(stage->wakes(), wakes + 1);
    // The goat stands at knots 5-6 and rows 1-2 and rises a knot (4 points a knot); the rock is not repainted.
    EXPECT_TRUE(QRect(20, 0, 8, 12).contains(stage->lastPainted()));
    EXPECT_FALSE(stage->lastPainted().isEmpty());
    // It rests again at 400 ms (shown by 425 ms) and idles until 700 ms (shown by 775 ms).
    advance(150ms);
    EXPECT_EQ(stage->paints(), before + 2);
    advance(200ms);
    EXPECT_EQ(stage->paints(), before + 2);
    EXPECT_EQ(stage->sceneMs(), 730);
}

TEST_F(StageTest, MinimisingFreezesTheSceneAndItResumesWhereItStopped) {
    advance(500ms);
    window.showMinimized();
    settle();
    EXPECT_FALSE(stage->gate().running);
    const std::int64_t paints = stage->paints();
    advance(60s);
    EXPECT_EQ(stage->paints(), paints);
    EXPECT_EQ(stage->sceneMs(), 500);
    window.showNormal();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    settle();
    EXPECT_TRUE(stage->gate().running);
    advance(100ms);
    EXPECT_EQ(stage->sceneMs(), 600);
}

TEST_F(StageTest, ReducedMotionOrTheAppsFlagHoldItStill) {
    ui::MotionSettings::setAppReduceMotion(true);
    settle();
    EXPECT_FALSE(stage->gate().animated);
    EXPECT_EQ(stage->sceneMs(), std::nullopt);
    const std::int64_t paints = stage->paints();
    advance(2s);
    EXPECT_EQ(stage->paints(), paints);
    // A hover while still shows the still pose for 600 ms.
    stage->hover({false, 1});
    ASSERT_EQ(stage->plays().size(), 1u);
    EXPECT_TRUE(stage->plays().begin()->second.play.reduced);
    advance(600ms);
    EXPECT_TRUE(stage->plays().empty());
    ui::MotionSettings::setAppReduceMotion(false);
    allowed.set(false);
    settle();
    EXPECT_FALSE(stage->gate().animated);
}

TEST_F(StageTest, FiguresReactToHoverAndQueuedClicks) {
    // The stage's knot is 4 points: the goat stands at knots 5-6, rows 1-2.
    EXPECT_EQ(stage->locate(QPointF(5 * 4 + 1, 1 * 4 + 1)), (WovenFigureID{false, 1}));
    EXPECT_EQ(stage->locate(QPointF(1, 3 * 4 + 1)), (WovenFigureID{false, 0}));
    EXPECT_EQ(stage->locate(QPointF(9 * 4 + 1, 1)), std::nullopt);
    stage->hover({false, 0});  // the rock has no reactions
    EXPECT_TRUE(stage->plays().empty());
    stage->hover({false, 1});
    ASSERT_EQ(stage->plays().size(), 1u);
    EXPECT_EQ(stage->plays().at({false, 1}).play.kind, WovenReactionKind::hover);
    stage->click({false, 1});
    stage->click({false, 1});  // waits for the first click
    EXPECT_EQ(stage->plays().at({false, 1}).play.kind, WovenReactionKind::click);
    const std::int64_t first = stage->plays().at({false, 1}).play.token;
    advance(200ms);
    ASSERT_EQ(stage->plays().size(), 1u);
    EXPECT_NE(stage->plays().at({false, 1}).play.token, first);
    advance(200ms);
    EXPECT_TRUE(stage->plays().empty());
}

class HitWindow : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(WovenHitViewTest, ReportsEachEnteredFigureOnceAndClicksOfThePressedFigure) {
    HitWindow window;
    window.resize(100, 40);
    auto* hits = new WovenHitView(&window);
    hits->setGeometry(0, 0, 100, 40);
    std::vector<std::int64_t> hovers, clicks;
    hits->setFunctions(
        [](QPointF p) -> std::optional<WovenFigureID> {
            if (p.x() < 20) return WovenFigureID{false, 0};
            if (p.x() < 40) return WovenFigureID{false, 1};
            return std::nullopt;
        },
        [&](WovenFigureID id) { hovers.push_back(id.index); }, [&](WovenFigureID id) { clicks.push_back(id.index); });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (int x : {5, 10, 25, 60, 15}) QTest::mouseMove(hits, QPoint(x, 10));
    EXPECT_EQ(hovers, (std::vector<std::int64_t>{0, 1, 0}));
    QTest::mousePress(hits, Qt::LeftButton, {}, QPoint(5, 10));
    QTest::mouseRelease(hits, Qt::LeftButton, {}, QPoint(30, 10));
    QTest::mousePress(hits, Qt::LeftButton, {}, QPoint(25, 10));
    QTest::mouseRelease(hits, Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_EQ(clicks, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(hits->pressed(), std::nullopt);
    // Off the figures the press goes on to the window beneath.
    QTest::mousePress(hits, Qt::LeftButton, {}, QPoint(70, 10));
    QTest::mouseRelease(hits, Qt::LeftButton, {}, QPoint(70, 10));
    EXPECT_EQ(window.presses, 1);
    EXPECT_EQ(clicks.size(), 1u);
}

TEST(WovenMotifTest, TheRoomOfItsMovesAndAMissingMotif) {
    const std::vector<MotifStep> idle = {{0, -1, 0, 0}, {0, 2, 0, 0}};
    EXPECT_EQ(motionRoom(idle, false), (MotionRoom{0, 1, 0, 2}));
    EXPECT_EQ(motionRoom(idle, true), (MotionRoom{0, 2, 0, 1}));
    EXPECT_EQ(motionRoom({}, false), MotionRoom{});
    const auto plan = WovenMotif::plan({"goat", 3, "hop", 0, {}, false}, testBook(), WovenPage::dark);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->width, 3);   // the hover's step right
    EXPECT_EQ(plan->height, 3);  // the idle hop up
    EXPECT_EQ(plan->actors[0].x, 0);
    EXPECT_EQ(plan->actors[0].y, 1);
    EXPECT_NE(WovenMotif::plan({"goat", 3, "hop", 10, {}, false}, testBook(), WovenPage::dark)->id, plan->id);
    EXPECT_EQ(WovenMotif::plan({"yak", 3, {}, 0, {}, false}, testBook(), WovenPage::dark), std::nullopt);
    WovenMotif missing({"yak", 3, {}, 0, {}, false}, {}, testBook(), {});
    EXPECT_EQ(missing.size(), QSize(0, 0));
    WovenMotif goat({"goat", 3, "hop", 0, {}, false}, {}, testBook(), {});
    EXPECT_EQ(goat.layoutKnots(), QSize(2, 3));
}

// A window of woven views on a hand-driven clock, run instant by instant as Qt's loop would.
class WakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::MotionSettings::setAppReduceMotion(false);
        ui::MotionSettings::setSystemReduceMotion(false);
        column = new QVBoxLayout(&window);
    }
    void TearDown() override { loop.runUntilIdle(); }
    void show(int width) {
        window.resize(width, window.sizeHint().height());
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        settle();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            loop.runUntilIdle();
        }
    }
    // The instants within d at which the clock fired.
    std::int64_t run(std::chrono::seconds d) {
        std::int64_t instants = 0;
        Duration left = d;
        while (const std::optional<Duration> due = clock.nextDue()) {
            if (*due > left) break;
            loop.advance(*due);
            left -= *due;
            ++instants;
            settle();
        }
        loop.advance(left);
        settle();
        return instants;
    }

    ManualClock clock;
    RunLoop loop{clock};
    QWidget window;
    QVBoxLayout* column = nullptr;
};

TEST_F(WakeTest, ScenesShareAGridOfTenFramesASecondAndSleepWhileHidden) {
    auto* landscape = new WovenScene(WovenSceneKind::landscape, 2, {}, WovenStageView::Options{&loop});
    auto* strip = new WovenScene(WovenSceneKind::caravan, 2, {}, WovenStageView::Options{&loop});
    strip->setFixedWidth(400);
    column->addWidget(landscape);
    column->addWidget(strip);
    show(1100);
    const WovenStageView& land = landscape->stage();
    const WovenStageView& caravan = strip->stage();
    run(10s);  // past the figures' delays
    std::int64_t woke = land.wakes() + caravan.wakes();
    const std::int64_t instants = run(60s);
    EXPECT_LE(instants, 600);
    // Both stages wake, and mostly together.
    EXPECT_GT(land.wakes() + caravan.wakes() - woke, instants);
    EXPECT_GT(caravan.wakes(), 0);

    for (const bool minimise : {false, true}) {
        if (minimise) {
            window.showMinimized();
        } else {
            window.hide();
        }
        settle();
        EXPECT_FALSE(land.gate().running) << minimise;
        woke = land.wakes() + caravan.wakes();
        const std::int64_t arms = land.timerArms() + caravan.timerArms();
        EXPECT_EQ(run(60s), 0) << minimise;
        EXPECT_EQ(land.wakes() + caravan.wakes(), woke) << minimise;
        EXPECT_EQ(land.timerArms() + caravan.timerArms(), arms) << minimise;
        window.showNormal();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        settle();
        EXPECT_GT(run(10s), 0) << minimise;
    }
}

TEST_F(WakeTest, EveryNewChatCharacterIdlesAtAboutAStepInFiveSeconds) {
    auto defaults = UserDefaults::inMemory();
    NewChatCharacters characters(*defaults, NewChatCharacters::defaultsKey, MotifBook::orvan(),
                                 [](std::size_t) { return 0; });
    auto* chat = new WovenNewChat("chat", characters, {}, WovenStageView::Options{&loop});
    column->addWidget(chat);
    show(300);
    for (const std::string& name : NewChatCharacter::candidates(MotifBook::orvan())) {
        characters.setFixed(name);
        chat->setChat(name);  // a chat of its own: the new character's view
        settle();
        auto* motif = chat->findChild<WovenMotif*>();
        ASSERT_TRUE(motif && motif->stage()) << name;
        ASSERT_EQ(chat->character(), name);
        const WovenStageView& stage = *motif->stage();
        const std::int64_t wakes = stage.wakes();
        run(120s);
        // At most 0.2 changes a second over whole cycles (the last cycle may have begun within the span), and
        // the loop still plays: several cycles in two minutes.
        EXPECT_LE(stage.wakes() - wakes, 24 + 9) << name;
        EXPECT_GT(stage.wakes() - wakes, 12) << name;
    }
}

// On the system clock the stage's timer is Qt's own: the scene steps under Qt's event loop alone, with the
// app's main loop never drained (a timer of that loop would wake another thread first, which hands it over).
TEST(WovenSystemClockTest, TheSceneStepsUnderQtsEventLoopAlone) {
    ui::MotionSettings::setAppReduceMotion(false);
    ui::MotionSettings::setSystemReduceMotion(false);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* landscape = new WovenScene(WovenSceneKind::landscape, 2, {});
    column->addWidget(landscape);
    window.resize(1100, window.sizeHint().height());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const WovenStageView& stage = landscape->stage();
    // The figures' first steps come within a few seconds; each wakes the stage and repaints what moved.
    for (int i = 0; i < 100 && stage.wakes() < 3; ++i) QTest::qWait(100);
    EXPECT_GE(stage.wakes(), 3);
    const std::int64_t paints = stage.paints();
    for (int i = 0; i < 100 && stage.paints() == paints; ++i) QTest::qWait(100);
    EXPECT_GT(stage.paints(), paints);
    window.showMinimized();
    QTest::qWait(50);
    const std::int64_t minimised = stage.wakes();
    QTest::qWait(1000);
    EXPECT_LE(stage.wakes(), minimised + 1) << "woke while minimised";
}

TEST(WovenNewChatTest, EachNewChatGetsAnotherCharacter) {
    auto defaults = UserDefaults::inMemory();
    NewChatCharacters characters(*defaults, NewChatCharacters::defaultsKey, MotifBook::orvan(),
                                 [](std::size_t) { return 0; });
    WovenNewChat view("one", characters, {});
    ASSERT_TRUE(view.character());
    const std::string first = *view.character();
    view.setChat("two");
    ASSERT_TRUE(view.character());
    EXPECT_NE(*view.character(), first);
    const QSizeF box = WovenNewChat::size(3, 2);
    EXPECT_GE(view.width(), static_cast<int>(box.width()));
    EXPECT_GT(box.height(), 0);
}

}  // namespace
}  // namespace orvan
