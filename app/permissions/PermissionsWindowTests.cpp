#include "app/permissions/PermissionsWindowModel.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/permissions/PermissionsContent.h"
#include "app/permissions/PermissionsWindowView.h"
#include "base/async/BlockingGuard.h"
#include "base/async/RunLoop.h"
#include "base/async/SerialQueue.h"
#include "launcher/foundation/IdentityMove.h"
#include "os/defaults/UserDefaults.h"
#include "os/loginitem/SimulatedLoginItemService.h"
#include "os/settingslinks/SystemSettingsLinks.h"
#include "ui/design/Spinner.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

// A probe that notes whether each read could block where it ran, and can hold a read until released.
struct WatchedProbe : SimulatedPermissionsProbe {
    std::atomic<int> reads = 0;
    std::atomic<int> readsOnALoopThread = 0;
    std::atomic<bool> holding = false;
    std::atomic<bool> held = false;

    void note() {
        ++reads;
        if (!blockingAllowed()) ++readsOnALoopThread;
        if (!holding) return;
        held = true;
        held.notify_all();
        holding.wait(true);
    }
    bool accessibilityTrusted() override {
        note();
        return SimulatedPermissionsProbe::accessibilityTrusted();
    }
    MicrophoneStatus microphone() override {
        note();
        return SimulatedPermissionsProbe::microphone();
    }
};

struct PermissionsTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    SerialQueue reads;  // where the model reads the desktop's state, off the loop
    WatchedProbe probe;
    SimulatedLoginItemService loginItem;
    std::vector<std::string> opened;
    SystemSettingsLinks links{"GNOME", [this](const std::vector<std::string>& args) {
                                  opened.push_back(args.back());
                                  return true;
                              }};
    bool active = true;
    bool previews = false;

    std::unique_ptr<PermissionsWindowModel> makeModel(bool moved = false) {
        return std::make_unique<PermissionsWindowModel>(
            PermissionsWindowModel::Options{probe, loginItem, links, clock, loop, [this] { return active; },
                                            [this] { return previews; }, &reads},
            moved);
    }
    // Runs the loop until the model waits for nothing but time.
    void settle() {
        loop.runUntilIdle();
        do reads.sync([] {});
        while (loop.runUntilIdle() > 0);
    }
    // Moves time on as RunLoop::advance does, letting each read come back before the next timer.
    void advance(Duration d) {
        settle();
        for (;;) {
            const auto next = clock.nextDue();
            if (!next || *next > d) {
                loop.advance(d);
                settle();
                return;
            }
            loop.advance(*next);
            d -= *next;
            settle();
        }
    }
    ~PermissionsTest() override { settle(); }
};

TEST_F(PermissionsTest, SectionsAreCompleteByWhatIsAskedFor) {
    probe.trusted = true;
    auto model = makeModel();
    settle();
    EXPECT_TRUE(model->workComplete());  // no previews: screen capture is not asked for
    previews = true;
    EXPECT_FALSE(model->workComplete());
    probe.screen = true;
    loginItem.setStatus(LoginItemStatus::requiresApproval);
    model->refresh();
    settle();
    EXPECT_FALSE(model->workComplete());
    EXPECT_TRUE(model->showsLoginRow());
    probe.mic = MicrophoneStatus::authorized;
    probe.audio = SystemAudioPermission::unknown;
    model->refresh();
    settle();
    EXPECT_FALSE(model->recordingComplete());
    probe.audio = SystemAudioPermission::granted;
    model->refresh();
    settle();
    EXPECT_TRUE(model->recordingComplete());
}

// Each section's rows follow the states by permission: a row that comes or goes is inserted or removed where it
// stands, a permission granted changes its row alone, and the other section hears nothing.
TEST_F(PermissionsTest, SectionRowsFollowTheStates) {
    using Diff = ui::RowDiff;
    using Keys = std::vector<std::string>;
    auto model = makeModel();
    settle();
    const ui::KeyedRows<PermissionsContent::Row>& work = model->rows(0);
    const ui::KeyedRows<PermissionsContent::Row>& record = model->rows(1);
    EXPECT_EQ(work.keys(), Keys{"accessibility"});
    EXPECT_EQ(record.keys(), (Keys{"microphone", "otherAppsSound"}));
    int workTold = 0;
    int recordTold = 0;
    auto watchWork = work.observe([&] { ++workTold; });
    auto watchRecord = record.observe([&] { ++recordTold; });

    previews = true;
    probe.trusted = true;
    loginItem.setStatus(LoginItemStatus::requiresApproval);
    model->refresh();
    settle();
    EXPECT_EQ(work.keys(), (Keys{"accessibility", "screenRecording", "loginItems"}));
    EXPECT_EQ(work.lastDiff(), (Diff{.inserted = {1, 2}, .changed = {0}}));
    EXPECT_TRUE(work[0].allowed);
    EXPECT_EQ(recordTold, 0);

    probe.mic = MicrophoneStatus::authorized;
    model->refresh();
    settle();
    EXPECT_EQ(record.lastDiff(), (Diff{.changed = {0}}));
    EXPECT_EQ(workTold, 1);

    loginItem.setStatus(LoginItemStatus::notRegistered);
    model->refresh();
    settle();
    EXPECT_EQ(work.lastDiff(), (Diff{.removed = {2}}));
    EXPECT_EQ(workTold, 2);
    EXPECT_EQ(recordTold, 1);
}

TEST_F(PermissionsTest, AWaitPollsUntilGrantedAndStopsAtTheLimit) {
    auto model = makeModel();
    model->allowRecording();  // microphone missing: the sound settings open, then the wait
    settle();
    EXPECT_EQ(model->running(), 2);
    EXPECT_EQ(opened, std::vector<std::string>{"sound"});
    advance(10s);
    probe.mic = MicrophoneStatus::authorized;
    advance(400ms);
    // Granted: on to other programs' sound, which can only be waited for too.
    EXPECT_EQ(model->microphone(), MicrophoneStatus::authorized);
    EXPECT_EQ(opened.size(), 2u);
    advance(599s);
    EXPECT_EQ(model->running(), 2);
    advance(2s);
    EXPECT_EQ(model->running(), std::nullopt);
    EXPECT_FALSE(model->recordingComplete());
}

TEST_F(PermissionsTest, ComingBackToTheAppEndsTheWaitAndTheNextItemIsAsked) {
    previews = true;
    auto model = makeModel();
    model->allowWork();
    settle();
    EXPECT_EQ(opened, std::vector<std::string>{});  // no settings page gates accessibility here
    active = false;                                 // the person went to the settings
    advance(400ms);
    EXPECT_EQ(model->running(), 1);
    active = true;  // and came back
    advance(400ms);
    EXPECT_EQ(model->running(), 1);  // now waiting on screen capture
    active = false;
    advance(400ms);
    active = true;
    advance(400ms);
    EXPECT_EQ(model->running(), std::nullopt);
    EXPECT_GT(probe.reads, 4);
    EXPECT_EQ(probe.readsOnALoopThread, 0);  // every read ran off the loop
}

TEST_F(PermissionsTest, AModelDestroyedWhileAReadIsInFlightIsSafe) {
    auto model = makeModel();
    probe.holding = true;
    loop.runUntilIdle();  // the first read starts and is held off the loop
    probe.held.wait(false);
    model->allowWork();  // its first read is queued behind the one in flight
    loop.runUntilIdle();
    std::thread release([this] {
        probe.holding = false;
        probe.holding.notify_all();
    });
    model.reset();  // waits for the read in flight, drops the one queued
    release.join();
    settle();
    EXPECT_EQ(probe.reads, 2);  // the first read's two watched answers; the queued read never ran
    EXPECT_TRUE(opened.empty());
}

TEST_F(PermissionsTest, WindowRowsButtonsAndTheAnswer) {
    auto defaults = UserDefaults::inMemory();
    defaults->set(IdentityMove::pendingKey, DefaultsValue::Array{"permissions"});
    PermissionsWindow window(*defaults, [this] { return makeModel(true); });
    window.show();
    window.show();  // one window
    settle();
    ASSERT_TRUE(window.isShown());
    QWidget* view = window.window();
    EXPECT_EQ(view->findChild<ui::TextView*>("title")->text(), "Allow Orvan again");
    EXPECT_EQ(view->findChild<QWidget*>("screenRecording"), nullptr);
    EXPECT_NE(view->findChild<QWidget*>("accessibility"), nullptr);

    auto allowButtons = view->findChildren<QPushButton*>("allow");
    ASSERT_EQ(allowButtons.size(), 2);
    QTest::mouseClick(allowButtons[0], Qt::LeftButton);
    settle();
    QWidget* waiting = view->findChild<QWidget*>("work")->findChild<QWidget*>("waiting");
    ASSERT_NE(waiting, nullptr);
    EXPECT_NE(waiting->findChild<ui::Spinner*>("spinner"), nullptr);  // it spins while the desktop answers
    EXPECT_EQ(waiting->findChild<ui::TextView*>("waitingText")->text(), QString::fromUtf8(PermissionsTexts::waiting));
    auto recordAllow = view->findChild<QWidget*>("record")->findChild<QPushButton*>("allow");
    ASSERT_NE(recordAllow, nullptr);
    EXPECT_FALSE(recordAllow->isEnabled());

    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_FALSE(window.isShown());
    EXPECT_TRUE(IdentityMove::pending(*defaults).empty());
    EXPECT_EQ(defaults->boolValue(IdentityMove::permissionsAnsweredKey), true);
}

TEST_F(PermissionsTest, ComingBackToTheAppShowsWhatWasAllowedMeanwhileWithRoomForEveryRow) {
    auto defaults = UserDefaults::inMemory();
    PermissionsWindow window(*defaults, [this] { return makeModel(); });
    window.show();
    settle();
    QWidget* view = window.window();
    QCoreApplication::processEvents();
    const int height = view->height();
    EXPECT_EQ(height, view->heightForWidth(view->width()));
    auto accessibility = [&] { return view->findChild<QWidget*>("accessibility"); };
    EXPECT_NE(accessibility()->findChild<QWidget*>("notYet"), nullptr);

    QWidget* row = accessibility();
    probe.trusted = true;  // allowed in the desktop's settings
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(accessibility(), row);  // the row stays; its mark changes
    EXPECT_NE(accessibility()->findChild<QWidget*>("allowed"), nullptr);
    EXPECT_EQ(accessibility()->findChild<QWidget*>("notYet"), nullptr);
    EXPECT_NE(view->findChild<QWidget*>("work")->findChild<QWidget*>("allowed"), nullptr);
    EXPECT_EQ(view->height(), height);
}

TEST_F(PermissionsTest, QuittingWithTheWindowOpenIsNoAnswer) {
    auto defaults = UserDefaults::inMemory();
    defaults->set(IdentityMove::pendingKey, DefaultsValue::Array{"permissions"});
    {
        PermissionsWindow window(*defaults, [this] { return makeModel(); });
        window.show();
        EXPECT_EQ(window.window()->findChild<ui::TextView*>("title")->text(), "Allow Orvan");
        window.setTerminating();
        window.close();
    }
    EXPECT_EQ(IdentityMove::pending(*defaults), std::vector<IdentityMove::Step>{IdentityMove::Step::permissions});
}

}  // namespace
}  // namespace orvan
