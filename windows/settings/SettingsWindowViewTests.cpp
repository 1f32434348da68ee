#include "windows/settings/SettingsWindowView.h"

#include <QApplication>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "os/defaults/UserDefaults.h"
#include "ui/design/AppearanceSettings.h"
#include "ui/design/TextView.h"
#include "windows/settings/SettingsNavigation.h"
#include "windows/settings/SettingsWindowController.h"
#include "windows/settings/SettingsWindowModel.h"

namespace orvan {
namespace {

struct SettingsWindowViewTest : ::testing::Test {
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    AppearanceSettings appearance{*defaults};
    SettingsNavigation navigation;
    bool signedIn = true;
    Observable signedInChanged;
    int chatPanesMade = 0;
    std::unique_ptr<SettingsWindowView> view;

    SettingsWindowViewTest() {
        SettingsWindowView::Services services{.navigation = navigation,
                                              .appearance = appearance,
                                              .signedIn = [this] { return signedIn; },
                                              .signedInChanged = &signedInChanged,
                                              .panes = {},
                                              .shortcutsHeader = {}};
        services.panes[SettingsPane::chat] = [this] {
            ++chatPanesMade;
            auto* pane = new QWidget;
            pane->setObjectName("chatPane");
            return pane;
        };
        view = std::make_unique<SettingsWindowView>(std::move(services));
    }
    QWidget* row(SettingsPane pane) const {
        return view->findChild<QWidget*>(QString::fromStdString("pane:" + std::string(toString(pane))));
    }
    std::string header() const { return view->findChild<ui::TextView*>("headerTitle")->text().toStdString(); }
};

TEST_F(SettingsWindowViewTest, TypingNarrowsTheListAndReturnOpensTheFirstMatch) {
    QTest::keyClicks(view->searchField(), "key");
    EXPECT_EQ(navigation.search(), "key");
    EXPECT_FALSE(row(SettingsPane::chat)->isVisibleTo(view.get()));
    EXPECT_TRUE(row(SettingsPane::shortcuts)->isVisibleTo(view.get()));
    EXPECT_EQ(navigation.pane(), SettingsPane::general);  // typing alone changes no pane

    navigation.setSearch("");
    QTest::keyClicks(view->searchField(), "search");
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    EXPECT_EQ(navigation.pane(), SettingsPane::chat);
    EXPECT_EQ(header(), "Chat");
    EXPECT_EQ(view->shownContent()->findChild<QWidget*>("chatPane") != nullptr, true);
    EXPECT_TRUE(view->findChild<QWidget*>("scopeTags") != nullptr);
}

// The sidebar is one Tab stop, as the desktops' settings programs have it: its arrow keys choose the pane, which
// shows at once, and the focus goes with the selection.
TEST_F(SettingsWindowViewTest, TheSidebarIsOneTabStopWhoseArrowsShowThePanes) {
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const auto panes = settings_pane::all();
    const auto stops = [&] {
        std::vector<SettingsPane> found;
        for (SettingsPane pane : panes)
            if (row(pane)->focusPolicy() & Qt::TabFocus) found.push_back(pane);
        return found;
    };
    EXPECT_EQ(stops(), std::vector<SettingsPane>{panes[0]});
    row(panes[0])->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(navigation.pane(), panes[1]);
    EXPECT_EQ(view->shownContent()->objectName().toStdString(), "page:" + std::string(toString(panes[1])));
    EXPECT_EQ(QApplication::focusWidget(), row(panes[1]));
    EXPECT_EQ(stops(), std::vector<SettingsPane>{panes[1]});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ(navigation.pane(), panes.back());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);  // the end stays the end
    EXPECT_EQ(navigation.pane(), panes.back());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(navigation.pane(), panes[panes.size() - 2]);
    EXPECT_EQ(QApplication::focusWidget(), row(panes[panes.size() - 2]));
    // Tab leaves the list at once, and for no stop without a ring (the scroll areas around the pane).
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    for (const char* area : {"paneScroll", "windowScroll"})
        EXPECT_NE(QApplication::focusWidget(), view->findChild<QWidget*>(area)) << area;
    for (SettingsPane pane : panes) EXPECT_NE(QApplication::focusWidget(), row(pane));
}

TEST_F(SettingsWindowViewTest, SignedOutPanesShowTheGateWithTheirHeaderAndComeBackOnSignIn) {
    signedIn = false;
    signedInChanged.notify();
    QTest::mouseClick(row(SettingsPane::chat), Qt::LeftButton);
    EXPECT_EQ(navigation.pane(), SettingsPane::chat);
    EXPECT_EQ(view->shownContent()->objectName(), "signInGate");
    EXPECT_EQ(header(), "Chat");
    EXPECT_EQ(chatPanesMade, 0);

    signedIn = true;
    signedInChanged.notify();
    EXPECT_EQ(view->shownContent()->objectName(), "page:chat");
    navigation.setPane(SettingsPane::appearance);
    navigation.setPane(SettingsPane::chat);
    EXPECT_EQ(chatPanesMade, 1);  // made once, kept

    // A pane this build has no view for says so.
    navigation.setPane(SettingsPane::recordings);
    EXPECT_EQ(view->shownContent()->objectName(), "page:recordings");
}

TEST_F(SettingsWindowViewTest, AllActionsEndsTheEditAndLeavesTheHeader) {
    navigation.setPane(SettingsPane::actions);
    navigation.setEditing(ActionEditTarget::newAction(std::nullopt));
    EXPECT_EQ(header(), "Actions · New action");
    auto* back = view->findChild<QPushButton*>("allActions");
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_FALSE(navigation.editing());
    EXPECT_EQ(header(), "Actions");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->findChild<QPushButton*>("allActions"), nullptr);
}

TEST_F(SettingsWindowViewTest, CtrlWClosesTheWindowFromTheSearchField) {
    view->show();
    ASSERT_TRUE(view->isVisible());
    QTest::keyClick(view->searchField(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(view->isVisible());
}

TEST_F(SettingsWindowViewTest, EscapeClearsTheSearchFirstAndThenClosesTheWindow) {
    view->show();
    view->searchField()->setFocus();
    QTest::keyClicks(view->searchField(), "app");
    QTest::keyClick(view->searchField(), Qt::Key_Escape);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->searchField()->text().isEmpty());
    QTest::keyClick(view->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());

    view->show();
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
}

// A screen smaller than the content: the window fits the screen and scrolls the content, which keeps its size.
TEST_F(SettingsWindowViewTest, OnASmallScreenTheWindowFitsAndScrollsItsContent) {
    view->show();
    const QSize area = view->screen()->availableGeometry().size();
    if (area.width() >= SettingsWindowView::minimumWidth) GTEST_SKIP() << "the test screen holds the whole window";
    view->resize(area);
    QApplication::processEvents();
    EXPECT_LE(view->width(), area.width());
    EXPECT_LE(view->height(), area.height());
    EXPECT_GE(view->findChild<QWidget*>("settingsContent")->width(), SettingsWindowView::minimumWidth);
    EXPECT_GT(view->findChild<QScrollArea*>("windowScroll")->horizontalScrollBar()->maximum(), 0);
    // Placed partly off the screen (as a window manager may, adding its frame): it comes back within it.
    view->move(area.width() / 2, area.height() / 2);
    QApplication::processEvents();
    EXPECT_TRUE(view->screen()->availableGeometry().contains(view->frameGeometry()));
}

// Mapping a window again, the X server reports it for a moment where the window manager has not framed it yet
// (at the screen's corner, its frame above the screen); that report leaves the window where it was put, and once
// the window is on the screen it is brought within it.
TEST_F(SettingsWindowViewTest, AMoveReportedWhileTheWindowIsBeingMappedLeavesItsPlace) {
    const QRect area = view->screen()->availableGeometry();
    const QPoint outside(area.right() - 100, area.bottom() - 100);
    view->move(outside);
    view->show();
    ASSERT_FALSE(view->windowHandle()->isExposed());
    QMoveEvent reported(view->pos(), QPoint());
    QCoreApplication::sendEvent(view.get(), &reported);
    EXPECT_EQ(view->pos(), outside);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QApplication::processEvents();
    EXPECT_TRUE(area.contains(view->frameGeometry()));
}

TEST(SettingsWindowTest, PlacesCentredOnTheScreenShrunkToFit) {
    const WindowRect screen{100, 50, 1600, 1000};
    EXPECT_EQ(SettingsWindowController::place(900, 720, screen), (WindowRect{450, 190, 900, 720}));
    EXPECT_EQ(SettingsWindowController::place(2000, 1200, screen), (WindowRect{100, 50, 1600, 1000}));
    EXPECT_EQ(SettingsWindowController::place(900, 720, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace orvan
