/*
 * Drives the real account window with mouse clicks over fake account, settings and statistics
 * objects, then checks the pane, page and visibility that result. The fixture signs an account in
 * and builds a window without optional panes; one case replaces it with a window that has three.
 * Work the window starts runs on a loop that the tests advance themselves, so a case drains the
 * loop before it counts refreshes, requests or sign-outs.
 */
#include "app/settings/AccountWindow.h"
#include "tests/support/app/FakeRecordings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include "account/views/SignOutDialogView.h"
#include "app/launch/NotYetBuilt.h"
#include "app/settings/AccountWindowSources.h"
#include "tests/support/account/AccountViewFakes.h"
#include "tests/support/account/UsageFakes.h"
#include "ui/design/OrvanCard.h"
#include "ui/design/TextView.h"
#include "ui/qt/HostWindow.h"

namespace orvan {
namespace {

// Looks through the whole application's top-level widgets, so a second window would be counted
// even though AccountWindow points to just one. Hidden windows are left out.
int accountWindowsOnScreen() {
    int count = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "accountWindow" && top->isVisible()) ++count;
    return count;
}

// A signed-in account with its statistics, and the window over the app's own sign-out sources with nothing
// running.
struct AccountWindowTest : ::testing::Test, testing::UsageWorld {
    FakeAccountViewSource views;
    // Hides the member of the same name in UsageWorld, which is why the usage settings are written
    // UsageWorld::settings below.
    FakeAccountPaneSettings settings;
    ServiceGaps gaps;
    testing::FakeRecordings recordings;
    struct NoFolderWork final : FolderWork {
        bool folderWorkRunning() const override { return false; }
        int localRunning() const override { return 0; }
    } folders;
    int signOuts = 0;
    int signInRequests = 0;
    // Declared after the fakes and the counter it refers to, so they exist before it and outlive
    // it.
    AppSignOutSources signOutSources{recordings, folders, [] { return false; }, [this] { ++signOuts; }};
    std::unique_ptr<AccountWindow> window;

    AccountWindowTest() {
        views.phaseValue = AccountPhase::signedIn;
        views.sessionValue = testing::usageSession();
        // Has to come before options(), which dereferences usage.
        make();
        window = std::make_unique<AccountWindow>(options());
    }
    // The four pane factories are left empty, so a window made from these options has just the
    // Account and Usage tabs.
    AccountWindow::Options options() {
        return AccountWindow::Options{
            .account = views,
            .settings = settings,
            .usage = *usage,
            .usageSettings = UsageWorld::settings,
            .usageSources = sources,
            .signOut = signOutSources,
            .clock = clock,
            .loop = loop,
            .portal = AccountPortalLinks{[] { return *URL::parse("https://portal.test/"); },
                                         [](std::string_view) { return *URL::parse("https://portal.test/"); },
                                         [](bool) { return *URL::parse("https://portal.test/"); }},
            .openURL = [](const URL&) {},
            .computerName = [] { return std::optional<std::string>("studio"); },
            .locale = "en_US",
            .showSignIn = [this] { ++signInRequests; }};
    }
    ~AccountWindowTest() override {
        // The window goes while the fakes it observes still exist; the loop is then drained of
        // whatever was left queued.
        window.reset();
        loop.runUntilIdle();
    }

    template <class W>
    W* find(const char* name) const {
        // Needs a window already made by show(), since window() is null before. A null name
        // matches any object name, which is how the tests find the stack.
        return window->window()->findChild<W*>(name);
    }
};

TEST_F(AccountWindowTest, OpensOnceAndASecondShowBringsTheOpenWindowForward) {
    window->show();
    ui::HostWindow* first = window->window();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "Account");
    loop.runUntilIdle();
    EXPECT_EQ(settings.refreshes, 1) << "the account pane refreshes the settings when it comes on screen";

    // Covers both ways to show again: first from hidden, then while already visible. Neither may
    // build another window.
    first->hide();
    window->show();
    window->show();
    EXPECT_EQ(window->window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(accountWindowsOnScreen(), 1);
    EXPECT_EQ(signInRequests, 0);
}

TEST_F(AccountWindowTest, UsageIsReachableFromTheAccountPaneAndTheTabs) {
    window->show();
    auto* stack = find<QStackedWidget>(nullptr);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->currentWidget()->objectName(), "accountPane");

    // This button belongs to the account pane and takes the showUsage callback; the tabs, named
    // accountTab and usageTab, are clicked further down.
    QTest::mouseClick(find<QPushButton>("usage"), Qt::LeftButton);
    EXPECT_EQ(window->pane(), AccountWindow::Pane::usage);
    EXPECT_EQ(stack->currentWidget()->objectName(), "usagePane");
    loop.runUntilIdle();
    EXPECT_EQ(UsageWorld::settings.accessRefreshes, 1) << "the usage pane refreshes access when shown";

    QTest::mouseClick(find<QPushButton>("accountTab"), Qt::LeftButton);
    EXPECT_EQ(stack->currentWidget()->objectName(), "accountPane");
    QTest::mouseClick(find<QPushButton>("usageTab"), Qt::LeftButton);
    EXPECT_EQ(stack->currentWidget()->objectName(), "usagePane");
}

TEST_F(AccountWindowTest, TheMonthLineFollowsTheStatistics) {
    window->show();
    loop.runUntilIdle();
    const auto* month = find<ui::OrvanCardRow>("month");
    ASSERT_NE(month, nullptr);
    EXPECT_TRUE(month->subtitleView()->text().contains("0 actions")) << month->subtitleView()->text().toStdString();
    EXPECT_EQ(account.transport->requestCount(), 1u) << "opening fetches the month";

    // The loop is not run between the record and the check, so the new count must reach the row
    // synchronously, through the window's statistics subscription.
    usage->record(TimeSaved::Event::clipboardPaste());
    EXPECT_TRUE(month->subtitleView()->text().contains("1 action")) << month->subtitleView()->text().toStdString();
}

TEST_F(AccountWindowTest, SignOutButtonOpensTheDialogWithNothingRunning) {
    window->show();
    QTest::mouseClick(find<QPushButton>("signOut"), Qt::LeftButton);
    SignOutDialogView* dialog = window->signOutDialog().panel();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // A default SignOutWork stands for nothing to wait for, matching the idle recordings and
    // folder fakes.
    EXPECT_EQ(dialog->work(), SignOutWork{});
    // Opening the dialog must not sign out by itself; the count goes from 0 to 1 after the confirm
    // button and a run of the loop.
    EXPECT_EQ(signOuts, 0);

    QTest::mouseClick(dialog->findChild<QPushButton*>("signOutConfirm"), Qt::LeftButton);
    loop.runUntilIdle();
    EXPECT_EQ(signOuts, 1);
}

TEST_F(AccountWindowTest, SignedOutItAsksForTheSignInGateAndASignOutHidesIt) {
    window->show();
    // The phase is changed before the notification because the window reads it inside the
    // callback. The hiding is synchronous, so the loop need not run.
    views.phaseValue = AccountPhase::signedOut;
    views.sessionValue.reset();
    views.changed.notify();
    EXPECT_FALSE(window->window()->isVisible());

    // Signed out, show() returns before presenting, so the window made earlier stays hidden and
    // just the request count rises.
    window->show();
    EXPECT_EQ(signInRequests, 1);
    EXPECT_FALSE(window->window()->isVisible());
}

TEST_F(AccountWindowTest, EachHostedPaneHasItsTabAndAnAbsentPaneFallsBackToTheAccount) {
    // No clipboard pane: the panes after it must still land on their own pages.
    AccountWindow::Options withPanes = options();
    // Returns a factory for a named widget. The widget has no parent until the window puts it into
    // a page's layout.
    const auto pane = [](const char* name) {
        return [name] {
            auto* widget = new QWidget;
            widget->setObjectName(name);
            return widget;
        };
    };
    // With the clipboard left out, actions, chat and models land on pages 2, 3 and 4, while their
    // enum values are 3, 4 and 5. Using the enum value as the page index would therefore fail
    // here.
    withPanes.makeActionsPane = pane("actionsPage");
    withPanes.makeChatPane = pane("chatPage");
    withPanes.makeModelsPane = pane("modelsPage");
    window = std::make_unique<AccountWindow>(std::move(withPanes));
    window->show();
    auto* stack = find<QStackedWidget>(nullptr);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(find<QPushButton>("clipboardTab"), nullptr);

    const struct {
        const char* tab;
        AccountWindow::Pane pane;
        const char* page;
    } cases[] = {{"modelsTab", AccountWindow::Pane::models, "modelsPage"},
                 {"chatTab", AccountWindow::Pane::chat, "chatPage"},
                 {"actionsTab", AccountWindow::Pane::actions, "actionsPage"},
                 {"usageTab", AccountWindow::Pane::usage, "usagePane"}};
    for (const auto& c : cases) {
        QTest::mouseClick(find<QPushButton>(c.tab), Qt::LeftButton);
        EXPECT_EQ(window->pane(), c.pane) << c.tab;
        QWidget* page = stack->currentWidget();
        // The usage name belongs to the scroll area, which is the stack's page itself; the factory
        // widgets sit deeper, inside a scroll area with another name. Either match counts.
        EXPECT_TRUE(page->objectName() == c.page || page->findChild<QWidget*>(c.page) != nullptr) << c.tab;
    }
    // The loop above ended on usage, so the fallback has to move from page 1 back to page 0.
    window->showPane(AccountWindow::Pane::clipboard);
    EXPECT_EQ(window->pane(), AccountWindow::Pane::account);
    EXPECT_EQ(stack->currentWidget()->objectName(), "accountPane");
}

}  // namespace
}  // namespace orvan
