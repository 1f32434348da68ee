/*
 * Drives the library's remove, purge, restore and empty operations against fake servers, chat
 * models and a recordings controller. Each test registers replies, runs an operation to its end
 * with run(), then reads the recorded requests, the local clean-up, the problem text and the pages
 * the windows show. Canvases and recordings are handled by the backend, or by the recordings
 * controller when a copy is held here. Chats are removed through the backend but restored and
 * purged through the platform routes.
 */
#include <gtest/gtest.h>

#include "tests/support/windows/LibraryTesting.h"
#include "windows/library/DeleteDialogModel.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/SidebarState.h"

namespace orvan {
namespace {

using testing::canvasEntry;
using testing::chatJSON;
using testing::libraryPage;
using Kind = LibraryItem::Kind;

// The revision is not decoration: a restore of a recording sends it as the expected revision.
LibraryItem deletionItem(Kind kind, std::string id) {
    LibraryItem out;
    out.kind = kind;
    out.id = std::move(id);
    out.title = "Title";
    out.revision = 2;
    return out;
}

// Reduces items to their "kind:id" keys, so one comparison checks both the content and the order
// of a list.
std::vector<std::string> keys(const std::vector<LibraryItem>& items) {
    std::vector<std::string> out;
    for (const LibraryItem& i : items) out.push_back(i.key());
    return out;
}

struct LibraryDeletion : ::testing::Test, testing::LibraryFixture {
    // One recording has two ids: server is the account's, local is that of the copy on this
    // machine. Tests that need the pair enter it into recordings.local.
    UUID server = UUID::random();
    UUID local = UUID::random();

    // Empty or small answers for the three lists a reload reads. A test replaces one by
    // registering the same route again.
    LibraryDeletion() {
        backend.reply("GET api/v1/library", libraryPage({canvasEntry("k1", "Plan")}));
        backend.reply("GET api/v1/chats/overlays", libraryPage({}));
        platform.routes.reply("GET v1/chat/sessions", R"({"items":[]})");
    }
};

TEST_F(LibraryDeletion, DeletingACanvasMovesTheWindowsThatShowItToTheLibraryHome) {
    // Loads k1 from the constructor's reply, so that items()[0] below is that canvas.
    run(library->reload());
    auto [a, canvasA] = openScene();
    auto [b, canvasB] = openScene();
    auto [reader, canvasR] = openScene();
    auto [other, canvasO] = openScene();
    // Three windows are on k1 and one on k2, so the test can tell who must move from who must
    // stay.
    for (auto* canvas : {canvasA, canvasB, canvasR}) canvas->route = {{"view", "canvas"}, {"canvasId", "k1"}};
    canvasO->route = {{"view", "canvas"}, {"canvasId", "k2"}};
    // This window's route names k1 too, but it has a reader open on it, and that keeps it where it
    // is.
    canvasR->shownReader = "k1";
    for (auto& scene : scenes) scene->navigation().setSection(MainNavigation::Section::canvas);

    backend.reply("DELETE api/v1/canvases/k1", "");
    EXPECT_TRUE(run(library->remove(library->items()[0])));
    EXPECT_EQ(backend.of("DELETE api/v1/canvases/k1").size(), 1u);
    const CanvasRoute home = {{"view", "home"}, {"tab", "library"}};
    // Each list holds exactly one route: the window is sent home once, not again by a later step.
    EXPECT_EQ(canvasA->shown, (std::vector<CanvasRoute>{home}));
    EXPECT_EQ(canvasB->shown, (std::vector<CanvasRoute>{home}));
    EXPECT_TRUE(canvasR->shown.empty());
    EXPECT_TRUE(canvasO->shown.empty());
    EXPECT_TRUE(library->items().empty());
    EXPECT_TRUE(library->deleted().empty());  // listed there from the next reload on
    // Forgets the earlier requests, so that the count below covers just the delayed reload.
    backend.seen.clear();
    // The reload after a delete waits for refreshDelay; moving the fake clock by that amount makes
    // it due.
    loop.advance(LibraryModel::refreshDelay);
    EXPECT_EQ(backend.of("GET api/v1/library").size(), 1u);
}

TEST_F(LibraryDeletion, RecordingsHeldHereGoThroughTheRecordingsController) {
    recordings.local = {{local, server}};
    auto [scene, canvas] = openScene();
    // The page is opened by the local id while the item below carries the server id in upper case,
    // so moving this window home needs the mapping between the two.
    scene->navigation().open(MainNavigation::Page::recordingPage(local, MainNavigation::RecordingTab::transcript));

    LibraryItem recording = deletionItem(Kind::recording, server.uppercase());
    recordings.accountAnswer = false;  // refused (being captured), or the service failed
    // A refusal by the controller returns false but sets no problem text in the library, and the
    // page stays open.
    EXPECT_FALSE(run(library->remove(recording)));
    EXPECT_EQ(library->problem(), std::nullopt);
    EXPECT_EQ(scene->navigation().page().kind, MainNavigation::Page::Kind::recording);

    recordings.accountAnswer = true;
    EXPECT_TRUE(run(library->remove(recording)));
    // Both attempts, the refused and the accepted one, reached the controller, each with the local
    // id instead of the item's server id.
    EXPECT_EQ(recordings.accountDeletes, (std::vector<UUID>{local, local}));
    // For a recording held here the library sends no delete to the backend itself.
    EXPECT_TRUE(backend.of("DELETE api/v1/recordings/" + recording.id).empty());
    EXPECT_EQ(scene->navigation().page(), MainNavigation::Page::home());

    // Not held here: the account backend, and a page shown by its server id in another case moves home too.
    const UUID elsewhere = UUID::random();
    scene->navigation().open(MainNavigation::Page::recordingPage(elsewhere, MainNavigation::RecordingTab::actions));
    backend.reply("DELETE api/v1/recordings/" + elsewhere.uppercase(), "");
    EXPECT_TRUE(run(library->remove(deletionItem(Kind::recording, elsewhere.uppercase()))));
    EXPECT_EQ(scene->navigation().page(), MainNavigation::Page::home());

    // An id that is not a UUID goes into the path unchanged. Unlike a refusal by the controller, a
    // failed backend request does set the problem text.
    backend.fail("DELETE api/v1/recordings/r-gone");
    EXPECT_FALSE(run(library->remove(deletionItem(Kind::recording, "r-gone"))));
    EXPECT_EQ(library->problem(), "This couldn't be deleted. Check your connection and try again.");
}

TEST_F(LibraryDeletion, ARecordingListedByItsLowerCaseIdIsAskedAboutAndDeletedUnderItsUpperCaseId) {
    const UUID elsewhere = UUID::random();
    const LibraryItem listed = deletionItem(Kind::recording, elsewhere.lowercase());  // as the library's rows hold it
    // The item keeps its lower-case id, and the path is built with the upper-case form. The
    // question about the impact and the delete itself must agree on it.
    EXPECT_EQ(deletionImpactPath(listed), "api/v1/recordings/" + elsewhere.uppercase() + "/deletion-impact");
    backend.reply("DELETE api/v1/recordings/" + elsewhere.uppercase(), "");
    EXPECT_TRUE(run(library->remove(listed)));
    EXPECT_EQ(backend.of("DELETE api/v1/recordings/" + elsewhere.uppercase()).size(), 1u);
}

// A deleted recording stayed in the recordings list until the server library read the account again: its rows
// are held back from the start of the delete and come back only when it fails.
TEST_F(LibraryDeletion, ARecordingsRowsGoAtOnceAndComeBackOnlyWhenTheDeleteFails) {
    recordings.local = {{local, server}};
    const std::string s = server.lowercase(), l = local.lowercase();
    recordings.accountAnswer = false;
    EXPECT_FALSE(run(library->remove(deletionItem(Kind::recording, server.uppercase()))));
    recordings.accountAnswer = true;
    EXPECT_TRUE(run(library->remove(deletionItem(Kind::recording, server.uppercase()))));
    // The start and end entries carry the lower-case server id, while the delete between them
    // carries the local id. The end entry tells the outcome: "kept" after the refusal brings the
    // rows back, "deleted" leaves them hidden.
    EXPECT_EQ(recordings.removals, (std::vector<std::string>{"start " + s, "delete " + l, "end " + s + " kept",
                                                             "start " + s, "delete " + l, "end " + s + " deleted"}));

    // Only on the account: the backend's answer decides.
    recordings.removals.clear();
    // Neither id is in recordings.local, so the log below has no delete entry between start and
    // end.
    const UUID elsewhere = UUID::random(), failing = UUID::random();
    backend.reply("DELETE api/v1/recordings/" + elsewhere.uppercase(), "");
    EXPECT_TRUE(run(library->remove(deletionItem(Kind::recording, elsewhere.uppercase()))));
    backend.fail("DELETE api/v1/recordings/" + failing.uppercase());
    EXPECT_FALSE(run(library->remove(deletionItem(Kind::recording, failing.uppercase()))));
    EXPECT_EQ(recordings.removals,
              (std::vector<std::string>{"start " + elsewhere.lowercase(), "end " + elsewhere.lowercase() + " deleted",
                                        "start " + failing.lowercase(), "end " + failing.lowercase() + " kept"}));
}

TEST_F(LibraryDeletion, DeletingAChatLeavesItInEveryChatModel) {
    // Moving a chat to Recently deleted is a backend request; the purge and restore tests below
    // use the platform's session routes.
    backend.reply("DELETE api/v1/chats/c1", "");
    EXPECT_TRUE(run(library->remove(deletionItem(Kind::chat, "c1"))));
    // The chat models are told to leave the chat once, and their lists are reloaded once.
    EXPECT_EQ(chats.left, (std::vector<std::string>{"c1"}));
    EXPECT_EQ(chats.reloads, 1);
}

TEST_F(LibraryDeletion, PurgeKeysAndLocalCleanUp) {
    LibraryItem chat = libraryItem(jsonDecode<ChatSessionInfo>(chatJSON("c1", "Chat")), false);
    LibraryItem recording = deletionItem(Kind::recording, server.lowercase());
    recordings.local = {{local, server}};
    recordings.active = local;  // being captured: the local copy stays
    recordings.deletedOnServer = {server};
    nlohmann::json deletedPage = {
        {"items", {{{"kind", "recording"}, {"id", server.lowercase()}, {"deleted_at", "2026-12-18T10:00:00Z"}}}}};
    backend.reply("GET api/v1/library", deletedPage.dump());
    nlohmann::json deletedChat = chatJSON("c1", "Chat");
    deletedChat["deleted_at"] = "2026-12-17T10:00:00Z";
    platform.routes.reply("GET v1/chat/sessions", nlohmann::json{{"items", {deletedChat}}}.dump());
    run(library->reloadDeleted());
    // The latest deletion comes first: the recording of the 18th stands before the chat of the
    // 17th, although they come from two servers.
    ASSERT_EQ(keys(library->deleted()), (std::vector<std::string>{"recording:" + server.lowercase(), "chat:c1"}));

    platform.routes.reply("DELETE v1/chat/sessions/c1", "");
    EXPECT_TRUE(run(library->purge(chat)));
    // The same purge runs twice to compare the keys of the two requests.
    EXPECT_TRUE(run(library->purge(chat)));
    const auto purges = platform.routes.of("DELETE v1/chat/sessions/c1");
    ASSERT_EQ(purges.size(), 2u);
    // A chat's key is made from its id alone, so a repeated purge carries the same key as the
    // first.
    EXPECT_EQ(purges[0].key, "orvan:chat:purge:c1");
    EXPECT_EQ(purges[1].key, purges[0].key);
    EXPECT_EQ(purges[0].queryValue("permanently"), "true");

    backend.reply("DELETE api/v1/library/recording/" + server.lowercase(), "");
    // Cleared so that the total at the end counts the two purges and would show a reload as a
    // third request.
    backend.seen.clear();
    EXPECT_TRUE(run(library->purge(recording)));
    EXPECT_TRUE(run(library->purge(recording)));
    const auto sent = backend.of("DELETE api/v1/library/recording/" + server.lowercase());
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].queryValue("now"), "true");
    // A recording's purge gets a new UUID as its key each time, unlike the fixed key of a chat.
    EXPECT_NE(sent[0].key, sent[1].key);
    EXPECT_TRUE(UUID::parse(sent[0].key.value_or("")));
    // Each successful purge also asks the controller to delete the copy held here, under its local
    // id.
    EXPECT_EQ(recordings.localDeletes, (std::vector<UUID>{local, local}));
    // The purged recording also leaves the set of those known as deleted on the server.
    EXPECT_TRUE(recordings.deletedOnServer.empty());
    // The rows are taken out of the list directly, since no reload follows that could drop them.
    EXPECT_TRUE(library->deleted().empty());
    EXPECT_EQ(backend.seen.size(), 2u);  // no reload after a purge

    backend.fail("DELETE api/v1/library/canvas/k1");
    EXPECT_FALSE(run(library->purge(deletionItem(Kind::canvas, "k1"))));
    EXPECT_EQ(library->problem(), "This couldn't be deleted. Check your connection and try again.");
    chats.platformFake = nullptr;
    // Clears the text of the failed canvas purge. What is checked next is that a purge without a
    // platform connection fails without setting a new one.
    library->setProblem(std::nullopt);
    EXPECT_FALSE(run(library->purge(chat)));
    EXPECT_EQ(library->problem(), std::nullopt);
}

TEST_F(LibraryDeletion, RestoreKeysAndTexts) {
    LibraryItem chat = deletionItem(Kind::chat, "c1");
    platform.routes.reply("POST v1/chat/sessions/c1/restore", chatJSON("c1", "Chat").dump());
    EXPECT_TRUE(run(library->restore(chat)));
    // The fraction tests the rounding: the key counts whole seconds, so 10:00:00.900 gives the
    // same 1797588000 as 10:00:00. The first restore had no deletion time, and its key ends in 0.
    chat.deletedAt = parseRFC3339("2026-12-18T10:00:00.900Z");
    EXPECT_TRUE(run(library->restore(chat)));
    const auto restores = platform.routes.of("POST v1/chat/sessions/c1/restore");
    ASSERT_EQ(restores.size(), 2u);
    EXPECT_EQ(restores[0].key, "orvan:chat:restore:c1:0");
    EXPECT_EQ(restores[1].key, "orvan:chat:restore:c1:" + std::to_string(1797588000));
    // Each successful chat restore reloads the chat models once, so two restores make two reloads.
    EXPECT_EQ(chats.reloads, 2);

    const UUID id = UUID::random();
    recordings.deletedOnServer = {id};
    backend.reply("POST api/v1/library/recording/" + id.lowercase() + "/restore", "{}");
    EXPECT_TRUE(run(library->restore(deletionItem(Kind::recording, id.lowercase()))));
    // The revision from deletionItem travels as expected_revision.
    EXPECT_EQ(backend.of("POST api/v1/library/recording/" + id.lowercase() + "/restore")[0].body,
              (nlohmann::json{{"expected_revision", 2}}));
    // A restored recording is no longer counted as deleted on the server.
    EXPECT_TRUE(recordings.deletedOnServer.empty());

    // All four cases use status 410, so only the code can select the text. Two spellings mean that
    // the 30 days are over; the mixed-case one falls back to the general text, which shows that
    // the comparison is exact.
    const std::pair<const char*, const char*> cases[] = {
        {"restore_expired", "This can't be restored any more: its 30 days are over."},
        {"RETENTION_EXPIRED", "This can't be restored any more: its 30 days are over."},
        {"Restore_Expired", "This couldn't be restored. Check your connection and try again."},
        {"not_found", "This couldn't be restored. Check your connection and try again."},
    };
    for (const auto& [code, text] : cases) {
        backend.fail("POST api/v1/library/canvas/k1/restore", code, 410);
        EXPECT_FALSE(run(library->restore(deletionItem(Kind::canvas, "k1"))));
        EXPECT_EQ(library->problem(), text) << code;
        platform.routes.fail("POST v1/chat/sessions/c1/restore", code, 410);
        // Without this, the chat's check could pass on the text left by the canvas.
        library->setProblem(std::nullopt);
        EXPECT_FALSE(run(library->restore(chat)));
        EXPECT_EQ(library->problem(), text) << code;
    }
}

TEST_F(LibraryDeletion, ReloadingDeletedKeepsWhatAFailedPartCannotTell) {
    const UUID held = UUID::random();
    recordings.local = {{UUID::random(), held}};
    nlohmann::json canvas = canvasEntry("k1", "Plan");
    canvas["deleted_at"] = "2026-12-18T10:00:00Z";
    nlohmann::json recording = {
        {"kind", "recording"}, {"id", held.lowercase()}, {"deleted_at", "2026-12-18T10:00:00Z"}};
    // This canvas has no deletion time, which puts it last in the sorted list though it comes
    // first in the reply.
    nlohmann::json undated = canvasEntry("k0", "Undated");
    backend.reply("GET api/v1/library", libraryPage({undated, canvas, recording}));
    nlohmann::json sameSecond = chatJSON("c1", "Same second");
    sameSecond["deleted_at"] = "2026-12-18T10:00:00Z";
    nlohmann::json newest = chatJSON("c2", "Newest");
    newest["deleted_at"] = "2026-12-19T10:00:00Z";
    // The latest deletion of all, but a chat with the notes feature; it must not appear in the
    // list.
    nlohmann::json notes = chatJSON("c3", "Notes");
    notes["deleted_at"] = "2026-12-19T11:00:00Z";
    notes["feature"] = "notes";
    platform.routes.reply("GET v1/chat/sessions", nlohmann::json{{"items", {sameSecond, newest, notes}}}.dump());
    run(library->reloadDeleted());
    // Three entries share one second. They keep their loading order, the library part before the
    // chats, so the result does not change from one reload to the next.
    EXPECT_EQ(
        keys(library->deleted()),
        (std::vector<std::string>{"chat:c2", "canvas:k1", "recording:" + held.lowercase(), "chat:c1", "canvas:k0"}));
    EXPECT_EQ(platform.routes.seen.back().queryValue("deleted"), "true");
    // The request for deleted chats leaves the archived parameter out entirely instead of sending
    // a value for it.
    EXPECT_EQ(platform.routes.seen.back().queryValue("archived"), std::nullopt);
    // The reload also passes on which recordings the server lists as deleted.
    EXPECT_EQ(recordings.deletedOnServer, (std::set<UUID>{held}));
    EXPECT_FALSE(library->loadingDeleted());

    // The library part fails: the canvases and recordings stay, the chats are those just loaded.
    backend.fail("GET api/v1/library");
    // The chat part still succeeds and now holds just c1, so c2 must go while the older library
    // entries stay. The merged list is sorted as before, with the undated canvas after c1.
    platform.routes.reply("GET v1/chat/sessions", nlohmann::json{{"items", {sameSecond}}}.dump());
    run(library->reloadDeleted());
    EXPECT_EQ(keys(library->deleted()),
              (std::vector<std::string>{"canvas:k1", "recording:" + held.lowercase(), "chat:c1", "canvas:k0"}));
}

TEST_F(LibraryDeletion, EmptyingPurgesEveryDeletedChatAndCleansUpOnlyAfterTheService) {
    recordings.local = {{local, server}};
    nlohmann::json recording = {
        {"kind", "recording"}, {"id", server.lowercase()}, {"deleted_at", "2026-12-18T10:00:00Z"}};
    backend.reply("GET api/v1/library", libraryPage({recording}));
    // Sixty deleted chats over two pages: the list shows the first 50, emptying purges all 60.
    platform.routes.on("GET v1/chat/sessions", [](const testing::SeenRequest& r) {
        // A request without a cursor gets d0 to d49 and a next_cursor; one with a cursor gets d50
        // to d59 and none, which ends the paging.
        const int first = r.queryValue("cursor") ? 50 : 0;
        nlohmann::json page = {{"items", nlohmann::json::array()}};
        for (int i = first; i < std::min(first + 50, 60); ++i) {
            nlohmann::json chat = chatJSON("d" + std::to_string(i), "Deleted");
            chat["deleted_at"] = "2026-12-17T10:00:00Z";
            page["items"].push_back(chat);
        }
        if (first == 0) page["next_cursor"] = "more";
        return page.dump();
    });
    run(library->reloadDeleted());
    // The 50 chats of the first page and the one recording.
    EXPECT_EQ(library->deleted().size(), 51u);

    // The backend fails: no chat purged, nothing of this machine deleted.
    backend.fail("DELETE api/v1/library");
    run(library->emptyRecentlyDeleted());
    EXPECT_EQ(library->problem(), "Not everything could be deleted. Check your connection and try again.");
    EXPECT_TRUE(recordings.localDeletes.empty());
    // The backend part runs first, and its failure stops the chat purges before the first request.
    for (const auto& r : platform.routes.seen) EXPECT_NE(r.method, "DELETE");

    backend.reply("DELETE api/v1/library", "");
    // Every chat gets an answer, including the ten that the list did not show. The line below then
    // replaces the answer for d3.
    for (int i = 0; i < 60; ++i) platform.routes.reply("DELETE v1/chat/sessions/d" + std::to_string(i), "");
    platform.routes.fail("DELETE v1/chat/sessions/d3");  // one failure: the next follows
    run(library->emptyRecentlyDeleted());
    const auto emptied = backend.of("DELETE api/v1/library");
    // Both parameters belong to the request: the path alone names the whole library, and
    // deleted=true limits it to what was deleted.
    EXPECT_EQ(emptied.back().query, (std::vector<QueryItem>{{"deleted", "true"}, {"now", "true"}}));
    int purged = 0;
    for (const auto& r : platform.routes.seen) {
        if (r.method == "DELETE") {
            ++purged;
            // The key has the same form as for a single purge. Cutting the route's prefix from
            // "v1/chat/sessions/d7" leaves d7, hence "orvan:chat:purge:d7".
            EXPECT_EQ(*r.key, "orvan:chat:purge:" + r.path.substr(std::string("v1/chat/sessions/").size()));
        }
    }
    // Counts the attempts, so the failed d3 is among the 60.
    EXPECT_EQ(purged, 60);
    // One entry, though emptying ran twice: the failed first run left the copy on this machine
    // alone.
    EXPECT_EQ(recordings.localDeletes, (std::vector<UUID>{local}));

    // Signed out of the platform: the backend part still runs, the chats stay.
    chats.platformFake = nullptr;
    platform.routes.seen.clear();
    run(library->emptyRecentlyDeleted());
    EXPECT_TRUE(platform.routes.seen.empty());
    // The failed run, the successful one and this one, since the backend's log was not cleared in
    // between.
    EXPECT_EQ(backend.of("DELETE api/v1/library").size(), 3u);
}

}  // namespace
}  // namespace orvan
