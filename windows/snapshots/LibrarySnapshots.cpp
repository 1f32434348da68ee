// snap_windows_librarysnapshots <folder> [name...]: renders the library's views (the delete dialog in each of
// its modes, the deleted item banner, Recently deleted) dark and light into <folder>/<name>-<appearance>.png.

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

#include "tests/support/windows/LibraryTesting.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/SnapshotRunner.h"
#include "windows/library/DeleteDialog.h"
#include "windows/library/DeletedItemBanner.h"
#include "windows/library/DeletionTexts.h"
#include "windows/library/RecentlyDeletedView.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"

namespace orvan {
namespace {

using Kind = LibraryItem::Kind;

// Sets the appearance before showing, so that the first paint already uses it. The result of the
// wait is dropped because grab() renders the widget itself and does not read the screen. The view
// is hidden but not destroyed, so a caller can show it again.
QImage shoot(QWidget& view, Appearance appearance) {
    ui::setAppearance(&view, appearance);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);
    QCoreApplication::processEvents();
    QImage image = view.grab().toImage();
    view.hide();
    return image;
}

// Sets just the three fields given; the callers add counts, dates or a running operation where a
// picture needs them.
LibraryItem sample(Kind kind, std::string id, std::string title) {
    LibraryItem item;
    item.kind = kind;
    item.id = std::move(id);
    item.title = std::move(title);
    return item;
}

// The parsed values are dereferenced during static initialization, so both literals must stay
// valid UUIDs. kServer also serves, in lowercase, as the recording's item id and in its route, and
// the two spellings have to match for the reply to be found.
const UUID kServer = *UUID::parse("5c1b7c3e-2f0a-4d7e-9a61-0b1c2d3e4f50");
const UUID kLocal = *UUID::parse("0f1e2d3c-4b5a-4968-8776-655443322110");

// The dialog while its impact loads, for a chat, a canvas and a recording, for good, and while recording.
QImage deleteDialogs(Appearance appearance) {
    std::vector<QImage> images;
    // One picture each: now is passed on to the dialog's request, load decides whether the impact
    // is fetched, and recording marks the item as being captured. The first case, {canvas, false,
    // false}, therefore stays in its loading state, and the last one sets recording while still
    // loading its impact.
    struct Case {
        LibraryItem item;
        bool now = false;
        bool load = true;
        bool recording = false;
    };
    LibraryItem chat = sample(Kind::chat, "c1", "Summarise the quarterly report");
    chat.messageCount = 12;
    chat.runningOperationID = "op-1";
    const std::vector<Case> cases = {
        {sample(Kind::canvas, "k1", "Launch plan"), false, false},
        {chat},
        {sample(Kind::canvas, "k1", "Launch plan")},
        {sample(Kind::recording, kServer.lowercase(), "Weekly product sync")},
        {sample(Kind::canvas, "k1", "Launch plan"), true},
        {sample(Kind::recording, kServer.lowercase(), "Weekly product sync"), false, true, true},
    };
    // A fresh fixture for each case keeps replies and recording state from reaching the next
    // picture. The dialog is declared after the fixture it refers to, so it is destroyed first.
    for (const Case& c : cases) {
        testing::LibraryFixture fixture;
        // Replies for the three kinds are registered in every round, so the loop needs no branch
        // on the item's kind. The canvas reply nests its fields under "data", while the other two
        // are flat.
        fixture.backend.reply("GET api/v1/chats/c1/deletion-impact",
                              R"({"images":3,"links":[{"title":"Q3 board deck"}],
                                  "restorable_until":"2027-01-18T12:00:00Z"})");
        fixture.backend.reply("GET api/v1/canvases/k1/deletion-impact",
                              R"({"data":{"conversations":4,"documents":2,"folder":{"name":"Launch"},
                                  "edition":{"published":true}}})");
        fixture.backend.reply("GET api/v1/recordings/" + kServer.lowercase() + "/deletion-impact",
                              R"({"duration_seconds":2710,"passage_count":212,"audio_on_device":"device-1",
                                  "outputs":[{"name":"Minutes"},{"name":"Action items"}],
                                  "attached_chats":[{"title":"Follow-ups"}],
                                  "restorable_until":"2027-01-18T12:00:00Z"})");
        // The item carries the server id and the active capture the local one. The pair in local
        // is what ties them together, so both lines are needed for the dialog to see this
        // recording as running.
        if (c.recording) {
            fixture.recordings.local = {{kLocal, kServer}};
            fixture.recordings.active = kLocal;
        }
        DeleteDialog dialog({c.item, c.now}, *fixture.library, {}, "en_US");
        // Without this step neither the model is started nor the loop run, which is how the
        // loading state is caught. With it, the loop runs until the reply has been handled, so the
        // shot shows the result.
        if (c.load) {
            dialog.model().start();
            fixture.loop.runUntilIdle();
        }
        images.push_back(shoot(dialog, appearance));
    }
    // processEvents() does not deliver deferred deletions, and no event loop is running here to do
    // it, so widgets handed to deleteLater() are destroyed by this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ui::snapshotRow(images, appearance);
}

// A plain background in one palette colour around a view.
class Backdrop : public QWidget {
public:
    // Keeps the palette entry rather than a finished colour; the paint looks it up for this
    // widget, so the same backdrop comes out right in either appearance.
    explicit Backdrop(OrvanColor color) : color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), ui::color(color_, this));
    }

private:
    OrvanColor color_;
};

// The banner over a deleted chat and a deleted recording.
QImage banner(Appearance appearance) {
    std::vector<QImage> images;
    // Both banners share this fixture and scene. They outlive each backdrop, which matters because
    // the banners are given the library and the sidebar state by reference.
    testing::LibraryFixture fixture;
    auto scene = fixture.openScene().first;
    LibraryItem chat = sample(Kind::chat, "c1", "Trip to Lisbon");
    // The chat was deleted 50 hours ago, so what is left is kRestoreWindow less 50 hours. The
    // recording below gets no deletion time, just a purge 20 hours ahead, which shows a banner
    // with less than a day to go.
    chat.deletedAt = fixture.library->now() - std::chrono::hours(50);
    chat.purgeAt = *chat.deletedAt + kRestoreWindow;
    LibraryItem recording = sample(Kind::recording, kServer.lowercase(), "Weekly product sync");
    recording.purgeAt = fixture.library->now() + std::chrono::hours(20);
    // Each item travels with the rule text of its own kind, so the body of the loop is the same
    // for both.
    for (const auto& [item, rule] :
         {std::pair{chat, DeletedBannerTexts::chatRule}, std::pair{recording, DeletedBannerTexts::recordingRule}}) {
        Backdrop backdrop(OrvanColor::background);
        auto* layout = new QVBoxLayout(&backdrop);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new DeletedItemBanner(item, rule, *fixture.library, scene->sidebar(), "en_US", &backdrop));
        // The stretch takes the spare height, so the banner keeps its natural height at the top of
        // the 120 pixels instead of being pulled to fill them.
        layout->addStretch(1);
        backdrop.resize(640, 120);
        images.push_back(shoot(backdrop, appearance));
    }
    return ui::snapshotRow(images, appearance);
}

// Recently deleted: empty, with rows (one soon purged, one selected, badges), and the confirmation of emptying.
QImage recentlyDeleted(Appearance appearance) {
    std::vector<QImage> images;
    {
        // The empty state has its own block and fixture, so its empty replies cannot mix with the
        // filled ones registered later.
        testing::LibraryFixture fixture;
        auto scene = fixture.openScene().first;
        // The page's rows come from two routes, the library and the chat sessions, so both have to
        // answer with nothing for the page to be empty.
        fixture.backend.reply("GET api/v1/library", testing::libraryPage({}));
        fixture.platform.routes.reply("GET v1/chat/sessions", R"({"items":[]})");
        Backdrop backdrop(OrvanColor::background);
        auto* layout = new QVBoxLayout(&backdrop);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(
            new RecentlyDeletedView(*fixture.library, scene->sidebar(), scene->navigation(), {}, "en_US", &backdrop));
        backdrop.resize(760, 560);
        // Shown before the loop runs, so that loading begun by building or showing the page has
        // finished when the picture is taken.
        backdrop.show();
        fixture.loop.runUntilIdle();
        images.push_back(shoot(backdrop, appearance));
    }
    testing::LibraryFixture fixture;
    auto scene = fixture.openScene().first;
    // Times are given in hours relative to the library's own now(), so the distances in the
    // picture do not depend on the day it is made. at(26) is 26 hours ago and purge(24 * 29) is
    // 696 hours, or 29 days, ahead.
    const auto at = [&](int hoursAgo) { return formatRFC3339(fixture.library->now() - std::chrono::hours(hoursAgo)); };
    const auto purge = [&](int hoursAhead) {
        return formatRFC3339(fixture.library->now() + std::chrono::hours(hoursAhead));
    };
    nlohmann::json canvas = {
        {"kind", "canvas"},
        {"id", "k1"},
        {"title", "Launch plan"},
        {"deleted_at", at(2)},
        {"purge_at", purge(24 * 29)},
        {"summary", {{"conversations", 4}, {"visuals", {{"count", 2}}}, {"restores", {{"was_published", true}}}}}};
    // 24 * 2 + 3 is 51 hours, a remaining time that is not a whole number of days.
    nlohmann::json recording = {
        {"kind", "recording"},
        {"id", kServer.lowercase()},
        {"title", "Weekly product sync"},
        {"deleted_at", at(26)},
        {"purge_at", purge(24 * 2 + 3)},
        {"summary",
         {{"restores", {{"audio", "kept"}, {"transcript", true}, {"action_results", 2}, {"attached_chats", 1}}}}}};
    // The row soon to be purged: deleted 20 days ago with 10 hours left. Its audio is marked
    // expired while the transcript can still be restored, unlike the recording above, whose audio
    // is kept.
    nlohmann::json expired = {
        {"kind", "recording"},           {"id", "0c1b7c3e-2f0a-4d7e-9a61-0b1c2d3e4f51"},
        {"title", "Customer interview"}, {"deleted_at", at(24 * 20)},
        {"purge_at", purge(10)},         {"summary", {{"restores", {{"audio", "expired"}, {"transcript", true}}}}}};
    fixture.backend.reply("GET api/v1/library", testing::libraryPage({canvas, recording, expired}));
    // The fourth row arrives by the sessions route and has a deletion time but no purge time in
    // its JSON.
    nlohmann::json chat = testing::chatJSON("c1", "Regex for ISO dates");
    chat["deleted_at"] = at(5);
    fixture.platform.routes.reply("GET v1/chat/sessions", nlohmann::json{{"items", {chat}}}.dump());
    // Puts the failure message in place directly, so no restore has to be attempted and fail for
    // it to be shown.
    fixture.library->setProblem("This couldn't be restored. Check your connection and try again.");
    Backdrop backdrop(OrvanColor::background);
    auto* layout = new QVBoxLayout(&backdrop);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page =
        new RecentlyDeletedView(*fixture.library, scene->sidebar(), scene->navigation(), {}, "en_US", &backdrop);
    layout->addWidget(page);
    RecentlyDeletedView& view = *page;
    backdrop.resize(760, 560);
    backdrop.show();
    fixture.loop.runUntilIdle();
    // Comes after the loop has run, because the selection needs loaded rows to move over.
    view.model().moveSelection(1);
    images.push_back(shoot(backdrop, appearance));

    // shoot() left the backdrop hidden, and the confirmation has to open over a visible page.
    backdrop.show();
    view.confirmEmptyAll();
    QCoreApplication::processEvents();
    // The box is looked up by its object name while it is still open, so confirmEmptyAll() must
    // return without waiting for an answer. If no box is found, the row has one picture fewer. The
    // appearance is set on the box itself, and reject() closes it without confirming.
    if (auto* box = view.findChild<QMessageBox*>("confirmEmptyAll")) {
        ui::setAppearance(box, appearance);
        (void)QTest::qWaitForWindowExposed(box);
        QCoreApplication::processEvents();
        images.push_back(box->grab().toImage());
        box->reject();
    }
    backdrop.hide();
    // Delivered here, while the fixture and scene still exist, so that objects waiting for
    // deletion do not outlive what they refer to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ui::snapshotRow(images, appearance);
}

}  // namespace
}  // namespace orvan

// Pairs each output name with the function that draws it; a new picture needs one more entry here.
int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_windows_librarysnapshots", [] {
        return std::vector<ui::SnapshotView>{
            {"DeleteDialog", deleteDialogs}, {"DeletedItemBanner", banner}, {"RecentlyDeleted", recentlyDeleted}};
    });
}
