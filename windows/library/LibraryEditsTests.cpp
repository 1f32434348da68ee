/*
 * Drives the library's edits against scripted replies and checks the exact requests they send, the
 * lists they leave behind and the problem text after a failure. Canvas and recording requests land
 * in the backend's log, chat sessions in the platform's routes, so a test can tell which service
 * an edit reached. A successful rename or duplicate leaves a refresh waiting on the test clock,
 * and its reads show up only when a test advances the loop. Tests that need a filled list reload
 * it themselves, since the fixture only prepares replies.
 */
#include <gtest/gtest.h>

#include "tests/support/windows/LibraryTesting.h"
#include "windows/scene/SidebarState.h"

namespace orvan {
namespace {

using testing::canvasEntry;
using testing::libraryPage;
using Kind = LibraryItem::Kind;

// Builds an item by hand, so an edit can be tried on something the model's list does not hold. The
// default revision of 3 is the number that returns in the expected keys and in expected_revision.
LibraryItem libraryItem(Kind kind, std::string id, std::int64_t revision = 3, std::string title = "Title") {
    LibraryItem out;
    out.kind = kind;
    out.id = std::move(id);
    out.revision = revision;
    out.title = std::move(title);
    return out;
}

// The canned replies put canvas k1 in the library at revision 3 and answer a chat update with
// revision 4. A test may replace any of them by scripting the same route again.
struct LibraryEdits : ::testing::Test, testing::LibraryFixture {
    LibraryEdits() {
        backend.reply("GET api/v1/library", libraryPage({canvasEntry("k1", "Plan", 3)}));
        backend.reply("GET api/v1/chats/overlays", libraryPage({}));
        platform.routes.reply("PATCH v1/chat/sessions/c1", testing::chatJSON("c1", "Chat", 4).dump());
        platform.routes.reply("GET v1/chat/sessions", R"({"items":[]})");
    }
};

TEST_F(LibraryEdits, ChatArchiveAndUnarchiveCarryKeysOfTheirOwn) {
    auto [first, c1] = openScene();
    auto [second, c2] = openScene();
    LibraryFilter archived;
    archived.status = LibraryFilter::Status::archived;
    first->sidebar().setFilter(archived);
    second->sidebar().setFilter(archived);

    // The key is built from action, id and revision. Repeating the archive at revision 3 therefore
    // repeats its key, while the unarchive and the archive at revision 4 get different ones.
    run(library->archive(libraryItem(Kind::chat, "c1"), true));
    run(library->archive(libraryItem(Kind::chat, "c1"), true));
    run(library->archive(libraryItem(Kind::chat, "c1"), false));
    run(library->archive(libraryItem(Kind::chat, "c1", 4), true));
    const auto patches = platform.routes.of("PATCH v1/chat/sessions/c1");
    ASSERT_EQ(patches.size(), 4u);
    EXPECT_EQ(patches[0].key, "orvan:chat:archive:c1:3");
    EXPECT_EQ(patches[1].key, patches[0].key);
    EXPECT_EQ(patches[2].key, "orvan:chat:unarchive:c1:3");
    EXPECT_EQ(patches[3].key, "orvan:chat:archive:c1:4");
    EXPECT_EQ(patches[0].body, (nlohmann::json{{"archived", true}, {"expected_revision", 3}}));
    EXPECT_EQ(chats.reloads, 4);
    // Two windows under the archived filter: one archived reload per archive.
    EXPECT_EQ(platform.routes.of("GET v1/chat/sessions").size(), 4u);
    EXPECT_EQ(library->problem(), std::nullopt);

    // A refused update returns before the chats are reloaded, so the reload count stays at 4 while
    // the problem is set.
    platform.routes.fail("PATCH v1/chat/sessions/c1", "revision_conflict", 409);
    run(library->archive(libraryItem(Kind::chat, "c1"), true));
    EXPECT_EQ(library->problem(), "This couldn't be changed. Check your connection and try again.");
    EXPECT_EQ(chats.reloads, 4);

    // Signed out of the platform: nothing at all.
    library->setProblem(std::nullopt);
    // Without a platform both edits return before building a request, and they set no problem
    // either.
    chats.platformFake = nullptr;
    platform.routes.seen.clear();
    run(library->archive(libraryItem(Kind::chat, "c1"), true));
    run(library->rename(libraryItem(Kind::chat, "c1"), "New"));
    EXPECT_TRUE(platform.routes.seen.empty());
    EXPECT_EQ(library->problem(), std::nullopt);
}

TEST_F(LibraryEdits, PatchReplacesTheEntryInPlaceOrReloads) {
    run(library->reload());
    nlohmann::json updated = canvasEntry("k1", "Plan", 4);
    updated["archived"] = true;
    backend.reply("PATCH api/v1/library/canvas/k1", updated.dump());
    backend.seen.clear();
    // The reply holds an entry whose key is in the list, so it is swapped in place and no GET
    // follows the PATCH.
    run(library->archive(library->items()[0], true));
    EXPECT_EQ(backend.lines(), (std::vector<std::string>{"PATCH api/v1/library/canvas/k1"}));
    EXPECT_EQ(backend.seen[0].body, (nlohmann::json{{"archived", true}, {"expected_revision", 3}}));
    // Edits of this kind are guarded by expected_revision and carry no idempotency key.
    EXPECT_EQ(backend.seen[0].key, std::nullopt);
    EXPECT_TRUE(library->items()[0].archived);
    EXPECT_EQ(library->items()[0].revision, 4);

    // An entry the list does not hold: a full reload.
    backend.reply("PATCH api/v1/library/recording/r9", R"({"kind":"recording","id":"r9"})");
    backend.seen.clear();
    run(library->setPinned(libraryItem(Kind::recording, "r9"), true));
    EXPECT_EQ(backend.lines(), (std::vector<std::string>{"PATCH api/v1/library/recording/r9", "GET api/v1/library",
                                                         "GET api/v1/chats/overlays"}));
    EXPECT_EQ(backend.seen[0].body, (nlohmann::json{{"pinned", true}, {"expected_revision", 3}}));

    // A 2xx reply that is no entry is a failure.
    backend.reply("PATCH api/v1/library/canvas/k1", R"({"ok":true})");
    // The reply parses as JSON but does not decode as an entry. The edit is then reported as
    // failed although the request itself succeeded.
    run(library->setPinned(library->items()[0], true));
    EXPECT_EQ(library->problem(), "This couldn't be changed. Check your connection and try again.");
}

TEST_F(LibraryEdits, ARecordingListedByItsLowerCaseIdIsRenamedUnderItsUpperCaseId) {
    const UUID id = UUID::random();
    backend.reply("PUT api/v1/recordings/" + id.uppercase() + "/title", "");
    // The item carries the lower-case form, yet the path must carry the upper-case one. The two
    // counts below prove that no second request went out under the other form.
    run(library->rename(libraryItem(Kind::recording, id.lowercase(), 2, "Old"), "New"));
    EXPECT_EQ(backend.of("PUT api/v1/recordings/" + id.uppercase() + "/title").size(), 1u);
    EXPECT_TRUE(backend.of("PUT api/v1/recordings/" + id.lowercase() + "/title").empty());
}

TEST_F(LibraryEdits, RenamesGoWhereEachKindLives) {
    backend.reply("PATCH api/v1/canvases/k1", "");
    backend.reply("PUT api/v1/recordings/r1/title", "");  // the reply body is not read
    run(library->rename(libraryItem(Kind::canvas, "k1", 7), "New plan"));
    // A recording's rename is guarded by the title it replaces, sent as expected_title, instead of
    // a revision. The 250 characters must arrive uncut.
    run(library->rename(libraryItem(Kind::recording, "r1", 2, "Old"), std::string(250, 'x')));
    run(library->rename(libraryItem(Kind::chat, "c1"), "Chat title"));
    const auto canvas = backend.of("PATCH api/v1/canvases/k1");
    ASSERT_EQ(canvas.size(), 1u);
    // The canvas revision travels as a quoted entity tag: revision 7 becomes \"7\" inside the
    // If-Match header.
    EXPECT_EQ(canvas[0].headers, (std::vector<std::pair<std::string, std::string>>{{"If-Match", "\"7\""}}));
    EXPECT_EQ(canvas[0].body, (nlohmann::json{{"title", "New plan"}}));
    EXPECT_EQ(canvas[0].key, std::nullopt);
    EXPECT_EQ(backend.of("PUT api/v1/recordings/r1/title")[0].body,
              (nlohmann::json{{"title", std::string(250, 'x')}, {"expected_title", "Old"}}));
    const auto chat = platform.routes.of("PATCH v1/chat/sessions/c1");
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].key, "orvan:chat:rename:c1:3");
    EXPECT_EQ(chat[0].body, (nlohmann::json{{"expected_revision", 3}, {"title", "Chat title"}}));

    // Each success refreshes once the burst settles.
    backend.seen.clear();
    // The three renames above asked for three refreshes that share one wait, hence a single
    // library read.
    loop.advance(LibraryModel::refreshDelay);
    EXPECT_EQ(backend.of("GET api/v1/library").size(), 1u);

    backend.fail("PATCH api/v1/canvases/k1");
    run(library->rename(libraryItem(Kind::canvas, "k1"), "Again"));
    EXPECT_EQ(library->problem(), "This couldn't be renamed. Check your connection and try again.");
}

TEST_F(LibraryEdits, DuplicateReturnsTheForkAndPinningAChatStoresTheOverlay) {
    // Kinds other than canvas are turned away before a request is made.
    EXPECT_EQ(run(library->duplicateCanvas(libraryItem(Kind::chat, "c1"))), std::nullopt);
    EXPECT_EQ(run(library->duplicateCanvas(libraryItem(Kind::recording, "r1"))), std::nullopt);
    EXPECT_TRUE(backend.seen.empty());

    backend.reply("POST api/v1/canvases/k1/forks", R"({"data":{"canvas":{"id":"k2"}}})");
    EXPECT_EQ(run(library->duplicateCanvas(libraryItem(Kind::canvas, "k1"))), "k2");
    // The key ends in a fresh upper-case UUID, so the test can check its prefix and form but not
    // its whole value.
    const std::string key = *backend.seen.back().key;
    EXPECT_EQ(key.rfind("orvan:canvas:duplicate:k1:", 0), 0u);
    const std::string uuid = key.substr(std::string("orvan:canvas:duplicate:k1:").size());
    EXPECT_TRUE(UUID::parse(uuid));
    EXPECT_EQ(uuid, text::uppercased(uuid, ""));
    // A fork reply without a canvas id counts as a failure: there is no id to hand back.
    backend.reply("POST api/v1/canvases/k1/forks", R"({"data":{}})");
    EXPECT_EQ(run(library->duplicateCanvas(libraryItem(Kind::canvas, "k1"))), std::nullopt);
    EXPECT_EQ(library->problem(), "This canvas couldn't be duplicated. Check your connection and try again.");

    backend.reply("PUT api/v1/chats/c1/overlay", R"({"session_id":"c1","pinned":true,"revision":5})");
    int told = 0;
    auto watch = library->changes().observe([&] { ++told; });
    run(library->setPinned(libraryItem(Kind::chat, "c1"), true));
    // No overlay is known for c1 yet, so the expected revision is 0. The reply's revision 5 is
    // stored and goes out with the next change.
    EXPECT_EQ(backend.seen.back().body, (nlohmann::json{{"expected_revision", 0}, {"pinned", true}}));
    EXPECT_EQ(library->overlays().at("c1"), (LibraryOverlay{"c1", true, 5}));
    EXPECT_GE(told, 1);
    run(library->setPinned(libraryItem(Kind::chat, "c1"), false));
    EXPECT_EQ(backend.seen.back().body, (nlohmann::json{{"expected_revision", 5}, {"pinned", false}}));
}

TEST_F(LibraryEdits, IdsThatWouldLeaveTheirPathAreRefused) {
    backend.reply("PATCH api/v1/canvases/a%2Fb", "");
    // The slash is escaped, which keeps the id a single path segment. The refresh that follows the
    // success is still waiting, so the PATCH stands alone in the log.
    run(library->rename(libraryItem(Kind::canvas, "a/b"), "Fine"));
    EXPECT_EQ(backend.lines(), (std::vector<std::string>{"PATCH api/v1/canvases/a%2Fb"}));
    for (const char* id : {"", ".", ".."}) {
        backend.seen.clear();
        library->setProblem(std::nullopt);
        // Escaping cannot help an empty or dot segment. The refusal comes before a request is
        // logged and surfaces through rename's failure path as a problem.
        run(library->rename(libraryItem(Kind::canvas, id), "Bad"));
        EXPECT_TRUE(backend.seen.empty()) << id;
        EXPECT_TRUE(library->problem()) << id;
        // Deletion refuses the same ids and answers false instead of removing anything.
        EXPECT_FALSE(run(library->remove(libraryItem(Kind::canvas, id))));
        EXPECT_TRUE(backend.seen.empty()) << id;
    }
}

}  // namespace
}  // namespace orvan
