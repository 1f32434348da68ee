/*
 * Runs the row menu against the fixture's fake services and a real window scene, either through an
 * entry's action or by calling the operation directly. The fakes record the calls they get, and
 * the scene's navigation, canvas and sidebar state show the rest. Navigation and delete requests
 * take effect at once, whereas operations spawned as tasks need loop.runUntilIdle() before their
 * results can be checked.
 */
#include "windows/views/SidebarRowMenu.h"

#include <gtest/gtest.h>

#include "tests/support/windows/SidebarTesting.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowModels.h"

namespace orvan {
namespace {

using testing::item;
using Kind = LibraryItem::Kind;

// Dividers become "-", so one comparison covers the titles, their order and the grouping.
std::vector<std::string> titles(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> out;
    for (const MenuEntry& e : entries) out.push_back(e.kind == MenuEntry::Kind::divider ? "-" : e.title);
    return out;
}

// Returns a reference into the caller's vector, which must therefore outlive its use. A missing
// title throws, which fails the test at that point instead of calling an action that is not there.
MenuEntry& menuEntry(std::vector<MenuEntry>& entries, const std::string& title) {
    for (MenuEntry& e : entries)
        if (e.title == title) return e;
    throw std::runtime_error("no entry " + title);
}

// menu() returns a fresh menu. Entry actions point back to it, so tests that run an action keep
// the menu in a variable; a temporary is enough for reading titles or calling an operation
// directly.
struct RowMenuTest : ::testing::Test, testing::SidebarFixture {
    SidebarRowMenu menu(LibraryItem i) { return SidebarRowMenu(std::move(i), *scene, sidebarServices()); }
    // serverID stands for the id the library knows, localID for the same recording's id on this
    // machine.
    const UUID serverID = *UUID::parse("5c1b7c3e-2f0a-4d7e-9a61-0b1c2d3e4f50");
    const UUID localID = *UUID::parse("aa000000-0000-4000-8000-000000000001");
};

TEST_F(RowMenuTest, EachKindHasItsEntriesInOrder) {
    EXPECT_EQ(titles(menu(item(Kind::chat, "c1")).entries()),
              (std::vector<std::string>{"Open in new window", "Rename", "Pin", "-", "Share\u2026", "Copy link", "-",
                                        "Archive", "Delete\u2026"}));
    LibraryItem canvas = item(Kind::canvas, "k1");
    // Both flags are set so that both labels turn to their opposites, "Unpin" and "Unarchive".
    canvas.pinned = canvas.archived = true;
    EXPECT_EQ(titles(menu(canvas).entries()),
              (std::vector<std::string>{"Open in new window", "Rename", "Unpin", "-", "Share\u2026", "Copy link",
                                        "Duplicate", "Publish\u2026", "-", "Unarchive", "Delete\u2026"}));
    // The menu is gone after this statement, so the entries may be read but their actions must not
    // be run.
    auto recording = menu(item(Kind::recording, serverID.lowercase())).entries();
    EXPECT_EQ(titles(recording),
              (std::vector<std::string>{"Open in new window", "Rename", "Pin", "-", "Share\u2026", "Copy link",
                                        "Export\u2026", "Chat about this", "-", "Archive", "Delete\u2026"}));
    EXPECT_EQ(recording.front().shortcut, "cmd+shift+N");
    EXPECT_TRUE(recording.back().destructive);
}

// The canvas is pinned but not archived, so the two toggles send opposite values: false for the
// pin, true for the archive.
TEST_F(RowMenuTest, PinArchiveAndDeleteActOnTheItemAsTheRowShowedIt) {
    LibraryItem canvas = item(Kind::canvas, "k1");
    canvas.pinned = true;
    auto m = menu(canvas);
    auto entries = m.entries();
    menuEntry(entries, "Unpin").action();
    menuEntry(entries, "Archive").action();
    // The library calls are spawned tasks and reach the fake when the loop runs.
    loop.runUntilIdle();
    EXPECT_EQ(library.calls, (std::vector<std::string>{"setPinned k1 false", "archive k1 true"}));
    menuEntry(entries, "Delete\u2026").action();
    // No loop run is needed here: the action writes the request straight into the sidebar state.
    EXPECT_EQ(scene->sidebar().deleting(), (DeleteRequest{canvas, false}));
}

TEST_F(RowMenuTest, ShareAndPublishOfACanvasAskForThePublishRoute) {
    for (const char* title : {"Share\u2026", "Publish\u2026"}) {
        // An overlay is put up first, so that finding none afterwards proves that goTo cleared it.
        scene->navigation().present(MainNavigation::Overlay::importAudio());
        auto m = menu(item(Kind::canvas, "k7"));
        auto entries = m.entries();
        menuEntry(entries, title).action();
        EXPECT_EQ(scene->navigation().overlay(), std::nullopt);
        EXPECT_EQ(scene->canvas().canvasID(), "k7");
        // The route is searched piece by piece, so the test does not depend on the order of its
        // keys.
        EXPECT_NE(scene->canvas().routeText()->find("\"step\":\"select\""), std::string::npos);
        EXPECT_NE(scene->canvas().routeText()->find("\"view\":\"publish\""), std::string::npos);
        EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::canvas);
    }
}

TEST_F(RowMenuTest, ARecordingMadeHereOpensUnderItsLocalIdThenItsShareDialog) {
    // Tells the fake that the library's recording was made here; from now on resolveRecording
    // gives localID for serverID.
    recordings.local[serverID] = localID;
    for (const char* title : {"Share\u2026", "Export\u2026"}) {
        // Clears the dialog of the previous round, which would otherwise let "Export" pass without
        // presenting its own.
        scene->navigation().setOverlay(std::nullopt);
        auto m = menu(item(Kind::recording, serverID.lowercase()));
        auto entries = m.entries();
        menuEntry(entries, title).action();
        EXPECT_EQ(scene->navigation().page(),
                  MainNavigation::Page::recordingPage(localID, MainNavigation::RecordingTab::transcript));
        EXPECT_EQ(scene->navigation().overlay(), MainNavigation::Overlay::share(localID));
    }
    menu(item(Kind::recording, serverID.lowercase())).openInNewWindow(ScreenPoint{40, 60});
    ASSERT_EQ(opened.size(), 1u);
    // The item carries the library id in lowercase, yet the window gets the local id in uppercase.
    EXPECT_EQ(opened[0].item, WindowItem::recording(localID.uppercase()));
    EXPECT_EQ(opened[0].place.section, WindowPlace::Section::recordings);
    EXPECT_EQ(opened[0].place.recording, localID.uppercase());
    EXPECT_EQ(opened[0].at, (ScreenPoint{40, 60}));

    // An id that is no UUID: sharing, opening and chatting do nothing; the link is still copied.
    auto broken = menu(item(Kind::recording, "not-a-uuid"));
    // Starts without a dialog, so that one opened by share() would be seen.
    scene->navigation().setOverlay(std::nullopt);
    broken.share();
    broken.openInNewWindow();
    broken.chatAbout();
    broken.copyLink();
    // Gives a task that chatAbout() might have spawned the chance to run, so that the empty
    // chatAsked below means something.
    loop.runUntilIdle();
    EXPECT_EQ(scene->navigation().overlay(), std::nullopt);
    // The one window is still that of the valid recording above.
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(recordings.chatAsked.empty());
    EXPECT_EQ(copied, (std::vector<std::string>{"orvan://recording/not-a-uuid"}));
}

TEST_F(RowMenuTest, AChatOpensInTheWindowAndShareAsksForSharingOnceLoaded) {
    // Starts in another section, so that the switch to chat is visible.
    scene->navigation().setSection(MainNavigation::Section::activity);
    menu(item(Kind::chat, "c9")).share();
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::chat);
    EXPECT_EQ(chats.calls, (std::vector<std::string>{"openChat c9", "shareWhenLoaded"}));
    menu(item(Kind::chat, "c9")).goTo(ItemAction::open);
    EXPECT_EQ(chats.calls.back(), "openChat c9");
    // Three calls in all: openChat and shareWhenLoaded from share(), then a single openChat, since
    // opening asks for no sharing.
    EXPECT_EQ(chats.calls.size(), 3u);
}

TEST_F(RowMenuTest, NewWindowPlacesFollowTheKind) {
    menu(item(Kind::chat, "c1")).openInNewWindow();
    menu(item(Kind::canvas, "k1")).openInNewWindow();
    ASSERT_EQ(opened.size(), 2u);
    WindowPlace chat;
    // Setting the chat id alone is enough for the comparison, which therefore also relies on chat
    // being the default section of a WindowPlace.
    chat.chat = "c1";
    EXPECT_EQ(opened[0].place, chat);
    // Called without a point, the service is told of none.
    EXPECT_EQ(opened[0].at, std::nullopt);
    EXPECT_EQ(opened[1].item, WindowItem::canvas("k1"));
    EXPECT_EQ(opened[1].place.section, WindowPlace::Section::canvas);
    EXPECT_EQ(opened[1].place.canvas, "k1");
    // An exact text: the keys come out in alphabetical order, not in the order the code lists
    // them.
    EXPECT_EQ(opened[1].place.canvasRoute, R"({"canvasId":"k1","view":"canvas"})");
}

TEST_F(RowMenuTest, CopyLinkWritesExactlyTheAppLink) {
    menu(item(Kind::canvas, "Ab-12")).copyLink();
    // The space in the id stays a space: nothing is escaped on the way to the clipboard.
    menu(item(Kind::chat, "c 1")).copyLink();
    EXPECT_EQ(copied, (std::vector<std::string>{"orvan://canvas/Ab-12", "orvan://chat/c 1"}));
}

// Four answers are tried: none, the old title, blanks alone, and a new title with blanks around
// it. The last one alone may reach the library, trimmed to "New title".
TEST_F(RowMenuTest, RenameSendsOnlyANewTrimmedTitle) {
    const LibraryItem chat = item(Kind::chat, "c1", "Old");
    for (const std::optional<std::string>& answer :
         {std::optional<std::string>(), std::optional<std::string>("Old"), std::optional<std::string>(" \n\t "),
          std::optional<std::string>("  New title \n")}) {
        // The loop variable hides the fixture's member of the same name, hence this->.
        this->answer = answer;
        // This menu is destroyed before the loop runs, so the rename that follows shows that the
        // task does not depend on it.
        menu(chat).promptRename();
    }
    loop.runUntilIdle();
    EXPECT_EQ(library.calls, (std::vector<std::string>{"rename c1 New title"}));
}

TEST_F(RowMenuTest, DuplicateShowsTheCopyOnlyWhenThereIsOne) {
    menu(item(Kind::canvas, "k1")).duplicate();
    loop.runUntilIdle();
    // The fake has no id to give yet, so the window remains in the chat section instead of moving
    // to a canvas.
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::chat);
    library.duplicateID = "k2";
    menu(item(Kind::canvas, "k1")).duplicate();
    loop.runUntilIdle();
    EXPECT_EQ(scene->canvas().canvasID(), "k2");
}

TEST_F(RowMenuTest, ChatAboutARecordingOpensTheChatAfterReloadingTheList) {
    auto m = menu(item(Kind::recording, serverID.lowercase()));
    m.chatAbout();
    loop.runUntilIdle();
    EXPECT_EQ(recordings.chatAsked, (std::vector<UUID>{serverID}));
    // Without a session the task ends before showChatSession, so not even the chat list is
    // reloaded.
    EXPECT_TRUE(chats.calls.empty());

    recordings.chat = "s42";
    // Leaves the chat section, so that the return to it can be checked.
    scene->navigation().setSection(MainNavigation::Section::recordings);
    m.chatAbout();
    loop.runUntilIdle();
    EXPECT_EQ(scene->navigation().section(), MainNavigation::Section::chat);
    // The order matters: the list is reloaded first, so that the session just made can be opened
    // from it.
    EXPECT_EQ(chats.calls, (std::vector<std::string>{"reloadSessions", "openChat s42"}));
}

}  // namespace
}  // namespace orvan
