/*
 * Drives the delete dialog, the lead text, the restore banner and the Recently deleted page with
 * faked replies, and checks what a person would see and which requests go out. Replies must be
 * registered before the code that asks for them runs. Work then advances by hand: the fixture's
 * loop runs the library's tasks, and processEvents lets Qt lay out the outcome. Checks placed
 * between a click and the loop therefore see the state while a request is still under way.
 */
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/support/ui/WidgetCount.h"
#include "tests/support/windows/LibraryTesting.h"
#include "ui/design/FocusRing.h"
#include "ui/design/LazyList.h"
#include "ui/design/OrvanButton.h"
#include "ui/design/TextView.h"
#include "windows/library/DeleteDialog.h"
#include "windows/library/DeletedItemBanner.h"
#include "windows/library/DeletionTexts.h"
#include "windows/library/LibraryViewParts.h"
#include "windows/library/RecentlyDeletedView.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"

namespace orvan {
namespace {

using Kind = LibraryItem::Kind;

// A missing child is recorded by name as a failure, and null still goes back to the caller.
template <class T>
T* child(QWidget& parent, const char* name) {
    T* found = parent.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QString textOf(QWidget& parent, const char* name) { return child<ui::TextView>(parent, name)->text(); }

struct LibraryViews : ::testing::Test, testing::LibraryFixture {
    // The bases are constructed first, so openScene can already be called here.
    std::shared_ptr<WindowScene> scene = openScene().first;

    // Chats c0, c1, … deleted a day apart, newest first; the library's other lists empty.
    nlohmann::json deletedChats(int count) {
        nlohmann::json items = nlohmann::json::array();
        for (int i = 0; i < count; ++i) {
            nlohmann::json chat = testing::chatJSON("c" + std::to_string(i), "Chat " + std::to_string(i));
            // The day is "1" followed by 8 - i: c0 gets December 18 and c4 gets December 14. At i
            // = 9 the digit would turn into -1, so count must stay at 9 or less.
            chat["deleted_at"] = "2026-12-1" + std::to_string(8 - i) + "T10:00:00Z";
            items.push_back(chat);
        }
        // Only the two other lists are answered here; the caller places the returned chats in the
        // sessions reply.
        backend.reply("GET api/v1/library", testing::libraryPage({}));
        backend.reply("GET api/v1/chats/overlays", testing::libraryPage({}));
        return items;
    }
};

TEST_F(LibraryViews, TheDeleteDialogShowsTheImpactOnceLoadedAndClosesAfterTheDelete) {
    LibraryItem canvas;
    canvas.kind = Kind::canvas;
    canvas.id = "k1";
    canvas.title = "Plan";
    backend.reply("GET api/v1/canvases/k1/deletion-impact",
                  R"({"data":{"documents":2,"restorable_until":"2027-01-18T12:00:00Z"}})");
    backend.reply("DELETE api/v1/canvases/k1", "");
    // Neither Accepted nor Rejected is -1, so this value means not finished yet.
    int finished = -1;
    auto* dialog = new DeleteDialog({canvas, false}, *library, {}, "en_US");
    QObject::connect(dialog, &QDialog::finished, [&](int result) { finished = result; });
    // The impact has not been loaded yet, so the summary must not exist.
    EXPECT_EQ(dialog->findChild<QWidget*>("goesWithIt"), nullptr);
    dialog->open();
    loop.runUntilIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(textOf(*dialog, "deleteTitle"), "Delete “Plan”?");
    EXPECT_NE(dialog->findChild<QWidget*>("goesWithIt"), nullptr);
    EXPECT_EQ(textOf(*dialog, "deadline"), "Deleted for good on Jan 18.");
    // The dialog is as high as its wrapped texts and the summary need: nothing is squeezed.
    for (const char* name : {"deleteExplanation", "goesWithIt"}) {
        QWidget* part = dialog->findChild<QWidget*>(name);
        // A wrapped text needs more height the narrower it is, so it is measured at its actual
        // width; a part without such a rule is held to its minimum hint.
        EXPECT_GE(part->height(),
                  part->hasHeightForWidth() ? part->heightForWidth(part->width()) : part->minimumSizeHint().height())
            << name << " in a dialog " << dialog->height() << " high";
    }
    auto* confirm = child<ui::OrvanButton>(*dialog, "confirm");
    EXPECT_EQ(confirm->text(), "Delete");
    QTest::mouseClick(confirm, Qt::LeftButton);
    // Checked before the loop runs: the button is off at once, so a second click cannot send a
    // second delete.
    EXPECT_FALSE(confirm->isEnabled());
    loop.runUntilIdle();
    EXPECT_EQ(finished, QDialog::Accepted);
    delete dialog;

    // For good: no archive, no summary.
    auto* forGood = new DeleteDialog({canvas, true}, *library, {}, "en_US");
    forGood->open();
    loop.runUntilIdle();
    QCoreApplication::processEvents();
    // isVisibleTo asks whether the button itself was hidden, apart from whether the dialog is on
    // screen.
    EXPECT_FALSE(child<ui::OrvanButton>(*forGood, "archiveInstead")->isVisibleTo(forGood));
    EXPECT_EQ(forGood->findChild<QWidget*>("goesWithIt"), nullptr);
    EXPECT_EQ(child<ui::OrvanButton>(*forGood, "confirm")->text(), "Delete now");
    QTest::mouseClick(child<ui::OrvanButton>(*forGood, "cancel"), Qt::LeftButton);
    EXPECT_FALSE(forGood->isVisible());
    delete forGood;
    // Lets tasks the dialog left behind finish while the fixture still exists.
    loop.runUntilIdle();
}

// The dialog gives Return to no deletion and no archive: it opens on Cancel with its ring drawn, and Return cancels.
TEST_F(LibraryViews, TheDeleteDialogOpensOnCancelRingedAndReturnCancels) {
    LibraryItem canvas;
    canvas.kind = Kind::canvas;
    canvas.id = "k1";
    canvas.title = "Plan";
    backend.reply("GET api/v1/canvases/k1/deletion-impact",
                  R"({"data":{"documents":2,"restorable_until":"2027-01-18T12:00:00Z"}})");
    int finished = -1;
    auto* dialog = new DeleteDialog({canvas, false}, *library, {}, "en_US");
    QObject::connect(dialog, &QDialog::finished, [&](int result) { finished = result; });
    dialog->open();
    // Keyboard focus exists only in an active window, so the checks below would mean nothing
    // without it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    loop.runUntilIdle();
    QCoreApplication::processEvents();
    auto* cancel = child<ui::OrvanButton>(*dialog, "cancel");
    EXPECT_EQ(QApplication::focusWidget(), cancel);
    const ui::FocusRing* ring = ui::FocusRing::shownIn(dialog);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->target(), cancel);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    loop.runUntilIdle();
    EXPECT_EQ(finished, QDialog::Rejected);
    // The one request is the impact lookup: Return sent neither a delete nor an archive.
    EXPECT_EQ(backend.lines(), std::vector<std::string>{"GET api/v1/canvases/k1/deletion-impact"});
    delete dialog;
    loop.runUntilIdle();
}

// A title from outside reaches the strip's text as words: only the strip's own bold lead is markup.
TEST_F(LibraryViews, ALeadTextShowsMarkupInItsPartsAsWords) {
    LeadText text(12.5, OrvanColor::textPrimary);
    text.setParts("<img src=x> deleted", " from <b>Team</b>");
    EXPECT_EQ(text.plain(), "<img src=x> deleted from <b>Team</b>");
    // The one real tag pair is the lead's own; the brackets from both parts arrive as entities.
    EXPECT_EQ(text.text(), "<b>&lt;img src=x&gt; deleted</b> from &lt;b&gt;Team&lt;/b&gt;");
}

TEST_F(LibraryViews, TheBannerOffersRestoreOnceAtATime) {
    LibraryItem chat;
    chat.kind = Kind::chat;
    chat.id = "c1";
    chat.title = "Chat";
    chat.purgeAt = library->now() + std::chrono::hours(30);
    platform.routes.reply("POST v1/chat/sessions/c1/restore", testing::chatJSON("c1", "Chat").dump());
    backend.reply("GET api/v1/library", testing::libraryPage({}));
    backend.reply("GET api/v1/chats/overlays", testing::libraryPage({}));
    DeletedItemBanner banner(chat, DeletedBannerTexts::chatRule, *library, scene->sidebar(), "en_US");
    banner.show();
    auto* restore = child<ui::OrvanButton>(banner, "restore");
    QTest::mouseClick(restore, Qt::LeftButton);
    // Off while the restore is under way and on again once it has ended, with one request sent.
    EXPECT_FALSE(restore->isEnabled());
    loop.runUntilIdle();
    EXPECT_TRUE(restore->isEnabled());
    EXPECT_EQ(platform.routes.of("POST v1/chat/sessions/c1/restore").size(), 1u);
    QTest::mouseClick(child<ui::OrvanButton>(banner, "deleteNow"), Qt::LeftButton);
    ASSERT_TRUE(scene->sidebar().deleting());
    EXPECT_TRUE(scene->sidebar().deleting()->now);
}

TEST_F(LibraryViews, RecentlyDeletedShowsItsRowsAndARestoreTouchesOnlyItsRow) {
    const nlohmann::json items = deletedChats(5);
    // The first load finds nothing, so the page starts in its empty state; the same route is
    // answered with five chats further down.
    platform.routes.reply("GET v1/chat/sessions", nlohmann::json{{"items", nlohmann::json::array()}}.dump());

    RecentlyDeletedView view(*library, scene->sidebar(), scene->navigation(), {}, "en_US");
    view.resize(720, 600);
    view.show();
    loop.runUntilIdle();
    QCoreApplication::processEvents();
    EXPECT_TRUE(child<QWidget>(view, "emptyState")->isVisible());
    EXPECT_FALSE(child<ui::OrvanButton>(view, "deleteAllNow")->isEnabled());
    EXPECT_EQ(textOf(view, "countLine"), "0 items · kept 30 days");

    platform.routes.reply("GET v1/chat/sessions", nlohmann::json{{"items", items}}.dump());
    run(library->reloadDeleted());
    QCoreApplication::processEvents();
    EXPECT_FALSE(child<QWidget>(view, "emptyState")->isVisible());
    EXPECT_TRUE(child<ui::OrvanButton>(view, "deleteAllNow")->isEnabled());
    EXPECT_EQ(view.list()->count(), 5u);
    // Rows are keyed by kind and id. The pointer is kept to show later that the restore reused
    // this very widget instead of building a new row.
    QWidget* kept = view.list()->row("chat:c3");
    ASSERT_NE(kept, nullptr);

    platform.routes.reply("POST v1/chat/sessions/c1/restore", testing::chatJSON("c1", "Chat").dump());
    // Counting starts here, after the five rows exist, so created() covers the restore alone.
    testing::WidgetCount made;
    QTest::mouseClick(child<ui::OrvanButton>(*view.list()->row("chat:c1"), "restore"), Qt::LeftButton);
    loop.runUntilIdle();
    QCoreApplication::processEvents();
    // c1 goes and the others keep their order; the same c3 widget and a count of 0 show that the
    // list was not rebuilt.
    EXPECT_EQ(view.list()->keys(), (std::vector<std::string>{"chat:c0", "chat:c2", "chat:c3", "chat:c4"}));
    EXPECT_EQ(view.list()->row("chat:c3"), kept);
    EXPECT_EQ(made.created(), 0u);
    EXPECT_EQ(textOf(view, "countLine"), "4 items · kept 30 days");
}

TEST_F(LibraryViews, RecentlyDeletedTakesTheFocusWhenShownSoItsKeysAnswer) {
    platform.routes.reply("GET v1/chat/sessions", nlohmann::json{{"items", deletedChats(2)}}.dump());

    // A window whose focus sits in another field (the sidebar's search field, where it lands when the section
    // the page replaces is hidden) when the person opens the page.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* search = new QLineEdit(&window);
    layout->addWidget(search);
    std::vector<std::string> opened;
    RecentlyDeletedModel::Actions actions;
    actions.open = [&](const LibraryItem& item) { opened.push_back(item.id); };
    auto* view = new RecentlyDeletedView(*library, scene->sidebar(), scene->navigation(), std::move(actions), "en_US",
                                         &window);
    layout->addWidget(view);
    // Hidden before the window is shown, so that the later show is what must take the focus from
    // the search field.
    view->hide();
    window.resize(720, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    search->setFocus();
    run(library->reloadDeleted());

    view->show();
    loop.runUntilIdle();
    QCoreApplication::processEvents();
    ASSERT_EQ(view->list()->count(), 2u);
    // If the search field still had the focus, Down would go there and select no row.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_TRUE(view->model().selectedItem().has_value());
    // The first Down selects the top row, c0, the newest deletion.
    EXPECT_EQ(view->model().selectedItem()->id, "c0");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(opened, std::vector<std::string>{"c0"});
}

}  // namespace
}  // namespace orvan
