#include "app/permissions/PermissionsWindowModel.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/permissions/PermissionsWindowView.h"
#include "base/async/RunLoop.h"
#include "launcher/foundation/IdentityMove.h"
#include "os/defaults/UserDefaults.h"
#include "os/loginitem/SimulatedLoginItemService.h"
#include "os/settingslinks/SystemSettingsLinks.h"
#include "ui/design/TextView.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;

struct PermissionsTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    SimulatedPermissionsProbe probe;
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
            PermissionsWindowModel::Environment{probe, loginItem, links, clock, loop, [this] { return active; },
                                                [this] { return previews; }},
            moved);
    }
    ~PermissionsTest() override { loop.runUntilIdle(); }
};

TEST_F(PermissionsTest, SectionsAreCompleteByWhatIsAskedFor) {
    probe.trusted = true;
    auto model = makeModel();
    EXPECT_TRUE(model->workComplete());  // no previews: screen capture is not asked for
    previews = true;
    EXPECT_FALSE(model->workComplete());
    probe.screen = true;
    loginItem.setStatus(LoginItemStatus::requiresApproval);
    model->refresh();
    EXPECT_FALSE(model->workComplete());
    EXPECT_TRUE(model->showsLoginRow());
    probe.mic = MicrophoneStatus::authorized;
    probe.audio = SystemAudioPermission::unknown;
    model->refresh();
    EXPECT_FALSE(model->recordingComplete());
    probe.audio = SystemAudioPermission::granted;
    model->refresh();
    EXPECT_TRUE(model->recordingComplete());
}

TEST_F(PermissionsTest, AWaitPollsUntilGrantedAndStopsAtTheLimit) {
    auto model = makeModel();
    model->allowRecording();  // microphone missing: the sound settings open, then the wait
    loop.runUntilIdle();
    EXPECT_EQ(model->running(), 2);
    EXPECT_EQ(opened, std::vector<std::string>{"sound"});
    loop.advance(10s);
    probe.mic = MicrophoneStatus::authorized;
    loop.advance(400ms);
    // Granted: on to other programs' sound, which can only be waited for too.
    EXPECT_EQ(model->microphone(), MicrophoneStatus::authorized);
    EXPECT_EQ(opened.size(), 2u);
    loop.advance(599s);
    EXPECT_EQ(model->running(), 2);
    loop.advance(2s);
    EXPECT_EQ(model->running(), std::nullopt);
    EXPECT_FALSE(model->recordingComplete());
}

TEST_F(PermissionsTest, ComingBackToTheAppEndsTheWaitAndTheNextItemIsAsked) {
    previews = true;
    auto model = makeModel();
    model->allowWork();
    loop.runUntilIdle();
    EXPECT_EQ(opened, std::vector<std::string>{});  // no settings page gates accessibility here
    active = false;                                 // the person went to the settings
    loop.advance(400ms);
    EXPECT_EQ(model->running(), 1);
    active = true;  // and came back
    loop.advance(400ms);
    loop.runUntilIdle();
    EXPECT_EQ(model->running(), 1);  // now waiting on screen capture
    active = false;
    loop.advance(400ms);
    active = true;
    loop.advance(400ms);
    EXPECT_EQ(model->running(), std::nullopt);
}

TEST_F(PermissionsTest, WindowRowsButtonsAndTheAnswer) {
    auto defaults = UserDefaults::inMemory();
    defaults->set(IdentityMove::pendingKey, DefaultsValue::Array{"permissions"});
    PermissionsWindow window(*defaults, [this] { return makeModel(true); });
    window.show();
    window.show();  // one window
    ASSERT_TRUE(window.isShown());
    QWidget* view = window.window();
    EXPECT_EQ(view->findChild<ui::TextView*>("title")->text(), "Allow Orvan again");
    EXPECT_EQ(view->findChild<QWidget*>("screenRecording"), nullptr);
    EXPECT_NE(view->findChild<QWidget*>("accessibility"), nullptr);

    auto allowButtons = view->findChildren<QPushButton*>("allow");
    ASSERT_EQ(allowButtons.size(), 2);
    QTest::mouseClick(allowButtons[0], Qt::LeftButton);
    EXPECT_NE(view->findChild<QWidget*>("work")->findChild<QWidget*>("waiting"), nullptr);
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
    QWidget* view = window.window();
    QCoreApplication::processEvents();
    const int height = view->height();
    EXPECT_EQ(height, view->heightForWidth(view->width()));
    auto accessibility = [&] { return view->findChild<QWidget*>("accessibility"); };
    EXPECT_NE(accessibility()->findChild<QWidget*>("notYet"), nullptr);

    QWidget* row = accessibility();
    probe.trusted = true;  // allowed in the desktop's settings
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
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
