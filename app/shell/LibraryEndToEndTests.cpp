// The library through the app's own wiring against the local backend fixture: once the person signs in, the
// windows' sidebars list the account's canvases and recordings; a pin, a delete (its window goes to the canvas
// library home), Recently deleted, a restore and a sign-out that empties the library.

#include <gtest/gtest.h>
#include <httplib.h>
#include <chrono>

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "account/session/OrvanAccount.h"
#include "app/chat/ChatsModule.h"
#include "app/library/LibraryModule.h"
#include "app/windows/AppWindows.h"
#include "chat/answers/ThreadHeader.h"
#include "chat/window/ChatModel.h"
#include "tests/support/LocalBackendLibrary.h"
#include "tests/support/app/LocalBackendAppFixture.h"
#include "windows/library/LibraryModel.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"
#include "windows/scene/WindowModels.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/scene/WindowScene.h"

namespace orvan {
namespace {

using nlohmann::json;

std::vector<std::string> ids(const std::vector<LibraryItem>& items) {
    std::vector<std::string> out;
    for (const LibraryItem& item : items) out.push_back(item.id);
    return out;
}

struct LibraryEndToEndTest : testing::LocalBackendAppFixture {
    LibraryEndToEndTest() : LocalBackendAppFixture(json{{"name", "library"}}) {}
};

TEST_F(LibraryEndToEndTest, TheSignedInAccountsLibraryIsEditedDeletedRestoredAndForgottenAtSignOut) {
    httplib::Client fixture("127.0.0.1", local.port());
    ASSERT_EQ(fixture.Post("/local/chat?title=Trip%20to%20Lisbon&key=" + local.key())->status, 201);
    launch();
    ASSERT_TRUE(signInThroughBrowser());
    LibraryModel& library = app->library().model();
    ASSERT_TRUE(driveFor([&] { return library.items().size() < 3; }));
    // The chat window's chats are the library's too.
    ASSERT_TRUE(driveFor([&] { return library.allItems(LibraryFilter{}).size() < 4; }));
    EXPECT_EQ(library.allItems(LibraryFilter{})[0].title, "Trip to Lisbon");
    const LibrarySections shown =
        app->windows().registry().openScenes().empty() ? LibrarySections{} : library.sections("", LibraryFilter{});
    ASSERT_FALSE(shown.sections.empty());
    EXPECT_EQ(shown.sections[0].items[0].title, "Trip to Lisbon") << shown.sections[0].title;
    // The window's sidebar shows it: the chat list's change reaches the sidebar through the library.
    const std::string chatRow = "row:" + shown.sections[0].items[0].id;
    const auto rowShown = [&] {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (widget->objectName() == QString::fromStdString(chatRow)) return true;
        }
        return false;
    };
    EXPECT_TRUE(driveFor([&] { return !rowShown(); }));
    EXPECT_EQ(ids(library.items()), (std::vector<std::string>{testing::LocalBackendLibrary::kLaunchPlanID,
                                                              testing::LocalBackendLibrary::kPricingDraftID,
                                                              "5c1b7c3e-2f0a-4d7e-9a61-0b1c2d3e4f50"}));

    // A pin comes back from the service in place.
    auto pin = spawn(loop, library.setPinned(library.items()[1], true));
    ASSERT_TRUE(driveFor([&] { return !pin.isDone(); }));
    EXPECT_TRUE(library.items()[1].pinned);
    EXPECT_EQ(library.sections("", LibraryFilter{}).pinned.size(), 1u);

    // Deleting the canvas a window shows takes that window to the canvas library home.
    auto scene = app->windows().registry().openScenes().front();
    scene->navigation().openCanvas(testing::LocalBackendLibrary::kLaunchPlanID);
    ASSERT_EQ(scene->canvas().canvasID(), testing::LocalBackendLibrary::kLaunchPlanID);
    auto removed = spawn(loop, library.remove(library.items()[0]));
    ASSERT_TRUE(driveFor([&] { return !removed.isDone(); }));
    EXPECT_TRUE(removed.wait());
    EXPECT_EQ(scene->canvas().canvasID(), std::nullopt);
    auto reloaded = spawn(loop, library.reloadDeleted());
    ASSERT_TRUE(driveFor([&] { return !reloaded.isDone(); }));
    ASSERT_EQ(ids(library.deleted()), std::vector<std::string>{testing::LocalBackendLibrary::kLaunchPlanID});
    EXPECT_TRUE(library.deleted()[0].purgeAt.has_value());

    // Restored, it is listed again.
    auto restored = spawn(loop, library.restore(library.deleted()[0]));
    ASSERT_TRUE(driveFor([&] { return !restored.isDone(); }));
    EXPECT_TRUE(restored.wait()) << library.problem().value_or("");
    EXPECT_TRUE(library.deleted().empty());
    EXPECT_EQ(library.items().size(), 3u);

    // Signing out forgets the account's library.
    auto signedOut = spawn(loop, app->account().account()->signOut());
    ASSERT_TRUE(driveFor([&] { return !signedOut.isDone(); }));
    ASSERT_TRUE(driveFor([&] { return !library.items().empty(); }));
}

// A deleted chat opened in a main window shows its strip over the thread instead of the composer; "Restore"
// brings it back, "Delete now…" asks the window for the delete-for-good dialog.
TEST_F(LibraryEndToEndTest, ADeletedChatOpensUnderItsStripAndIsRestoredFromIt) {
    httplib::Client fixture("127.0.0.1", local.port());
    ASSERT_EQ(fixture.Post("/local/chat?title=Trip%20to%20Lisbon&key=" + local.key())->status, 201);
    launch();
    ASSERT_TRUE(signInThroughBrowser());
    LibraryModel& library = app->library().model();
    ASSERT_TRUE(driveFor([&] { return library.allItems(LibraryFilter{}).size() < 4; }));
    const LibraryItem chat = library.allItems(LibraryFilter{})[0];
    ASSERT_EQ(chat.kind, LibraryItem::Kind::chat);
    auto scene = app->windows().registry().openScenes().front();
    // The window's chat view (the only one: the launcher's chat has a view of its own).
    const auto view = [&]() -> QWidget* {
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == "detail:chat") return widget;
        return nullptr;
    };
    const auto strip = [&]() -> QWidget* {
        QWidget* found = view() != nullptr ? view()->findChild<QWidget*>("deletedItemBanner") : nullptr;
        return found != nullptr && found->isVisibleTo(view()) ? found : nullptr;
    };
    const auto composing = [&] { return view()->findChild<QWidget*>("composerCard")->isVisibleTo(view()); };
    const auto open = [&] {
        scene->navigation().show(MainNavigation::Section::chat);
        app->chats().model(*scene).open(chat.id);
    };
    open();
    ASSERT_TRUE(driveFor([&] { return view() == nullptr || app->chats().model(*scene).loading(); }));
    EXPECT_EQ(strip(), nullptr);
    EXPECT_TRUE(composing());

    auto removed = spawn(loop, library.remove(chat));
    ASSERT_TRUE(driveFor([&] { return !removed.isDone(); }));
    ASSERT_TRUE(removed.wait()) << library.problem().value_or("");
    auto reloaded = spawn(loop, library.reloadDeleted());
    ASSERT_TRUE(driveFor([&] { return !reloaded.isDone(); }));
    ASSERT_EQ(ids(library.deleted()), std::vector<std::string>{chat.id});
    open();
    ASSERT_TRUE(driveFor([&] { return strip() == nullptr; }));
    EXPECT_FALSE(composing());
    const QString text = strip()->findChild<QLabel*>("deletedText")->text();
    EXPECT_TRUE(text.contains(" · deleted ") && text.contains(" days left")) << text.toStdString();
    EXPECT_TRUE(text.contains("Send, Regenerate and Rename are off; Copy and Find work.")) << text.toStdString();

    strip()->findChild<QAbstractButton*>("deleteNow")->click();
    ASSERT_TRUE(scene->sidebar().deleting().has_value());
    EXPECT_EQ(scene->sidebar().deleting()->item.id, chat.id);
    EXPECT_TRUE(scene->sidebar().deleting()->now);
    scene->sidebar().setDeleting(std::nullopt);

    strip()->findChild<QAbstractButton*>("restore")->click();
    ASSERT_TRUE(driveFor([&] { return !library.deleted().empty(); }));
    ASSERT_TRUE(driveFor([&] { return strip() != nullptr; }));
    // The restored chat may be read again once more (the library's change arrives on the account's stream too),
    // and the composer waits while it loads: it is back once the reading has ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool composerBack = false;
    while (!(composerBack = driveFor([&] { return !composing(); })) && std::chrono::steady_clock::now() < deadline) {}
    EXPECT_TRUE(composerBack);
    EXPECT_EQ(strip(), nullptr);
}

// A listed chat's header offers its sidebar row's menu under its title and behind "More"; what it does acts on
// the library ("Pin" pins the chat). A chat the library does not list has neither.
TEST_F(LibraryEndToEndTest, AListedChatsHeaderOffersItsRowMenu) {
    httplib::Client fixture("127.0.0.1", local.port());
    ASSERT_EQ(fixture.Post("/local/chat?title=Trip%20to%20Lisbon&key=" + local.key())->status, 201);
    launch();
    ASSERT_TRUE(signInThroughBrowser());
    LibraryModel& library = app->library().model();
    ASSERT_TRUE(driveFor([&] { return library.allItems(LibraryFilter{}).size() < 4; }));
    const LibraryItem chat = library.allItems(LibraryFilter{})[0];
    ASSERT_EQ(chat.kind, LibraryItem::Kind::chat);
    auto scene = app->windows().registry().openScenes().front();
    const auto header = [&]() -> QWidget* {
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == "detail:chat")
                if (QWidget* found = widget->findChild<QWidget*>("threadHeader")) return found;
        return nullptr;
    };
    const auto part = [&](const char* name) -> QWidget* {
        QWidget* found = header() != nullptr ? header()->findChild<QWidget*>(name) : nullptr;
        return found != nullptr && found->isVisibleTo(header()) ? found : nullptr;
    };
    scene->navigation().show(MainNavigation::Section::chat);
    ASSERT_TRUE(driveFor([&] { return header() == nullptr; }));
    EXPECT_EQ(part("titleMenu"), nullptr) << "a new chat is not listed";
    EXPECT_EQ(part("more"), nullptr);

    app->chats().model(*scene).open(chat.id);
    ASSERT_TRUE(driveFor([&] { return part("more") == nullptr || app->chats().model(*scene).loading(); }));
    EXPECT_NE(part("titleMenu"), nullptr);
    auto* threadHeader = dynamic_cast<ThreadHeader*>(header());
    ASSERT_NE(threadHeader, nullptr);
    std::unique_ptr<QMenu> menu = threadHeader->buildMenu();
    QStringList entries;
    QAction* pin = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        entries << action->text();
        if (action->text() == "Pin") pin = action;
    }
    EXPECT_EQ(entries, (QStringList{"Open in new window", "Rename", "Pin", "Share\u2026", "Copy link", "Archive",
                                    "Delete\u2026"}));
    ASSERT_NE(pin, nullptr);
    pin->trigger();
    ASSERT_TRUE(driveFor([&] {
        for (const LibraryItem& item : library.allItems(LibraryFilter{}))
            if (item.id == chat.id) return !item.pinned;
        return true;
    }));
}

// A recording in Recently deleted opened in a main window shows the same strip on its page, placed through the
// recordings' own hook (the library includes nothing of recordings/): "Delete now…" asks for the delete-for-good
// dialog and "Restore" takes the strip away.
TEST_F(LibraryEndToEndTest, ADeletedRecordingOpensUnderItsStripAndIsRestoredFromIt) {
    launch();
    ASSERT_TRUE(signInThroughBrowser());
    LibraryModel& library = app->library().model();
    const std::string id = "5c1b7c3e-2f0a-4d7e-9a61-0b1c2d3e4f50";
    const auto recording = [&]() -> std::optional<LibraryItem> {
        for (const LibraryItem& item : library.items())
            if (item.id == id) return item;
        return std::nullopt;
    };
    ASSERT_TRUE(driveFor([&] { return !recording(); }));
    ASSERT_EQ(recording()->kind, LibraryItem::Kind::recording);
    auto scene = app->windows().registry().openScenes().front();
    const auto page = [&]() -> QWidget* {
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->objectName() == "recordingPage") return widget;
        return nullptr;
    };
    const auto strip = [&]() -> QWidget* {
        QWidget* found = page() != nullptr ? page()->findChild<QWidget*>("deletedItemBanner") : nullptr;
        return found != nullptr && found->isVisibleTo(page()) ? found : nullptr;
    };

    auto removed = spawn(loop, library.remove(*recording()));
    ASSERT_TRUE(driveFor([&] { return !removed.isDone(); }));
    ASSERT_TRUE(removed.wait()) << library.problem().value_or("");
    auto reloaded = spawn(loop, library.reloadDeleted());
    ASSERT_TRUE(driveFor([&] { return !reloaded.isDone(); }));
    ASSERT_EQ(ids(library.deleted()), std::vector<std::string>{id});
    // Opened as from Recently deleted; the deletion's own event, arriving meanwhile, takes windows off it, so it
    // is opened again if it was.
    const MainNavigation::Page opened =
        MainNavigation::Page::recordingPage(*UUID::parse(id), MainNavigation::RecordingTab::transcript);
    ASSERT_TRUE(driveFor([&] {
        if (scene->navigation().page() != opened) {
            scene->navigation().show(MainNavigation::Section::recordings);
            scene->navigation().setPage(opened);
        }
        return strip() == nullptr;
    }));
    const QString text = strip()->findChild<QLabel*>("deletedText")->text();
    EXPECT_TRUE(text.contains(" · deleted ") && text.contains(" days left")) << text.toStdString();
    EXPECT_TRUE(text.contains("Play, Copy, Export and Find work.")) << text.toStdString();

    strip()->findChild<QAbstractButton*>("deleteNow")->click();
    ASSERT_TRUE(scene->sidebar().deleting().has_value());
    EXPECT_EQ(scene->sidebar().deleting()->item.id, id);
    EXPECT_TRUE(scene->sidebar().deleting()->now);
    scene->sidebar().setDeleting(std::nullopt);

    strip()->findChild<QAbstractButton*>("restore")->click();
    ASSERT_TRUE(driveFor([&] { return !library.deleted().empty(); }));
    EXPECT_TRUE(driveFor([&] { return strip() != nullptr; }));
}

}  // namespace
}  // namespace orvan
