/*
 * Drives real sidebar widgets over fake services and checks what they do to the window's scene and
 * to the fakes. The fixture supplies the scene, the fakes and a run loop whose clock a test moves
 * by hand. A test clicks or types, then reads the scene's navigation and filter, a widget's state
 * or what a fake recorded. After changing a fake's data a test calls `changed.notify()`, as the
 * running models would, before it looks at the widgets. The toggle is tested apart from the
 * fixture, on a state of its own.
 */
#include "windows/views/Sidebar.h"

#include <QLineEdit>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/support/windows/SidebarTesting.h"
#include "ui/design/Indicators.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/TextView.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowModels.h"
#include "windows/views/SidebarBottomRows.h"
#include "windows/views/SidebarItemRowModel.h"

namespace orvan {
namespace {

using Kinds = LibraryFilter::Kinds;

// A task that is done as soon as it runs; it stands in for a job stream that has ended.
Task<void> nothingMore() { co_return; }

struct SidebarTest : ::testing::Test, testing::SidebarFixture {
    // No event loop runs between tests, so objects given to deleteLater() are deleted here by
    // hand. The run loop is emptied second, so that work left by those deletions also runs while
    // the fixture's members still exist.
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        loop.runUntilIdle();
    }
    std::unique_ptr<Sidebar> make() {
        auto s = std::make_unique<Sidebar>(*scene, sidebarServices());
        s->resize(Sidebar::columnWidth, 640);
        s->show();
        QCoreApplication::processEvents();
        return s;
    }
    // Null when no row has the name, and the tests use the result unchecked: a renamed row crashes
    // them rather than failing an expectation.
    SidebarRowButton* kind(Sidebar& s, const char* name) { return s.findChild<SidebarRowButton*>(name); }
};

TEST_F(SidebarTest, TheKindRowsFollowTheFilterAndAClickOnTheShownKindGoesBackToAll) {
    auto sidebar = make();
    EXPECT_FALSE(kind(*sidebar, "kind:chats")->selected());
    // Starting from another section shows that the click itself moves the window: activity becomes
    // canvas here, while the second click, which takes the filter back to all, must leave activity
    // in place.
    scene->navigation().setSection(MainNavigation::Section::activity);
    QTest::mouseClick(kind(*sidebar, "kind:canvases"), Qt::LeftButton);
    EXPECT_EQ(scene->sidebar().filter().kinds, Kinds::canvases);
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::canvas);
    EXPECT_TRUE(kind(*sidebar, "kind:canvases")->selected());

    scene->navigation().setSection(MainNavigation::Section::activity);
    QTest::mouseClick(kind(*sidebar, "kind:canvases"), Qt::LeftButton);
    EXPECT_EQ(scene->sidebar().filter().kinds, Kinds::all);
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::activity);
    EXPECT_FALSE(kind(*sidebar, "kind:canvases")->selected());
    // The return to all must also reach the stored defaults, not just the filter in memory.
    auto stored = LibraryFilter::decode(*defaults->data(SidebarState::filterKey));
    EXPECT_EQ(stored->kinds, Kinds::all);

    QTest::mouseClick(kind(*sidebar, "kind:chats"), Qt::LeftButton);
    // The whole list is compared, so this also proves that the two clicks on canvases asked
    // nothing of the chats service.
    EXPECT_EQ(chats.calls, (std::vector<std::string>{"newChat"}));
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::chat);
}

// A part shown before it has a parent flashes up as a window of its own, and the app takes it for the window the
// person met last: bringing the app forward then asked that part, by then a child, for a native window, which
// made the whole main window native (and its focus ring a window taking the clicks meant for the rows).
TEST_F(SidebarTest, MakingTheSidebarShowsNoWindowOfItsOwn) {
    struct ShownWindows : QObject {
        QStringList names;
        // Installed on the application, the filter sees the events of the other widgets too. It
        // returns false so that each event still reaches its widget, and notes just those widgets
        // that are windows at the moment they are shown.
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Show)
                if (auto* widget = qobject_cast<QWidget*>(watched); widget != nullptr && widget->isWindow())
                    names << widget->metaObject()->className() + QStringLiteral(" ") + widget->objectName();
            return false;
        }
    } shown;
    qApp->installEventFilter(&shown);
    // Built without make(), whose show() would put the sidebar itself on the list.
    auto sidebar = std::make_unique<Sidebar>(*scene, sidebarServices());
    qApp->removeEventFilter(&shown);
    EXPECT_EQ(shown.names, QStringList());
    // The sidebar is still hidden, so isVisible() would be false for its parts. isVisibleTo() asks
    // whether the part would appear once the sidebar does, which rules out passing the test by
    // leaving the part hidden.
    EXPECT_TRUE(sidebar->findChild<QWidget*>("settingsKey")->isVisibleTo(sidebar.get()));
}

TEST_F(SidebarTest, NewChatAndNewCanvasMoveTheWindow) {
    auto sidebar = make();
    scene->navigation().setSection(MainNavigation::Section::activity);
    QTest::mouseClick(sidebar->findChild<SidebarIconButton*>("newChat"), Qt::LeftButton);
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::chat);
    EXPECT_EQ(chats.calls, (std::vector<std::string>{"newChat"}));
    QTest::mouseClick(sidebar->findChild<SidebarIconButton*>("newCanvas"), Qt::LeftButton);
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::canvas);
    // The section alone would not tell a new canvas from one already open, so the route is checked
    // as well.
    EXPECT_NE(scene->canvas().routeText()->find("\"view\":\"new\""), std::string::npos);
}

TEST_F(SidebarTest, ARunningCaptureBringsTheBackButtonAndDisablesNewRecording) {
    auto sidebar = make();
    auto* back = sidebar->findChild<SidebarIconButton*>("backToRecording");
    auto* add = sidebar->findChild<SidebarIconButton*>("newRecording");
    EXPECT_FALSE(back->isVisible());
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(scene->navigation().overlay(), MainNavigation::Overlay::newRecording(false));

    recordings.capture = SidebarRecordings::Capture{"Standup", true, 12};
    // Setting the fake's field tells nobody; the notification makes the sidebar read it again. The
    // checks follow with no event processing between, so the buttons have to change within the
    // call.
    recordings.changed.notify();
    EXPECT_TRUE(back->isVisible());
    EXPECT_FALSE(add->isEnabled());
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(scene->navigation().page(), MainNavigation::Page::recorder());

    recordings.capture.reset();
    recordings.changed.notify();
    EXPECT_FALSE(back->isVisible());
    EXPECT_TRUE(add->isEnabled());
}

TEST_F(SidebarTest, TheSearchFieldEndsInItsKeyOrAClearButton) {
    auto sidebar = make();
    QLineEdit* field = sidebar->searchField();
    auto* key = sidebar->findChild<ui::Kbd*>("searchKey");
    auto* clear = sidebar->findChild<QWidget*>("clearSearch");
    EXPECT_EQ(key->text(), QKeySequence("Ctrl+K").toString(QKeySequence::NativeText));
    EXPECT_TRUE(key->isVisible());
    EXPECT_FALSE(clear->isVisible());

    QTest::keyClicks(field, "q");
    EXPECT_FALSE(key->isVisible());
    EXPECT_TRUE(clear->isVisible());
    // Read straight after the key press without advancing the loop: a delay added to the search
    // would break this line.
    EXPECT_EQ(library.lastSearch, "q");
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(field->text().isEmpty());

    field->setFocus();
    QTest::keyClicks(field, "ab");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(field->hasFocus());
}

// The window's own Escape (closing a dialog, leaving a page) waits while the search has text to clear.
TEST_F(SidebarTest, EscapeInASearchWithTextClearsItBeforeTheWindowsEscapeKey) {
    auto sidebar = make();
    int windowEscapes = 0;
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), sidebar.get());
    // A window shortcut fires only in the active window, so without the wait below the count could
    // stay at 0 for the wrong reason.
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, [&windowEscapes] { ++windowEscapes; });
    sidebar->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sidebar.get()));
    QLineEdit* field = sidebar->searchField();
    field->setFocus();
    QTest::keyClicks(field, "ab");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(windowEscapes, 0);
    // The first Escape may have taken the focus from the field, so it is given back. With the text
    // now empty the same key has to reach the shortcut, and the count goes from 0 to 1.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(windowEscapes, 1);
}

TEST_F(SidebarTest, AFocusRequestFocusesTheFieldAfterAShortWait) {
    auto sidebar = make();
    // Qt reports a focus widget only for the active window, which the last check relies on.
    sidebar->activateWindow();
    scene->sidebar().setFocusingSearch(true);
    // Stops one millisecond short of the delay, where the request must still stand; the next
    // millisecond completes it exactly. This pins the delay from both sides without real waiting.
    loop.advance(Sidebar::focusDelay - std::chrono::milliseconds(1));
    EXPECT_TRUE(scene->sidebar().focusingSearch());
    loop.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(scene->sidebar().focusingSearch());
    EXPECT_EQ(QApplication::focusWidget(), sidebar->searchField());
}

TEST_F(SidebarTest, TheAccountRowNamesTheAccountAndTheBadgesFollowTheJobs) {
    displayName = std::nullopt;
    email = "ada@example.com";
    // Declared before the sidebar, so it outlives the hook that writes to it by reference.
    std::function<void(const JobGroups&)> publish;
    auto services = sidebarServices();
    // Keeps the sidebar's callback and returns a finished task, which lets the test publish job
    // maps whenever it likes.
    services.followJobs = [&publish](std::function<void(const JobGroups&)> update) {
        publish = std::move(update);
        return nothingMore();
    };
    Sidebar sidebar(*scene, services);
    // Set after the sidebar was built, so the row for c1 depends on the notification that follows.
    library.shown.sections = {{"", {testing::item(LibraryItem::Kind::chat, "c1")}}};
    library.changed.notify();
    sidebar.show();
    loop.runUntilIdle();
    // With no display name the row falls back to the e-mail address.
    EXPECT_EQ(sidebar.findChild<ui::TextView*>("profileName")->text(), "ada@example.com");
    QTest::mouseClick(sidebar.findChild<QWidget*>("profileButton"), Qt::LeftButton);
    QTest::mouseClick(sidebar.findChild<QWidget*>("settingsRow"), Qt::LeftButton);
    EXPECT_EQ(shown, (std::vector<std::string>{"account", "settings"}));

    ASSERT_TRUE(publish);
    Job running;
    running.state.phase = JobPhase::running;
    // The map's key has to match the row's item: a running job under chat c1 puts the badge in
    // `row:c1`.
    publish(JobGroups{{ItemRef::chat("c1"), {running}}});
    EXPECT_NE(sidebar.findChild<QWidget*>("row:c1")->findChild<ui::TextView*>("badge"), nullptr);
}

TEST(SidebarToggle, ShownOnlyWhenSignedInAndItsLabelFollowsTheSidebar) {
    auto defaults = UserDefaults::inMemory();
    SidebarState state(*defaults);
    SidebarToggle toggle(state, false);
    EXPECT_EQ(toggle.button(), nullptr);
    toggle.setSignedIn(true);
    ASSERT_NE(toggle.button(), nullptr);
    EXPECT_EQ(toggle.button()->accessibleName(), "Hide sidebar");
    EXPECT_TRUE(toggle.button()->toolTip().startsWith("Hide sidebar "));
    EXPECT_EQ(toggle.button()->width(), 24);
    toggle.button()->click();
    EXPECT_TRUE(state.collapsed());
    // The button is fetched anew after each change of state, so the test holds no pointer to one
    // the toggle may have replaced.
    ASSERT_NE(toggle.button(), nullptr);
    EXPECT_EQ(toggle.button()->accessibleName(), "Show sidebar");
    EXPECT_EQ(toggle.button()->width(), 28);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace orvan
