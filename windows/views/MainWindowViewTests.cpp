#include "windows/views/MainWindowView.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QShortcut>

#include <gtest/gtest.h>

#include "ui/design/MotionSettings.h"
#include "ui/design/TextView.h"
#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowModels.h"
#include "windows/views/Sidebar.h"
#include "windows/views/SidebarTesting.h"

namespace orvan {
namespace {

using Section = MainNavigation::Section;

struct MainWindowTest : ::testing::Test, testing::SidebarFixture {
    std::vector<std::string> made;
    int connects = 0;
    MainWindowParts parts() {
        MainWindowParts p;
        p.signInGate = [this](QWidget* parent) {
            made.push_back("gate");
            return new QWidget(parent);
        };
        p.section = [this](Section section, WindowScene&, QWidget* parent) -> QWidget* {
            if (section == Section::activity) return nullptr;  // not built yet: a placeholder
            made.push_back(sectionTitle(section));
            return new QWidget(parent);
        };
        p.connectChat = [this](WindowScene&) { ++connects; };
        return p;
    }
    std::unique_ptr<MainWindowView> make(bool signedIn) {
        auto view = std::make_unique<MainWindowView>(*scene, sidebarServices(), parts(), signedIn);
        view->resize(900, 600);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        loop.runUntilIdle();
    }
    static void press(QShortcut* key) { QMetaObject::invokeMethod(key, "activated"); }
};

TEST_F(MainWindowTest, SignedOutShowsOnlyTheGate) {
    auto view = make(false);
    EXPECT_EQ(made, (std::vector<std::string>{"gate"}));
    EXPECT_NE(view->findChild<QWidget*>("signInGate"), nullptr);
    EXPECT_EQ(view->sidebarView(), nullptr);
    EXPECT_EQ(connects, 0);
    EXPECT_FALSE(view->newChatKey()->isEnabled());
    EXPECT_GE(view->minimumWidth(), 760);
    EXPECT_GE(view->minimumHeight(), 520);

    view->setSignedIn(true);
    EXPECT_NE(view->sidebarView(), nullptr);
    EXPECT_EQ(connects, 1);
    view->setSignedIn(false);
    view->setSignedIn(true);
    EXPECT_EQ(connects, 2);  // signing in again builds the layout anew
}

TEST_F(MainWindowTest, EachSectionShowsItsView) {
    auto view = make(true);
    EXPECT_EQ(view->detail()->objectName(), "detail:chat");
    for (const Section section :
         {Section::recordings, Section::canvas, Section::recentlyDeleted, Section::discover, Section::chat}) {
        scene->navigation().setSection(section);
        EXPECT_EQ(made.back(), sectionTitle(section));
    }
    scene->navigation().setSection(Section::activity);
    EXPECT_EQ(view->detail()->objectName(), "detail:activity");
    EXPECT_EQ(view->detail()->findChild<ui::TextView*>("placeholder")->text(), "Activity");
}

TEST_F(MainWindowTest, ACollapsedWindowKeepsItsKeysAndLoadsTheLibraryOnce) {
    scene->sidebar().setCollapsed(true);
    auto view = make(true);
    loop.runUntilIdle();
    EXPECT_EQ(library.calls, (std::vector<std::string>{"reload"}));
    EXPECT_FALSE(view->sidebarView()->isVisible());
    EXPECT_TRUE(view->newChatKey()->isEnabled());

    scene->navigation().present(MainNavigation::Overlay::importAudio());
    scene->navigation().setSection(Section::activity);
    press(view->newChatKey());
    EXPECT_EQ(scene->navigation().section(), Section::chat);
    EXPECT_EQ(scene->navigation().overlay(), std::nullopt);
    EXPECT_EQ(chats.calls, (std::vector<std::string>{"newChat"}));

    press(view->newCanvasKey());
    EXPECT_EQ(scene->navigation().section(), Section::canvas);

    ui::MotionSettings::appReduceMotion().set(true);
    press(view->searchKey());
    ui::MotionSettings::appReduceMotion().set(false);
    EXPECT_FALSE(scene->sidebar().collapsed());
    EXPECT_TRUE(view->sidebarView()->isVisible());
    EXPECT_FALSE(view->newChatKey()->isEnabled());
    view->activateWindow();
    loop.advance(Sidebar::focusDelay);
    EXPECT_EQ(QApplication::focusWidget(), view->sidebarView()->searchField());

    // Collapsing again later does not reload from here (the sidebar's list loaded once it showed).
    const auto loads = library.calls.size();
    scene->sidebar().setCollapsed(true);
    loop.runUntilIdle();
    EXPECT_EQ(library.calls.size(), loads);
}

TEST_F(MainWindowTest, ADeleteRequestOpensTheDialogAndClosingItEndsTheRequest) {
    auto view = make(true);
    EXPECT_EQ(view->deleteDialog(), nullptr);
    scene->sidebar().setDeleting(DeleteRequest{testing::item(LibraryItem::Kind::canvas, "k1", "Plan"), false});
    ASSERT_NE(view->deleteDialog(), nullptr);
    EXPECT_TRUE(view->deleteDialog()->isVisible());
    view->deleteDialog()->reject();
    EXPECT_EQ(scene->sidebar().deleting(), std::nullopt);
    EXPECT_EQ(view->deleteDialog(), nullptr);
}

}  // namespace
}  // namespace orvan
