/*
 * Builds whole main windows over the shared fixture's scene and fake services, then drives them by
 * changing the scene or sending keys and clicks. Results are read back from three places: the
 * scene, the call lists the fakes keep, and the widgets, found by accessor or object name. The
 * window's factories are replaced by ones that log what they make, so a test can tell a view was
 * really built. Two kinds of waiting work matter for order: Qt's own events, and the tasks on the
 * fixture's loop, which a test runs before it checks loaded rows or delayed focus.
 */
#include "windows/views/MainWindowView.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "base/async/BlockingGuard.h"
#include "core/jobs/CopyTable.h"
#include "tests/support/windows/SidebarTesting.h"
#include "ui/design/FocusRing.h"
#include "ui/design/Indicators.h"
#include "ui/design/MotionSettings.h"
#include "ui/design/OrvanIconButton.h"
#include "ui/design/PaletteQt.h"
#include "ui/design/TextView.h"
#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowModels.h"
#include "windows/views/Sidebar.h"
#include "windows/views/SidebarBottomRows.h"

namespace orvan {
namespace {

using Section = MainNavigation::Section;

// The factories and fakes are reached through the fixture, so a window must not outlive it.
// GoogleTest keeps that order for windows that are locals of a test body: they are destroyed
// before TearDown runs.
struct MainWindowTest : ::testing::Test, testing::SidebarFixture {
    // One entry per view made, oldest first: "gate", or the section's title. The activity section
    // adds none, since its factory returns before logging.
    std::vector<std::string> made;
    int connects = 0;
    MainWindowParts parts() {
        MainWindowParts p;
        p.signInGate = [this](QWidget* parent) {
            made.push_back("gate");
            return new QWidget(parent);
        };
        // The return type is spelled out because the body returns both nullptr and a QWidget
        // pointer, which a lambda cannot deduce to one type.
        p.section = [this](Section section, WindowScene&, QWidget* parent) -> QWidget* {
            if (section == Section::activity) return nullptr;  // not built yet: a placeholder
            made.push_back(std::string(section.title()));
            return new QWidget(parent);
        };
        p.connectChat = [this](WindowScene&) { ++connects; };
        return p;
    }
    // The window is shown and its events handled before it is returned, because isVisible(), focus
    // and geometry mean little on a widget that was never shown. 900 by 600 lies above the 760 by
    // 520 minimum.
    std::unique_ptr<MainWindowView> make(bool signedIn) {
        auto view = std::make_unique<MainWindowView>(*scene, sidebarServices(), parts(), signedIn);
        view->resize(900, 600);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }
    // Widgets released with deleteLater() go only when their DeferredDelete event is delivered, so
    // those are sent first; the loop then drains what is still queued while the fixture's fakes
    // exist.
    void TearDown() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        loop.runUntilIdle();
    }
    // Emits the signal directly, with no key event, so it works even on a disabled shortcut. Tests
    // that care whether a key is live must check isEnabled() themselves.
    static void press(QShortcut* key) { QMetaObject::invokeMethod(key, "activated"); }
};

TEST_F(MainWindowTest, SignedOutShowsOnlyTheGate) {
    auto view = make(false);
    EXPECT_EQ(made, (std::vector<std::string>{"gate"}));
    EXPECT_NE(view->findChild<QWidget*>("signInGate"), nullptr);
    EXPECT_EQ(view->sidebarView(), nullptr);
    EXPECT_EQ(connects, 0);
    EXPECT_FALSE(view->newChatKey()->isEnabled());
    // The bounds are the header's smallestWidth and smallestHeight as plain numbers; the window
    // may ask for more but not for less.
    EXPECT_GE(view->minimumWidth(), 760);
    EXPECT_GE(view->minimumHeight(), 520);

    // No events are processed between this call and the checks, so the main layout must be built,
    // and the chat connected, before setSignedIn returns.
    view->setSignedIn(true);
    EXPECT_NE(view->sidebarView(), nullptr);
    EXPECT_EQ(connects, 1);
    view->setSignedIn(false);
    view->setSignedIn(true);
    EXPECT_EQ(connects, 2);  // signing in again builds the layout anew
}

// Chat comes last in the loop because the window already starts there: put first, it would find
// its title in `made` from construction and prove nothing about switching.
TEST_F(MainWindowTest, EachSectionShowsItsView) {
    auto view = make(true);
    EXPECT_EQ(view->detail()->objectName(), "detail:chat");
    for (const Section section :
         {Section::recordings, Section::canvas, Section::recentlyDeleted, Section::discover, Section::chat}) {
        scene->navigation().setSection(section);
        EXPECT_EQ(made.back(), section.title());
    }
    // The factory gives null here, so the window has to supply the placeholder and still name the
    // view after the section.
    scene->navigation().setSection(Section::activity);
    EXPECT_EQ(view->detail()->objectName(), "detail:activity");
    EXPECT_EQ(view->detail()->findChild<ui::TextView*>("placeholder")->text(), "Activity");
}

TEST_F(MainWindowTest, ACollapsedWindowKeepsItsKeysAndLoadsTheLibraryOnce) {
    // Set before the window exists, so this covers a window that starts collapsed rather than one
    // that becomes so.
    scene->sidebar().setCollapsed(true);
    auto view = make(true);
    loop.runUntilIdle();
    // With the sidebar hidden the library must still be loaded, and exactly once: a second
    // "reload" would fail the comparison.
    EXPECT_EQ(library.calls, (std::vector<std::string>{"reload"}));
    EXPECT_FALSE(view->sidebarView()->isVisible());
    EXPECT_TRUE(view->newChatKey()->isEnabled());

    // An overlay and another section are put up first, so that the new-chat key has both to undo.
    scene->navigation().present(MainNavigation::Overlay::importAudio());
    scene->navigation().setSection(Section::activity);
    press(view->newChatKey());
    EXPECT_EQ(scene->navigation().section(), Section::chat);
    EXPECT_EQ(scene->navigation().overlay(), std::nullopt);
    EXPECT_EQ(chats.calls, (std::vector<std::string>{"newChat"}));

    press(view->newCanvasKey());
    EXPECT_EQ(scene->navigation().section(), Section::canvas);

    // Reduced motion makes the sidebar appear at once instead of over the 180 ms animation, which
    // the visibility check below relies on. The setting is shared by the whole process, so it is
    // put back straight after the key.
    ui::MotionSettings::setAppReduceMotion(true);
    press(view->searchKey());
    ui::MotionSettings::setAppReduceMotion(false);
    EXPECT_FALSE(scene->sidebar().collapsed());
    EXPECT_TRUE(view->sidebarView()->isVisible());
    EXPECT_FALSE(view->newChatKey()->isEnabled());
    // QApplication::focusWidget() answers only for the active window, so the window is activated
    // before the delay runs out and the search field takes the focus.
    view->activateWindow();
    loop.advance(Sidebar::focusDelay);
    EXPECT_EQ(QApplication::focusWidget(), view->sidebarView()->searchField());

    // Collapsing again later does not reload from here (the sidebar's list loaded once it showed).
    const auto loads = library.calls.size();
    scene->sidebar().setCollapsed(true);
    loop.runUntilIdle();
    EXPECT_EQ(library.calls.size(), loads);
}

// "Record" is the window's, in every section: the new-recording sheet over the recordings, or the recorder
// while a capture runs; the gate keeps it off.
TEST_F(MainWindowTest, RecordWorksFromEverySectionAndNotBehindTheGate) {
    auto view = make(true);
    for (const Section section :
         {Section::chat, Section::canvas, Section::recentlyDeleted, Section::discover, Section::activity,
          Section::recordings}) {
        SCOPED_TRACE(std::string(section.title()));
        // The previous round's key left the window in recordings, so each round first moves to its
        // own section. Recordings itself is last, covering the key pressed where it already leads.
        scene->navigation().show(section);
        ASSERT_TRUE(view->recordKey()->isEnabled());
        press(view->recordKey());
        EXPECT_EQ(scene->navigation().section(), Section::recordings);
        EXPECT_EQ(scene->navigation().overlay(), MainNavigation::Overlay::newRecording(false));
    }
    // From here a capture is running, so the same key must open the recorder page and leave no
    // overlay.
    recordings.capture = SidebarRecordings::Capture{"Standup", true, 12};
    scene->navigation().show(Section::chat);
    press(view->recordKey());
    EXPECT_EQ(scene->navigation().section(), Section::recordings);
    EXPECT_EQ(scene->navigation().page(), MainNavigation::Page::recorder());
    EXPECT_EQ(scene->navigation().overlay(), std::nullopt);
    view->setSignedIn(false);
    // The shortcut is read while signed out, so it has to belong to the window and not to the main
    // layout: it is switched off, not removed.
    EXPECT_FALSE(view->recordKey()->isEnabled());
    view->setSignedIn(true);
    EXPECT_TRUE(view->recordKey()->isEnabled());
}

TEST_F(MainWindowTest, ADeleteRequestOpensTheDialogAndClosingItEndsTheRequest) {
    auto view = make(true);
    EXPECT_EQ(view->deleteDialog(), nullptr);
    // The request alone opens the dialog, inside the setter; nothing else asks the window for it.
    scene->sidebar().setDeleting(DeleteRequest{testing::item(LibraryItem::Kind::canvas, "k1", "Plan"), false});
    ASSERT_NE(view->deleteDialog(), nullptr);
    EXPECT_TRUE(view->deleteDialog()->isVisible());
    // Rejecting stands for closing without a choice. Both sides must let go: a request left in the
    // sidebar state would still ask for a dialog, and a pointer left in the window would refer to
    // a finished one.
    view->deleteDialog()->reject();
    EXPECT_EQ(scene->sidebar().deleting(), std::nullopt);
    EXPECT_EQ(view->deleteDialog(), nullptr);
}

// The widgets that Tab visits from the first one, once round, by name; a stop that shows nothing, or that
// draws no focus ring (the search field draws its own caret), is marked.
QStringList tabStops(QWidget* window) {
    QStringList names;
    window->activateWindow();
    QWidget* first = nullptr;
    // The limit ends the walk if focus never comes back to the first stop, for example when it is
    // caught between two later widgets.
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == nullptr || now == first) break;
        // The first stop is where the first Tab lands, not where focus was. Starting from the
        // search field, the list begins with "kind:chats" and has "search" at its end.
        if (first == nullptr) first = now;
        QString name = now->objectName();
        // The marks are put in front one after the other, so a stop with both troubles reads "no
        // ring hidden x". Any mark makes a comparison with the plain name fail.
        if (!now->isVisible()) name = "hidden " + name;
        const auto* ring = ui::FocusRing::shownIn(window);
        if (qobject_cast<QLineEdit*>(now) == nullptr && (ring == nullptr || ring->target() != now))
            name = "no ring " + name;
        names << name;
    }
    return names;
}

// A section beside the windows' own, as its module registers it.
constexpr WindowSection kNotesSection{"notes", "Notes", "note.text", WindowSection::Place::bottom};

// Wraps the built-in list instead of replacing it: find() answers "notes" itself and passes other
// keys on, and all() appends the new section after the built-in ones. The two must agree, or a
// section could be listed but not found by its key.
struct NotesBesideTheWindows final : WindowSectionList {
    std::optional<WindowSection> find(std::string_view key) const override {
        return key == kNotesSection.key() ? std::optional(kNotesSection) : windowsOwnSections().find(key);
    }
    std::vector<WindowSection> all() const override {
        std::vector<WindowSection> all = windowsOwnSections().all();
        all.push_back(kNotesSection);
        return all;
    }
};

// What the registration says of a section reaches the windows with nothing else to edit: the sidebar's bottom
// group gets its row (its symbol and title, after Discover), the row shows it, the window shows the view its factory
// makes and is titled by it, and its place keeps its key.
TEST_F(MainWindowTest, ARegisteredSectionReachesTheSidebarTheViewAndTheTitle) {
    // The services hold only a pointer to this list, so it is declared before the window: locals
    // are destroyed in reverse order, and the window goes first.
    const NotesBesideTheWindows sections;
    SidebarServices services = sidebarServices();
    services.sections = &sections;
    // Built by hand rather than with make(), which would pass the fixture's unchanged services.
    MainWindowView view(*scene, std::move(services), parts(), true);
    view.resize(900, 600);
    view.show();
    QCoreApplication::processEvents();

    auto* row = view.findChild<SidebarRowButton*>("notes");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->accessibleName(), "Notes");
    EXPECT_EQ(row->findChild<ui::SymbolView*>()->symbol(), "note.text");
    EXPECT_FALSE(row->selected());
    const QStringList stops = tabStops(&view);
    // An absent or marked "notes" gives index -1, which can never equal the right side, as that is
    // at least 0. So these two checks also prove that the rows are present, visible and ringed.
    EXPECT_EQ(stops.indexOf("notes"), stops.indexOf("discover") + 1);
    EXPECT_EQ(stops.indexOf("settingsRow"), stops.indexOf("notes") + 1);

    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(scene->navigation().section(), kNotesSection);
    EXPECT_TRUE(row->selected());
    EXPECT_EQ(view.detail()->objectName(), "detail:notes");
    EXPECT_EQ(made.back(), "Notes");
    EXPECT_EQ(scene->title(), "Notes");
    EXPECT_EQ(scene->place().section.key(), "notes");
    scene->navigation().setSection(Section::discover);
    EXPECT_FALSE(row->selected());
}

TEST_F(MainWindowTest, TabVisitsEveryControlOfTheSidebarAndTheTitleBar) {
    // Filled before the window is made, so the first load already brings this row.
    library.shown.pinned = {testing::item(LibraryItem::Kind::chat, "c1")};
    auto view = make(true);
    loop.runUntilIdle();
    // The comparison is exact, so an extra stop, a missing one or a marked name fails it as surely
    // as a wrong order.
    EXPECT_EQ(tabStops(view.get()),
              (QStringList{"kind:chats", "newChat", "kind:canvases", "newCanvas", "kind:recordings", "newRecording",
                           "filterButton", "row:c1", "discover", "settingsRow", "profileButton", "sidebarToggleButton",
                           "appMenuButton", "search"}));
}

// The library's rows come after the window is built (the first load, a search, a change): Tab from the search
// field still reaches them in their shown order, and goes on to the rows below the list.
TEST_F(MainWindowTest, TabReachesLibraryRowsThatCameLaterInTheirShownOrder) {
    using Kind = LibraryItem::Kind;
    {
        // The inner braces end the permission to block before the window is built, so it covers
        // this one read only.
        AllowBlocking reading;  // the rows' badges read the copy table, which the app reads at its start
        CopyTable::shared();
    }
    auto view = make(true);
    loop.runUntilIdle();
    // Replaces both lists whole, then announces the change and runs the loop so that the sidebar
    // has caught up before Tab is pressed.
    const auto show = [this](std::vector<LibraryItem> pinned, std::vector<LibraryItem> today) {
        library.shown.pinned = std::move(pinned);
        library.shown.sections = {LibrarySection{"Today", std::move(today)}};
        library.changed.notify();
        loop.runUntilIdle();
    };
    // Every walk starts from the search field, so that the results of successive walks can be
    // compared as one string.
    const auto fromSearch = [&view] {
        view->activateWindow();
        view->sidebarView()->searchField()->setFocus(Qt::OtherFocusReason);
        return tabStops(view.get()).join(' ').toStdString();
    };
    const std::string top = "kind:chats newChat kind:canvases newCanvas kind:recordings newRecording filterButton ";
    const std::string bottom = " discover settingsRow profileButton sidebarToggleButton appMenuButton search";
    const LibraryItem c1 = testing::item(Kind::chat, "c1"), c2 = testing::item(Kind::chat, "c2"),
                      k1 = testing::item(Kind::canvas, "k1"), r1 = testing::item(Kind::recording, "r1");
    show({c1}, {c2, k1});
    EXPECT_EQ(fromSearch(), top + "row:c1 row:c2 row:k1" + bottom);
    show({c1}, {k1, r1, c2});  // moved and inserted
    EXPECT_EQ(fromSearch(), top + "row:c1 row:k1 row:r1 row:c2" + bottom);
    // c2 and k1 go, while c1 stays but moves from before the section's rows to after r1. A row
    // that is kept must therefore get a new place in the Tab order too.
    show({}, {r1, c1});  // removed, and moved out of the pinned rows
    EXPECT_EQ(fromSearch(), top + "row:r1 row:c1" + bottom);
}

TEST_F(MainWindowTest, TheSidebarKeysPressWithSpaceOrReturn) {
    library.shown.pinned = {testing::item(LibraryItem::Kind::chat, "c1")};
    auto view = make(true);
    loop.runUntilIdle();
    // Starts away from chat, so that the move to it further down can only come from the key.
    scene->navigation().setSection(Section::activity);
    QTest::keyClick(view->findChild<QWidget*>("kind:canvases"), Qt::Key_Space);
    EXPECT_EQ(scene->sidebar().filter().kinds, LibraryFilter::Kinds::canvases);
    QTest::keyClick(view->findChild<QWidget*>("newChat"), Qt::Key_Return);
    EXPECT_EQ(scene->navigation().section(), Section::chat);
    // Key_Enter with the keypad modifier is the number pad's Enter, which Qt reports as a
    // different key from Key_Return.
    QTest::keyClick(view->findChild<QWidget*>("settingsRow"), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(view->findChild<QWidget*>("profileButton"), Qt::Key_Space);
    EXPECT_EQ(shown, (std::vector<std::string>{"settings", "account"}));
    QTest::keyClick(view->findChild<QWidget*>("row:c1"), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().item, WindowItem::chat("c1"));
    // The filter button opens its menu with either key (the menu runs until it is closed).
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Space");
        QString shownMenu;
        // Queued before the key is sent, because the key press does not return while the menu is
        // open. The timer fires inside the menu's own event loop, notes the menu's name and closes
        // it, which lets the test go on.
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                shownMenu = menu->objectName();
                menu->close();
            }
        });
        QWidget* filter = view->findChild<QWidget*>("filterButton");
        QTest::keyPress(filter, key);
        QTest::keyRelease(filter, key);
        // If no menu opened, the timer is still waiting and holds a reference to `shownMenu`;
        // handling events here lets it fire before that variable goes out of scope. The name then
        // stays empty and the check fails.
        QCoreApplication::processEvents();
        EXPECT_EQ(shownMenu, "filterMenu");
    }
}

// A page's command on Ctrl+Return (the recording actions' insert) works anywhere in the window, but a focused
// sidebar row keeps the key: it opens its item in a window of its own.
TEST_F(MainWindowTest, AFocusedSidebarRowKeepsCtrlReturnFromTheWindowsCommands) {
    library.shown.pinned = {testing::item(LibraryItem::Kind::chat, "c1")};
    auto view = make(true);
    loop.runUntilIdle();
    view->activateWindow();
    // Window-wide shortcuts fire only in the active window, so without this wait a count of zero
    // could mean merely that the action was out of reach.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    int inserted = 0;
    auto* insert = new QAction(view.get());
    insert->setShortcut(QKeySequence(QStringLiteral("Ctrl+Return")));
    insert->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(insert, &QAction::triggered, [&] { ++inserted; });
    view->addAction(insert);
    QWidget* row = view->findChild<QWidget*>("row:c1");
    ASSERT_NE(row, nullptr);
    // Qt offers a key to the focused widget before it tries shortcuts, and a widget that claims it
    // there keeps it. The row has to do so, or the action would run instead.
    QTest::keyClick(row, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().item, WindowItem::chat("c1"));
    EXPECT_EQ(inserted, 0);
    // The counter-check: the same key on a button that does not claim it reaches the action, which
    // shows that the zero above came from the row.
    QTest::keyClick(view->findChild<QWidget*>("newChat"), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(inserted, 1);
}

TEST_F(MainWindowTest, TheTitleBarTogglesTheSidebarByClickAndByCtrlAltS) {
    ui::MotionSettings::setAppReduceMotion(true);
    auto view = make(true);
    view->activateWindow();
    ASSERT_NE(view->sidebarToggle(), nullptr);
    auto* button = view->sidebarToggle()->button();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->accessibleName(), "Hide sidebar");

    QTest::keyClick(view.get(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(scene->sidebar().collapsed());
    EXPECT_FALSE(view->sidebarView()->isVisible());
    // Asked for again after the change instead of reusing the earlier pointer. The accessible name
    // tells what the next click will do, so it turns to "Show sidebar" once the sidebar is hidden.
    button = view->sidebarToggle()->button();
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->accessibleName(), "Show sidebar");

    button->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(scene->sidebar().collapsed());
    EXPECT_TRUE(view->sidebarView()->isVisible());
    ui::MotionSettings::setAppReduceMotion(false);
}

TEST_F(MainWindowTest, TheAppMenuListsTheWindowsCommandsFromItsButtonF10AndTheContextMenu) {
    auto view = make(true);
    std::vector<std::string> chosen;
    for (const char* title : {"About Orvan", "Check for Updates\u2026"}) {
        auto* action = new QAction(QString::fromUtf8(title), view.get());
        // `title` is captured as a pointer, which stays valid after the loop because it refers to
        // a string literal.
        QObject::connect(action, &QAction::triggered, [&chosen, title] { chosen.emplace_back(title); });
        view->addAction(action);
    }
    view->activateWindow();
    QTest::mouseClick(view->findChild<QWidget*>("appMenuButton"), Qt::LeftButton);
    QMenu* menu = view->appMenu();
    ASSERT_TRUE(menu->isVisible());
    // Exactly the two actions added above: the menu is filled from the window's action list and
    // adds nothing of its own.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), QString::fromUtf8("Check for Updates\u2026"));
    menu->actions()[0]->trigger();
    // Hidden again so that the visibility check after F10 shows a fresh opening and not the one
    // from the click.
    menu->hide();
    EXPECT_EQ(chosen, (std::vector<std::string>{"About Orvan"}));

    QTest::keyClick(view.get(), Qt::Key_F10);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();

    // Signed out, the window's context menu still offers them.
    view->setSignedIn(false);
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20), view->mapToGlobal(QPoint(20, 20)));
    // Sent to the gate, not to the window: a plain widget ignores context menu events, and Qt then
    // passes them up to the parent, where the window opens its menu.
    QApplication::sendEvent(view->findChild<QWidget*>("signInGate"), &click);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->actions().size(), 2);
    menu->hide();
}

TEST_F(MainWindowTest, TheSearchPlaceholderReadsOnItsFieldInBothAppearances) {
    auto view = make(true);
    QLineEdit* field = view->sidebarView()->searchField();
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        // The same window changes appearance each round, so the field's palette must follow a
        // change made after it was built.
        ui::setAppearance(view.get(), appearance);
        const QImage image = view->grab().toImage();
        // Takes the drawn colour 4 pixels in from the field's right edge at half its height, so
        // both text colours are measured against what is really painted there and not against a
        // palette entry.
        const QColor box = image.pixelColor(field->mapTo(view.get(), QPoint(field->width() - 4, field->height() / 2)));
        EXPECT_GE(ui::contrastRatio(field->palette().color(QPalette::PlaceholderText), box), 4.5)
            << (appearance == Appearance::dark ? "dark" : "light");
        EXPECT_GE(ui::contrastRatio(field->palette().color(QPalette::Text), box), 4.5);
    }
}

}  // namespace
}  // namespace orvan
