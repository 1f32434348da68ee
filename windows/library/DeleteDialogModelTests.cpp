/*
 * Tests the delete dialog's rules without a window. The first test feeds replies straight to
 * deletionInventory and compares the rows of each kind. The others run the whole model against a
 * fake backend: show() builds a model and drives the loop until its load is over, and the tests
 * then read the texts or press a button. Requests move only when the loop runs, so states before
 * and after a reply can be checked apart.
 */
#include "windows/library/DeleteDialogModel.h"

#include <gtest/gtest.h>

#include "tests/support/windows/LibraryTesting.h"

namespace orvan {
namespace {

using Kind = LibraryItem::Kind;
using Row = DeleteInventory::Row;

LibraryItem dialogItem(Kind kind, std::string id, std::string title = "Plan") {
    LibraryItem out;
    out.kind = kind;
    out.id = std::move(id);
    out.title = std::move(title);
    return out;
}

// Fixed, so the 30-day fallback can be worked out exactly: noon on December 19 leads to noon on
// January 18.
const TimePoint kNow = parseRFC3339("2026-12-19T12:00:00Z");

TEST(DeletionInventory, EachKindReadsItsOwnReply) {
    // Covers the edges of a full reply: 90 seconds rounds up to 2 minutes, one passage and one
    // chat take the singular, the nameless output is left out, and the device ids differ only in
    // case.
    const DeleteInventory recording =
        deletionInventory(dialogItem(Kind::recording, "r"),
                          {{"duration_seconds", 90},
                           {"passage_count", 1},
                           {"audio_on_device", "DEVICE-1"},
                           {"outputs", {{{"name", "Minutes"}}, nlohmann::json::object(), {{"name", "Tasks"}}}},
                           {"attached_chats", {{{"title", "Follow-up"}}}},
                           {"restorable_until", "2027-01-18T12:00:00.5Z"}},
                          "device-1", kNow);
    EXPECT_EQ(recording.rows, (std::vector<Row>{{"mic", "Audio", "2 min · on this computer and on your account"},
                                                {"eye", "Transcript and translations", "1 passage"},
                                                {"sparkle", "Action results", "Minutes · Tasks"},
                                                {"bubble.left", "Attached chat", "Follow-up"}}));
    EXPECT_EQ(recording.restorableUntil, parseRFC3339("2027-01-18T12:00:00.5Z"));

    // The counterpart: 20 seconds still gives an audio row at 0 minutes, two chats take the
    // plural, outputs without a name give no row at all, and an unreadable time gives no deadline
    // rather than an error.
    const DeleteInventory short_ = deletionInventory(dialogItem(Kind::recording, "r"),
                                                     {{"duration_seconds", 20},
                                                      {"passage_count", 4},
                                                      {"attached_chats", {{{"title", "A"}}, {{"title", "B"}}}},
                                                      {"outputs", {nlohmann::json::object()}},
                                                      {"restorable_until", "soon"}},
                                                     std::nullopt, kNow);
    EXPECT_EQ(short_.rows, (std::vector<Row>{{"mic", "Audio", "0 min · on your account"},
                                             {"eye", "Transcript and translations", "4 passages"},
                                             {"bubble.left", "Attached chats", "A · B"}}));
    EXPECT_EQ(short_.restorableUntil, std::nullopt);

    // Zero documents give no row. The reply carries no time, so the deadline is the fallback: 30
    // days of 86400 seconds make 2592000.
    const DeleteInventory canvas = deletionInventory(dialogItem(Kind::canvas, "k"),
                                                     {{"data",
                                                       {{"conversations", 3},
                                                        {"documents", 0},
                                                        {"folder", {{"name", "Notes"}}},
                                                        {"edition", {{"published", true}}}}}},
                                                     std::nullopt, kNow);
    EXPECT_EQ(
        canvas.rows,
        (std::vector<Row>{{"bubble.left.and.bubble.right", "Conversations", "3"},
                          {"folder", "Folder", "Notes · it stays on this computer"},
                          {"globe", "Published edition", "readers lose access until you restore and publish again"}}));
    EXPECT_EQ(canvas.restorableUntil, kNow + std::chrono::seconds(2592000));

    LibraryItem chat = dialogItem(Kind::chat, "c");
    chat.messageCount = 1;
    // The running operation is named by the reply alone here; the item has none. It adds the
    // detail to the message row.
    const DeleteInventory running = deletionInventory(
        chat, {{"images", 2}, {"links", {{{"title", "Plan"}}}}, {"running_operation_id", "op"}}, std::nullopt, kNow);
    EXPECT_TRUE(running.runningAnswer);
    EXPECT_EQ(running.rows, (std::vector<Row>{{"bubble.left", "1 message", "one still being written"},
                                              {"photo", "Images", "2"},
                                              {"link", "Linked to", "Plan"}}));

    // Wrong shapes are unreadable as a whole.
    const std::pair<Kind, nlohmann::json> bad[] = {
        {Kind::canvas, {{"conversations", 3}}},             // no "data"
        {Kind::canvas, {{"data", {{"folder", "Notes"}}}}},  // a folder that is no object
        {Kind::recording, {{"duration_seconds", "90"}}},    // a number as text
        {Kind::recording, {{"outputs", {"Minutes"}}}},      // outputs that are no objects
        {Kind::chat, {{"links", {{{"title", 4}}}}}},        // a title that is no text
        {Kind::chat, nlohmann::json::array()},
    };
    // Each reply must throw rather than yield the rows that could still be read. The dump names
    // the reply that failed.
    for (const auto& [kind, reply] : bad)
        EXPECT_THROW(deletionInventory(dialogItem(kind, "x"), reply, std::nullopt, kNow), JsonError) << reply.dump();
}

struct DeleteDialogTest : ::testing::Test, testing::LibraryFixture {
    int dismissed = 0;
    int recorder = 0;
    std::unique_ptr<DeleteDialogModel> dialog;

    // Each call replaces the dialog with a fresh one, while the two counters run on; a test that
    // shows several dialogs has to reckon with earlier closes.
    void show(LibraryItem shown, bool now = false) {
        DeleteDialogModel::Actions actions;
        actions.dismiss = [this] { ++dismissed; };
        actions.openRecorder = [this] { ++recorder; };
        dialog = std::make_unique<DeleteDialogModel>(DeleteRequest{std::move(shown), now}, *library, std::move(actions),
                                                     "en_US");
        dialog->start();
        // Lets the load finish, so the tests see the dialog with its inventory, or with the empty
        // one after a failure.
        loop.runUntilIdle();
    }
    // The model goes first, while the library and the loop it refers to still exist in the
    // fixture.
    ~DeleteDialogTest() override { dialog.reset(); }
};

TEST_F(DeleteDialogTest, ThePlainDeleteShowsTheSummaryAndDeadline) {
    backend.reply("GET api/v1/canvases/k1/deletion-impact",
                  R"({"data":{"conversations":2,"restorable_until":"2027-01-18T12:00:00Z"}})");
    show(dialogItem(Kind::canvas, "k1"));
    EXPECT_EQ(dialog->title(), "Delete “Plan”?");
    EXPECT_EQ(dialog->icon(), "trash");
    EXPECT_TRUE(dialog->showsArchiveInstead());
    EXPECT_EQ(dialog->confirmLabel(), "Delete");
    ASSERT_TRUE(dialog->summary());
    // Only the conversations make a row; the reply says nothing about documents, a folder or an
    // edition.
    EXPECT_EQ(dialog->summary()->size(), 1u);
    EXPECT_EQ(dialog->deadline(), "Deleted for good on Jan 18.");
    EXPECT_EQ(backend.seen[0].query, std::vector<QueryItem>{});

    // A failed delete keeps the dialog open and the button usable again.
    backend.fail("DELETE api/v1/canvases/k1");
    dialog->confirm();
    // True before the loop has run at all: confirm() sets the flag itself and does not leave it to
    // the started task.
    EXPECT_TRUE(dialog->working());
    loop.runUntilIdle();
    EXPECT_FALSE(dialog->working());
    EXPECT_EQ(dismissed, 0);
    // The same dialog is used for the second try, which proves that the failure left it able to
    // delete.
    backend.reply("DELETE api/v1/canvases/k1", "");
    dialog->confirm();
    loop.runUntilIdle();
    EXPECT_EQ(dismissed, 1);
}

TEST_F(DeleteDialogTest, ChatsWithoutARestoreWindowAreDeletedAtOnce) {
    LibraryItem chat = dialogItem(Kind::chat, "c1", "");
    chat.messageCount = 4;
    backend.reply("GET api/v1/chats/c1/deletion-impact", R"({"images":2})");
    show(chat);
    EXPECT_EQ(dialog->title(), "Delete “”?");
    EXPECT_TRUE(dialog->chatDeletesAtOnce());
    // The inventory does hold rows, 4 messages and 2 images, but they stay hidden when nothing can
    // be restored.
    EXPECT_EQ(dialog->summary(), std::nullopt);
    // A find from the end that is held to position 0 tests for a prefix, so the rest of the
    // wording can change freely.
    EXPECT_EQ(dialog->explanation().rfind("Chats are deleted at once for now", 0), 0u);

    // A failed load is silent and counts as the same.
    backend.fail("GET api/v1/chats/c1/deletion-impact");
    show(chat);
    // An empty inventory, not a missing one: the load counts as over, which is what makes the chat
    // delete at once.
    EXPECT_EQ(dialog->inventory(), DeleteInventory{});
    EXPECT_TRUE(dialog->chatDeletesAtOnce());

    // This time only the item knows of the running answer. The reply has to bring a restore time,
    // or the text for deleting at once would win over the one about the answer.
    chat.runningOperationID = "op";
    backend.reply("GET api/v1/chats/c1/deletion-impact", R"({"restorable_until":"2027-01-18T12:00:00Z"})");
    show(chat);
    EXPECT_EQ(dialog->confirmLabel(), "Stop and delete");
    EXPECT_EQ(dialog->explanation().rfind("An answer is being written in this chat", 0), 0u);

    // Archive instead starts the archive and closes at once.
    platform.routes.reply("PATCH v1/chat/sessions/c1", testing::chatJSON("c1", "Chat").dump());
    dialog->archiveInstead();
    // Checked before the loop runs: the dialog closes without waiting for the archive request,
    // which the lines below find sent afterwards.
    EXPECT_EQ(dismissed, 1);
    loop.runUntilIdle();
    EXPECT_EQ(platform.routes.of("PATCH v1/chat/sessions/c1").size(), 1u);
}

TEST_F(DeleteDialogTest, DeleteForGoodAndRecordingNowChangeTheWholeDialog) {
    backend.reply("GET api/v1/recordings/" + UUID().lowercase() + "/deletion-impact", "{}");
    LibraryItem deleted = dialogItem(Kind::canvas, "k1");
    backend.reply("GET api/v1/canvases/k1/deletion-impact", R"({"data":{"conversations":2}})");
    show(deleted, true);
    EXPECT_EQ(dialog->title(), "Delete “Plan” for good?");
    EXPECT_FALSE(dialog->showsArchiveInstead());
    // The load did bring two conversations and a fallback deadline; both are held back because the
    // item is already in Recently deleted.
    EXPECT_EQ(dialog->summary(), std::nullopt);
    EXPECT_EQ(dialog->deadline(), std::nullopt);
    EXPECT_EQ(dialog->confirmLabel(), "Delete now");
    backend.reply("DELETE api/v1/library/canvas/k1", "");
    dialog->confirm();
    loop.runUntilIdle();
    // Deleting for good uses the library path, not the canvases path that the plain delete calls.
    EXPECT_EQ(backend.of("DELETE api/v1/library/canvas/k1").size(), 1u);

    const UUID server = UUID::random(), local = UUID::random();
    // The recorder knows the recording by its local id, while the library item carries the
    // server's. The pair links them, so the dialog must look through it to see that this item is
    // being recorded.
    recordings.local = {{local, server}};
    recordings.active = local;
    backend.reply("GET api/v1/recordings/" + server.lowercase() + "/deletion-impact", R"({"duration_seconds":60})");
    show(dialogItem(Kind::recording, server.lowercase(), "Standup"));
    EXPECT_EQ(dialog->icon(), "mic");
    EXPECT_EQ(dialog->title(), "Finish the recording first");
    EXPECT_EQ(dialog->explanation().rfind("“Standup” is still recording.", 0), 0u);
    EXPECT_FALSE(dialog->showsArchiveInstead());
    // The reply's 60 seconds would make a row of 1 minute, but the recording mode hides the
    // summary.
    EXPECT_EQ(dialog->summary(), std::nullopt);
    EXPECT_EQ(dialog->confirmLabel(), "Finish recording");
    // Set back because the dialogs above share this counter.
    dismissed = 0;
    dialog->confirm();
    // No loop run is needed here: closing the dialog and opening the recorder happen within
    // confirm() itself.
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(recorder, 1);
    // Confirming in this mode must not send a delete for the recording still under way.
    EXPECT_TRUE(recordings.accountDeletes.empty());
}

}  // namespace
}  // namespace orvan
