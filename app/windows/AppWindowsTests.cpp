/*
 * Drives a real AppWindows over fakes for the account, library, chats, recordings and discover
 * list, and checks what its windows show and which commands reach the app. The fixture builds a
 * shell over in-memory defaults; a test then calls restore() to get windows, finds the main view
 * through the registry's roster, and changes state by setting a fake's field and notifying its
 * observable. Tests that start over drop the shell, drain the loop and build a new one, keeping
 * the defaults when stored windows must come back and replacing them when they must not.
 */
#include "app/windows/AppWindows.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTest>
#include <QWidget>

#include "account/views/SignInGateView.h"
#include "app/launch/WindowSections.h"
#include "app/windows/HandoffOffer.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "os/defaults/UserDefaults.h"
#include "tests/support/account/AccountViewFakes.h"
#include "tests/support/windows/SidebarTesting.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/WindowModels.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/scene/WindowScene.h"
#include "windows/views/MainWindowView.h"
#include "windows/views/SidebarBottomRows.h"

namespace orvan {
namespace {

// What the windows reach beyond their sidebars: draft chats and route canvases, no titles, no dialogs, no jobs; the
// commands count what they were asked.
struct FakeWindowParts final : MainWindowContent, MainWindowCommands, SignInGateDesktop {
    UserDefaults* defaults = nullptr;  // the windows' own
    int settingsShown = 0;
    int accountSettingsShown = 0;
    int quits = 0;
    int records = 0;
    // Starts false so that the update command is first seen disabled; a test flips it and notifies
    // updatesChanged.
    bool canCheck = false;
    Observable updatesChanged;
    Observable signInPageChanged;

    std::unique_ptr<WindowChat> makeChat() override { return std::make_unique<DraftChat>(); }
    std::unique_ptr<WindowCanvas> makeCanvas(const std::optional<std::string>& route) override {
        // Needs defaults set: makeShell() fills it before it builds the shell that may ask for a
        // canvas.
        return std::make_unique<RouteCanvas>(route, *defaults, "canvasRoute");
    }
    std::optional<std::string> recordingTitle(const UUID&) const override { return std::nullopt; }
    std::optional<std::string> canvasTitle(const std::string&) const override { return std::nullopt; }
    void connectChat(WindowScene&) override {}
    QDialog* deleteDialog(const DeleteRequest&, WindowScene&, QWidget*) override { return nullptr; }
    Task<void> followJobs(std::function<void(const std::unordered_map<ItemRef, std::vector<Job>>&)>) override {
        co_return;
    }

    void showSettings(const std::optional<std::string>& pane) override {
        // An empty pane compares unequal to "account", so a plain settings request counts in
        // settingsShown, and only the exact pane "account" counts in accountSettingsShown.
        ++(pane == "account" ? accountSettingsShown : settingsShown);
    }
    bool offersUpdateCheck() const override { return true; }
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override {}
    const Observable& updateChanges() const override { return updatesChanged; }
    void quit() override { ++quits; }
    std::string buildLine() const override { return "1.0 (1)"; }
    void record() override { ++records; }

    void openURL(const URL&) override {}
    std::optional<std::string> unopenedSignInPage() const override { return std::nullopt; }
    const Observable& signInPageChanges() const override { return signInPageChanged; }
    void copyText(const std::string&) override {}
    std::optional<std::string> recordingNote() const override { return std::nullopt; }
    const Observable& recordingNoteChanges() const override { return signInPageChanged; }
};

// Members are destroyed in reverse order, so the fakes, the sections and the loop, which the shell
// works on, must stay declared before it.
struct AppWindowsTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    FakeAccountViewSource account;
    testing::FakeLibrary library;
    testing::FakeChats chats;
    testing::FakeSidebarRecordings recordings;
    testing::FakeDiscover discover;
    FakeGateLauncher gateLauncher;
    FakeWindowParts parts;
    WindowSections sections;
    NoHandoffPublisher publisher;
    // A user id is known from the start, so an offer made by a window is not dropped for lack of
    // one.
    HandoffOffer handoff{publisher, [] { return std::optional<std::string>("u1"); }};
    std::unique_ptr<AppWindows> shell;

    AppWindowsTest() { makeShell(); }
    // Call it again only after resetting the old shell: the new one is built before the assignment
    // releases the old, and both would work on the same fakes and defaults.
    void makeShell() {
        const auto portal = [] { return *URL::parse("https://portal.test/"); };
        // Taken anew each time, since a test may have replaced the store and freed the one this
        // pointed to.
        parts.defaults = defaults.get();
        shell = std::make_unique<AppWindows>(
            AppWindows::Options{.account = account,
                                .portal = AccountPortalLinks{portal, [portal](std::string_view) { return portal(); },
                                                             [portal](bool) { return portal(); }},
                                .launcher = gateLauncher,
                                .desktop = parts,
                                .library = library,
                                .chats = chats,
                                .recordings = recordings,
                                .discover = discover,
                                .sections = sections,
                                .content = parts,
                                .commands = parts,
                                .handoff = handoff,
                                .loop = loop,
                                .defaults = *defaults});
    }
    ~AppWindowsTest() override {
        // The shell goes first and the loop then runs what its going left queued, while the fakes
        // that work may touch are still alive.
        shell.reset();
        loop.runUntilIdle();
    }

    // Null when the roster is empty, when the entry has no window, or when the window holds no
    // main view; tests assert on it before going on. It takes the roster's first entry, so with
    // two windows it is not a search for the active one.
    MainWindowView* frontView() {
        const auto& entries = shell->registry().roster().entries();
        if (entries.empty()) return nullptr;
        QWidget* window = shell->registry().window(entries.front().id);
        return window == nullptr ? nullptr : window->findChild<MainWindowView*>();
    }

    // Looks by object name among the actions attached to the view itself; an unknown name gives
    // null rather than a failure.
    QAction* command(MainWindowView& view, const char* name) {
        for (QAction* action : view.actions())
            if (action->objectName() == name) return action;
        return nullptr;
    }
};

// One window is taken through signed out, in, out and in again, and the view pointer from before
// the changes is used throughout, so the view must switch in place.
TEST_F(AppWindowsTest, WindowsShowTheSignInGateUntilTheAccountSignsIn) {
    shell->restore();
    MainWindowView* view = frontView();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->signedIn());
    EXPECT_NE(view->findChild<QWidget*>("signInGate"), nullptr);
    EXPECT_EQ(view->window()->windowTitle(), "Orvan");  // the sign-in screen is no chat's

    // Setting the phase tells nobody: the windows read it again when changed notifies, so the two
    // lines belong together in this order.
    account.phaseValue = AccountPhase::signedIn;
    account.changed.notify();
    EXPECT_TRUE(view->signedIn());
    EXPECT_EQ(view->window()->windowTitle(), "New chat");
    account.phaseValue = AccountPhase::signedOut;
    account.changed.notify();
    EXPECT_EQ(view->window()->windowTitle(), "Orvan");
    account.phaseValue = AccountPhase::signedIn;
    account.changed.notify();

    // A window opened later starts in the account's state.
    shell->newWindow();
    ASSERT_EQ(shell->registry().roster().entries().size(), 2u);
    for (const auto& entry : shell->registry().roster().entries()) {
        QWidget* window = shell->registry().window(entry.id);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->findChild<MainWindowView*>()->signedIn());
    }
}

// While the saved session is restoring, a restored window builds neither the gate nor the main layout; once
// the account settles it shows what it would have shown from the start.
TEST_F(AppWindowsTest, ARestoringAccountsWindowShowsNoGateUntilItSettles) {
    for (const AccountPhase settled : {AccountPhase::signedOut, AccountPhase::signedIn}) {
        SCOPED_TRACE(settled == AccountPhase::signedIn ? "signed in" : "signed out");
        account.phaseValue = AccountPhase::restoring;
        shell->restore();
        MainWindowView* view = frontView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->findChild<QWidget*>("signInGate"), nullptr);
        EXPECT_EQ(view->findChild<QWidget*>("mainLayout"), nullptr);
        // The settling page must really be there: without this check, the two absences above would
        // also hold for an empty window.
        ASSERT_NE(view->findChild<QWidget*>("accountSettling"), nullptr);
        EXPECT_FALSE(view->newChatKey()->isEnabled());
        account.changed.notify();  // a change while still restoring builds nothing either
        EXPECT_EQ(view->findChild<QWidget*>("signInGate"), nullptr);

        account.phaseValue = settled;
        account.changed.notify();
        // The page is read from the stack's current widget, not just found by name, because a page
        // can exist in the stack without being the one shown.
        auto* stack = view->findChild<QStackedWidget*>();
        ASSERT_NE(stack, nullptr);
        ASSERT_NE(stack->currentWidget(), nullptr);
        if (settled == AccountPhase::signedIn) {
            EXPECT_TRUE(view->signedIn());
            EXPECT_EQ(stack->currentWidget()->objectName(), "mainLayout");
            EXPECT_EQ(view->findChild<QWidget*>("signInGate"), nullptr);
            EXPECT_EQ(view->window()->windowTitle(), "New chat");
        } else {
            EXPECT_FALSE(view->signedIn());
            EXPECT_EQ(stack->currentWidget()->objectName(), "signInGate");
            EXPECT_NE(dynamic_cast<SignInGateView*>(stack->currentWidget()), nullptr);
            // The window's focusWidget() names the child that has or would get the focus, so this
            // can hold without the window being shown or active.
            EXPECT_EQ(view->window()->focusWidget(), stack->currentWidget()) << "Return reaches the gate";
            EXPECT_EQ(view->window()->windowTitle(), "Orvan");
        }
        // The old shell and its queued work must be gone before defaults is replaced, because that
        // assignment may free the store they use.
        shell.reset();
        loop.runUntilIdle();
        defaults = UserDefaults::inMemory();
        makeShell();
    }
}

// The account is not signed in here, so the commands must be there without the main layout.
TEST_F(AppWindowsTest, EveryWindowCarriesTheAppCommandsWithTheirKeys) {
    shell->restore();
    MainWindowView* view = frontView();
    ASSERT_NE(view, nullptr);

    QAction* newWindow = command(*view, "New Window");
    QAction* settings = command(*view, "Settings…");
    QAction* activity = command(*view, "Activity");
    ASSERT_NE(newWindow, nullptr);
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(activity, nullptr);
    ASSERT_NE(command(*view, "About Orvan"), nullptr);
    QAction* updates = command(*view, "Check for Updates…");
    ASSERT_NE(updates, nullptr);
    EXPECT_FALSE(updates->isEnabled());  // as in the tray's menu: only while a check can start
    parts.canCheck = true;
    parts.updatesChanged.notify();
    EXPECT_TRUE(updates->isEnabled());
    EXPECT_EQ(newWindow->shortcut(), QKeySequence("Ctrl+Alt+N"));
    EXPECT_EQ(settings->shortcut(), QKeySequence("Ctrl+,"));
    EXPECT_EQ(activity->shortcut(), QKeySequence("Ctrl+Shift+A"));

    newWindow->trigger();
    EXPECT_EQ(shell->registry().roster().entries().size(), 2u);
    // "New chat" (the tray's) is the chats' new chat in the default place's window.
    shell->newChat();
    // The whole list is compared, so a second call or any other recorded call on the chats would
    // fail too.
    EXPECT_EQ(chats.calls, std::vector<std::string>{"newChat"});
    settings->trigger();
    EXPECT_EQ(parts.settingsShown, 1);
    activity->trigger();
    auto scene = shell->registry().scene(std::nullopt);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::activity);

    // The keys every Linux application answers: Ctrl+Q quits through the app's quit, Ctrl+W closes the window.
    QAction* quit = command(*view, "Quit Orvan");
    QAction* close = command(*view, "Close Window");
    ASSERT_NE(quit, nullptr);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(quit->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(close->shortcut(), QKeySequence("Ctrl+W"));
    quit->trigger();
    EXPECT_EQ(parts.quits, 1);
    QWidget* top = view->window();
    // Shown first, because a window that was never shown is not visible either and the last check
    // would prove nothing.
    top->show();
    close->trigger();
    EXPECT_FALSE(top->isVisible());
}

// A second start of the app with no window left (the last one closed) opens one, as the dock icon would.
TEST_F(AppWindowsTest, BringingTheAppForwardWithNoWindowLeftOpensOne) {
    shell->restore();
    MainWindowView* view = frontView();
    ASSERT_NE(view, nullptr);
    QWidget* first = view->window();
    first->show();
    command(*view, "Close Window")->trigger();
    loop.runUntilIdle();
    ASSERT_FALSE(first->isVisible());

    shell->bringDefaultForward();
    loop.runUntilIdle();
    MainWindowView* reopened = frontView();
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(reopened->window()->isVisible());
}

// Were the box run with exec(), trigger() would not return until it was answered, and the click
// below would never come.
TEST_F(AppWindowsTest, AboutOpensWithoutANestedLoopAndGoesWhenAnswered) {
    shell->restore();
    MainWindowView* view = frontView();
    ASSERT_NE(view, nullptr);
    const auto about = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "aboutOrvan" && top->isVisible()) return qobject_cast<QMessageBox*>(top);
        return static_cast<QMessageBox*>(nullptr);
    };
    command(*view, "About Orvan")->trigger();  // returns while the box is open
    QMessageBox* box = about();
    ASSERT_NE(box, nullptr);
    QPointer<QMessageBox> watched = box;
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    // deleteLater() only posts an event; sending the deferred deletions here carries it out
    // without returning to an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

TEST_F(AppWindowsTest, TheProfileButtonOpensTheAccountSettings) {
    account.phaseValue = AccountPhase::signedIn;
    shell->restore();
    MainWindowView* view = frontView();
    ASSERT_NE(view, nullptr);
    auto* profile = view->findChild<QWidget*>("profileButton");
    ASSERT_NE(profile, nullptr);
    QTest::mouseClick(profile, Qt::LeftButton);
    EXPECT_EQ(parts.accountSettingsShown, 1);
    EXPECT_EQ(parts.settingsShown, 0);
}

// A window's section is the view the factory registered under it makes, for that window's scene; a section with
// no factory, or whose registration went, shows its placeholder.
TEST_F(AppWindowsTest, ASectionShowsWhatItsRegisteredFactoryMakesAndItsPlaceholderWithoutOne) {
    std::vector<WindowScene*> asked;
    QPointer<QWidget> made;
    // The Plug holds the registration: the section has this factory until canvas is reset or goes
    // out of scope.
    Plug canvas = sections.add(MainNavigation::Section::canvas, [&](WindowScene& scene, QWidget* parent) {
        asked.push_back(&scene);
        made = new QWidget(parent);
        return made.data();
    });
    account.phaseValue = AccountPhase::signedIn;
    shell->restore();
    MainWindowView* view = frontView();
    ASSERT_NE(view, nullptr);
    std::shared_ptr<WindowScene> scene = shell->registry().scene(std::nullopt);
    ASSERT_NE(scene, nullptr);

    scene->navigation().show(MainNavigation::Section::canvas);
    ASSERT_FALSE(made.isNull());
    EXPECT_EQ(view->detail(), made.data());
    // The factory set no object name, so the windows name the widget after its section.
    EXPECT_EQ(view->detail()->objectName(), "detail:canvas");
    EXPECT_EQ(asked, std::vector<WindowScene*>{scene.get()});

    scene->navigation().show(MainNavigation::Section::discover);  // nobody registered it
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_NE(view->detail(), made.data());
    EXPECT_EQ(view->detail()->objectName(), "detail:discover");

    // A later registration takes over, and the earlier one's going leaves it in; once it goes too, the
    // placeholder shows.
    int later = 0;
    Plug again = sections.add(MainNavigation::Section::canvas, [&](WindowScene&, QWidget* parent) {
        ++later;
        return new QWidget(parent);
    });
    canvas.reset();
    scene->navigation().show(MainNavigation::Section::canvas);
    EXPECT_EQ(later, 1);
    scene->navigation().show(MainNavigation::Section::chat);
    again.reset();
    scene->navigation().show(MainNavigation::Section::canvas);
    // The placeholder has the same object name as a made view, so the unchanged counts, later at 1
    // and asked at 1, are what prove that no factory ran.
    EXPECT_EQ(later, 1);
    EXPECT_EQ(asked.size(), 1u);
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_EQ(view->detail()->objectName(), "detail:canvas");
}

// A section beside the windows' own is its registration: the windows list it in the sidebar, show what its
// factory makes, store a window on it under its key and restore that window there; once its registration went, a
// window stored on it is not restored.
TEST_F(AppWindowsTest, ARegisteredSectionIsListedShownStoredAndRestoredThroughItsRegistration) {
    static constexpr WindowSection notes{"notes", "Notes", "note.text", WindowSection::Place::bottom};
    int made = 0;
    std::optional<Plug> registered = sections.add(notes, [&](WindowScene&, QWidget* parent) {
        ++made;
        return new QWidget(parent);
    });
    EXPECT_EQ(sections.find("notes"), notes);
    EXPECT_EQ(sections.find("discover"), WindowSection::discover);  // the windows' own, registered or not
    EXPECT_EQ(sections.all().back(), notes);
    account.phaseValue = AccountPhase::signedIn;
    shell->restore();
    MainWindowView* view = frontView();
    ASSERT_NE(view, nullptr);
    auto* row = view->findChild<SidebarRowButton*>("notes");
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(view->detail()->objectName(), "detail:notes");
    EXPECT_EQ(view->window()->windowTitle(), "Notes");
    // The clock is a manual one, so a delayed report runs only when the test moves time on; it
    // must come before quit() if the stored roster is to name the notes section.
    loop.advance(std::chrono::milliseconds(300));  // the scene reports its place
    shell->registry().quit();

    // Starts the app over on the same defaults and sections, so what comes back is what was
    // stored. The entries are returned as a copy, which outlives the shell that the next call
    // drops.
    const auto reopened = [&] {
        shell.reset();
        loop.runUntilIdle();
        makeShell();
        shell->restore();
        return shell->registry().roster().entries();
    };
    const std::vector<WindowRoster::Entry> again = reopened();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].place.section, notes);
    // One view from the click and one from the restored window, which builds its section without
    // being asked.
    EXPECT_EQ(made, 2);
    shell->registry().quit();

    // The sections outlive each shell, so the registration has to be dropped here, before the next
    // shell restores; the stored "notes" then matches no section.
    registered.reset();
    const std::vector<WindowRoster::Entry> without = reopened();
    ASSERT_EQ(without.size(), 1u);
    EXPECT_EQ(without[0].place.section, WindowSection::chat);  // a new window on a new chat
}

}  // namespace
}  // namespace orvan
