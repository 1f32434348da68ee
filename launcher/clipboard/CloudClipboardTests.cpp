/*
 * Drives the cloud clipboard, and the launcher tab built on it, from copy to upload, listing and
 * paste, without a network, a real clock or a real pasteboard. A copied text becomes a history
 * record, waits in the outbox and is posted by the sender; the items the account returns are then
 * merged with the local records into rows. Time moves when a test advances the manual clock, and
 * queued work runs when the loop is run, so a step that depends on a wait needs both, in that
 * order. HTTP replies are scripted ahead of the requests that take them, which makes the order of
 * the reply calls part of each test.
 */
#include "launcher/clipboard/CloudClipboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Collation.h"
#include "base/Files.h"
#include "base/async/BlockingGuard.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "launcher/clipboard/ClipboardHistoryModel.h"
#include "launcher/clipboard/LauncherClipboard.h"
#include "os/defaults/UserDefaults.h"
#include "os/pasteboard/SimulatedPasteboard.h"
#include "tests/support/BlockingWorkOnLoop.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"
#include "tests/support/core/FakeTokenProvider.h"
#include "tests/support/launcher/ClipboardFakes.h"

namespace orvan {
namespace {

using namespace std::chrono_literals;
using orvan::testing::FakeHTTPTransport;
using orvan::testing::FakeTokenProvider;
using Kind = ClipboardRecord::Kind;
using orvan::testing::FakeAccount;

// Builds one account item as the server would list it. The text is always "t " followed by the id,
// so item c1 has the title "t c1", which the row and search tests rely on. The clientID is what
// ties the item to a local record: pass a record's id to make the two merge.
std::string itemJSON(const std::string& id, const std::string& clientID, const std::string& device = "dev-phone",
                     const std::string& copiedAt = "2026-12-17T10:05:00Z") {
    return R"({"id":")" + id + R"(","client_item_id":")" + clientID + R"(","kind":"text","text":"t )" + id +
           R"(","size_bytes":3,"device_id":")" + device + R"(","device_platform":"ios","copied_at":")" + copiedAt +
           R"(","created_at":"2026-12-17T10:05:01Z"})";
}

// Most members are references into the stage, so tests and stage act on the same objects. The
// images must be declared before the stage, which takes their address when it is constructed. The
// cloud is a reference to the owning pointer and not to the object, so that a test can destroy it
// and still use the rest.
class CloudClipboardTest : public ::testing::Test {
protected:
    orvan::testing::FakeClipboardImages images;
    orvan::testing::ClipboardStage stage{&images};
    ManualClock& clock = stage.clock;
    RunLoop& loop = stage.loop;
    orvan::testing::BlockingWorkOnLoop& work = stage.work;
    TemporaryDirectory& folder = stage.folder;
    SimulatedPasteboard& pasteboard = stage.pasteboard;
    std::shared_ptr<UserDefaults>& defaults = stage.defaults;
    FakeAccount& account = stage.account;
    ClipboardHistoryModel& history = *stage.history;
    std::unique_ptr<CloudClipboard>& cloud = stage.cloud;
    std::vector<UUID>& jobsRegistered = stage.jobsRegistered;
    std::vector<UUID>& jobsStopped = stage.jobsStopped;

    // Five minutes before the default copied_at of itemJSON, so a text copied without moving the
    // clock is older than such an item.
    void SetUp() override { clock.setWall(parseRFC3339("2026-12-17T10:00:00Z")); }

    // Returns a copy of the newest record, which the history keeps at the front. When sending is
    // possible, the first upload has already been answered by the time this returns, so its reply
    // has to be scripted before the call.
    ClipboardRecord copyText(const std::string& text) {
        stage.copyText(text);
        return history.records().front();
    }
    std::vector<std::string> outboxIDs() const {
        std::vector<std::string> ids;
        for (const auto& e : cloud->outbox()) ids.push_back(e.id);
        return ids;
    }
    // Uploads are the POST requests. Listings, usage queries and deletions go through the same
    // transport and would otherwise distort the counts.
    std::vector<HTTPRequest> posts() const {
        std::vector<HTTPRequest> out;
        for (const auto& r : account.transport->requests()) {
            if (r.method == "POST") out.push_back(r);
        }
        return out;
    }
    // Reads the file directly on the test's thread, which the guard has to permit. The outbox is
    // written as queued work, so run the loop before calling this or the file may lag behind the
    // outbox in memory.
    std::string outboxFile() {
        AllowBlocking testInspection;
        return readTextFile(folder.path() / "Orvan" / CloudClipboard::outboxFileName, 1 << 20);
    }
    // Switching on also lists the account's items and then asks for the usage. Replies scripted
    // before this call are taken by those two requests, in that order; replies meant for uploads
    // must be scripted after it.
    void turnOn() {
        cloud->setEnabled(true);
        loop.runUntilIdle();
    }
};

// Walks through the conditions for queuing one at a time: switched off, switched on but signed
// out, then signed in. The rest checks the size limit, duplicates and the file on disk.
TEST_F(CloudClipboardTest, QueuesOnlyWhileOnAndSignedInAndOncePerRecord) {
    copyText("off");
    EXPECT_TRUE(cloud->outbox().empty());
    EXPECT_TRUE(cloud->refused().empty());

    account.isSignedIn = false;
    cloud->setEnabled(true);
    // Being enabled is not enough: without a signed-in account no job is registered either.
    EXPECT_TRUE(jobsRegistered.empty());
    copyText("signed out");
    EXPECT_TRUE(cloud->outbox().empty());

    // Held back by the transport so that the entries stay queued.
    account.isSignedIn = true;
    // Without a device id a record is still queued but not posted, which leaves the outbox in
    // place to be inspected. Several tests below use the same means.
    account.device.reset();
    ClipboardRecord big = copyText("big");
    // The limit itself is allowed and one byte more is refused. The refusal is noted under the
    // record's id, while the entry that the copy itself queued a line earlier stays in the outbox.
    big.byteCount = PlatformClipboard::maximumImageBytes + 1;
    cloud->enqueue(big);
    EXPECT_EQ(cloud->refused().at(big.id), CloudClipboard::overLimit);
    EXPECT_TRUE(outboxIDs() == std::vector<std::string>{history.records().front().id});
    big.byteCount = PlatformClipboard::maximumImageBytes;
    // The id is already queued from the copy, so neither of these two calls adds an entry and the
    // count remains 1.
    cloud->enqueue(big);
    cloud->enqueue(big);
    EXPECT_EQ(outboxIDs().size(), 1u);
    // Lets the queued write of the outbox finish before the file is read.
    loop.runUntilIdle();

    const auto file = nlohmann::json::parse(outboxFile());
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0]["id"], big.id);
    EXPECT_EQ(file[0]["kind"], "text");
    EXPECT_EQ(file[0]["account"], account.owner);
    EXPECT_TRUE(file[0]["copiedAt"].is_number());
    // The guard inside outboxFile ended with that call, and reading the permissions touches the
    // disk again.
    AllowBlocking testInspection;
    // Readable and writable by the owner alone, since the file tells which account the records
    // belong to.
    EXPECT_EQ(permissions(folder.path() / "Orvan" / CloudClipboard::outboxFileName), 0600u);
}

// Decoding reports no error: input it can't accept gives an empty outbox. Three faults are tried,
// namely a missing copiedAt, a kind the outbox doesn't carry, and a top level that is an object
// instead of an array.
TEST_F(CloudClipboardTest, ABadOutboxFileIsAnEmptyOutbox) {
    const std::string id(64, 'a');
    const auto entry = [&](const std::string& fields) { return toBytes("[{" + fields + "}]"); };
    EXPECT_EQ(CloudClipboard::decodeOutbox(entry(R"("id":")" + id + R"(","kind":"text","account":"a")")).size(), 0u);
    EXPECT_EQ(
        CloudClipboard::decodeOutbox(entry(R"("id":")" + id + R"(","kind":"file","copiedAt":1,"account":"a")")).size(),
        0u);
    EXPECT_EQ(CloudClipboard::decodeOutbox(toBytes("{}")).size(), 0u);
    // The half second in 12.5 shows that times keep their fraction through the file, and the
    // second entry shows that a default time survives as well. The comparison covers id, kind,
    // time and account, in order.
    const std::vector<CloudClipboard::Outgoing> outbox{{id, Kind::image, fromReferenceSeconds(12.5), "acc"},
                                                       {std::string(64, 'b'), Kind::text, {}, "acc"}};
    EXPECT_EQ(CloudClipboard::decodeOutbox(toBytes(CloudClipboard::encodeOutbox(outbox))), outbox);
}

// Two copies made back to back lead to two uploads a second apart. An entry leaves the outbox when
// its upload succeeds, and the returned item goes to the front of the list, so c2 ends up before
// c1.
TEST_F(CloudClipboardTest, TheSenderSendsOneAtATimeAndPutsTheNewItemFirst) {
    turnOn();
    EXPECT_EQ(jobsRegistered.size(), 1u);
    account.transport->reply(201, itemJSON("c1", std::string(64, '1'), "dev-mac"));
    account.transport->reply(201, itemJSON("c2", std::string(64, '2'), "dev-mac"));
    const auto first = copyText("first");
    const auto second = copyText("second");
    ASSERT_EQ(posts().size(), 1u);  // the second waits for the pause after the first
    const auto body = nlohmann::json::parse(toString(posts()[0].body));
    EXPECT_EQ(body["text"], "first");
    EXPECT_EQ(body["device_id"], "dev-mac");
    // The record's id travels with the upload. The server returns it in the item, and the merged
    // list uses it to recognise a record that is already in the account.
    EXPECT_EQ(body["client_item_id"], first.id);
    EXPECT_EQ(outboxIDs(), std::vector<std::string>{second.id});
    clock.advance(1s);
    loop.runUntilIdle();
    EXPECT_EQ(posts().size(), 2u);
    EXPECT_TRUE(cloud->outbox().empty());
    ASSERT_EQ(cloud->items().size(), 2u);
    EXPECT_EQ(cloud->items()[0].id, "c2");
    // The sender also pauses after its last upload, and only after this further second does it
    // find the outbox empty and stop.
    clock.advance(1s);
    loop.runUntilIdle();
    EXPECT_FALSE(cloud->senderRunning());
    EXPECT_EQ(cloud->status(), std::nullopt);
}

// The replies are used up in the order they are scripted: a gets 429, 429 and 201, then b gets 429
// and 400. The clock steps between them measure each wait from both sides where the limit matters,
// 14 s without a request and then one at 15 s.
TEST_F(CloudClipboardTest, FailuresDecideTheEntrysFate) {
    turnOn();
    const auto reply = [&](int status, std::string code, bool retryable, std::string retryAfter = "") {
        HTTPHeaders headers;
        if (!retryAfter.empty()) headers.set("Retry-After", retryAfter);
        account.transport->reply(
            status, R"({"error":{"code":")" + code + R"(","retryable":)" + (retryable ? "true" : "false") + "}}",
            headers);
    };
    // Rate limits wait by the backoff, at most 15 s, and start again after a success.
    reply(429, "rate_limited", true, "40");
    reply(429, "rate_limited", true, "");
    account.transport->reply(201, itemJSON("c1", "x", "dev-mac"));
    reply(429, "rate_limited", true, "");
    const auto a = copyText("a");
    const auto b = copyText("b");
    EXPECT_EQ(posts().size(), 1u);
    clock.advance(14s);
    loop.runUntilIdle();
    EXPECT_EQ(posts().size(), 1u);
    clock.advance(1s);
    loop.runUntilIdle();
    EXPECT_EQ(posts().size(), 2u);
    clock.advance(2s);  // the second wait: attempt 1
    loop.runUntilIdle();
    EXPECT_EQ(posts().size(), 3u);
    EXPECT_EQ(outboxIDs(), std::vector<std::string>{b.id});
    // The backoff count restarts with the success: a waited 2 s at attempt 1, while b, refused for
    // the first time, waits 1 s at attempt 0. Without the restart the 400 scripted below would not
    // be reached by a single second.
    clock.advance(1s);  // the pause after the success, then the rate limit of b waits 1 s again
    loop.runUntilIdle();
    EXPECT_EQ(posts().size(), 4u);

    // Refusals of the item remove it with its reason; a server failure keeps it and waits 30 s.
    reply(400, "clipboard_kind_unsupported", false, "");
    clock.advance(1s);
    loop.runUntilIdle();
    // The reason kept depends on the refusal: an unsupported kind gives neverSent, and the 413
    // below gives onlyHere.
    EXPECT_EQ(cloud->refused().at(b.id), CloudClipboard::neverSent);
    EXPECT_TRUE(cloud->outbox().empty());
    (void)a;

    reply(413, "too_big", false, "");
    // No clock step comes before this copy, yet it is posted at once. The one second pause follows
    // a success and not a refusal.
    const auto c = copyText("c");
    EXPECT_EQ(cloud->refused().at(c.id), CloudClipboard::onlyHere);

    reply(503, "unavailable", true, "");
    account.transport->reply(201, itemJSON("c4", "y", "dev-mac"));
    const auto d = copyText("d");
    EXPECT_EQ(outboxIDs(), std::vector<std::string>{d.id});
    EXPECT_TRUE(cloud->status().has_value());
    // While an entry waits after a server failure, its own note repeats the general status, so the
    // row explains why it has not been sent.
    EXPECT_EQ(cloud->note(d), *cloud->status());
    clock.advance(29s);
    loop.runUntilIdle();
    EXPECT_EQ(outboxIDs(), std::vector<std::string>{d.id});
    clock.advance(1s);
    loop.runUntilIdle();
    EXPECT_TRUE(cloud->outbox().empty());
    clock.advance(1s);
    loop.runUntilIdle();
    EXPECT_EQ(cloud->status(), std::nullopt);
}

// These refusals concern the account or the device and not the record, so the entry stays queued
// without a reason against it and the sender stops. The 400 shows that the error code decides and
// not the status alone: with clipboard_kind_unsupported the same status removes the entry, with
// device_unknown it is kept.
TEST_F(CloudClipboardTest, RefusalsOfTheAccountKeepTheEntries) {
    turnOn();
    for (int status : {401, 403, 400}) {
        account.transport->reply(status, R"({"error":{"code":"device_unknown","retryable":false}})");
        // A second 401 is scripted so that a repeated try of the same request is refused too and
        // the failure becomes final.
        if (status == 401) account.transport->reply(status, R"({"error":{"code":"device_unknown","retryable":false}})");
        const auto record = copyText("kept " + std::to_string(status));
        EXPECT_FALSE(cloud->senderRunning()) << status;
        EXPECT_FALSE(cloud->refused().count(record.id)) << status;
        EXPECT_EQ(cloud->outbox().back().id, record.id) << status;
    }
    // One entry is left from each round, which shows that a later failure doesn't drop the earlier
    // ones.
    EXPECT_EQ(cloud->outbox().size(), 3u);
}

// Each entry carries the account that was signed in when it was queued. After the switch the
// sender passes over the older entry of the first account and sends the newer one, so a text never
// ends up in somebody else's account.
TEST_F(CloudClipboardTest, EntriesOfAnotherAccountWaitForIt) {
    turnOn();
    account.device.reset();  // nothing is sent yet
    const auto mine = copyText("mine");
    account.owner = "https://id.example|person-2";
    account.device = "dev-mac";
    account.transport->reply(201, itemJSON("c1", "z", "dev-mac"));
    const auto theirs = copyText("theirs");
    // Moves past the pause after the upload, so the sender has had its chance to take the
    // remaining entry and has left it alone.
    clock.advance(1s);
    loop.runUntilIdle();
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(toString(posts()[0].body))["text"], "theirs");
    EXPECT_EQ(outboxIDs(), std::vector<std::string>{mine.id});
    (void)theirs;
}

// Keeping a record takes it out of the outbox and stores onlyHere as its reason, which is also its
// note. Switching off saves the setting, stops the very job that was registered and clears its id,
// and later copies are no longer queued.
TEST_F(CloudClipboardTest, KeepingOnThisComputerAndSwitchingOff) {
    turnOn();
    account.device.reset();
    const auto record = copyText("private");
    cloud->keepOnThisComputer(record.id);
    EXPECT_TRUE(cloud->outbox().empty());
    EXPECT_EQ(cloud->note(record), CloudClipboard::onlyHere);
    EXPECT_EQ(cloud->refused().at(record.id), CloudClipboard::onlyHere);

    cloud->setEnabled(false);
    EXPECT_EQ(defaults->boolValue(CloudClipboard::enabledKey), false);
    ASSERT_EQ(jobsStopped.size(), 1u);
    EXPECT_EQ(jobsStopped[0], jobsRegistered[0]);
    EXPECT_FALSE(cloud->jobID());
    copyText("while off");
    EXPECT_TRUE(cloud->outbox().empty());
}

// An upload that has started can't be called back. A request to keep the record here is therefore
// ignored in the meantime: the entry stays, its note still says that it is being sent, and no
// refusal contradicts the item that arrives in the account.
TEST_F(CloudClipboardTest, KeepingARecordWhileItIsSentLetsTheUploadFinish) {
    turnOn();
    std::optional<std::string> noteWhileSending;
    bool queuedWhileSending = false;
    // Runs in the middle of the request, inside the copyText call below. The record has to be read
    // from the history because the local variable of that name has no value yet.
    account.transport->push([&](const HTTPRequest& request) {
        const ClipboardRecord record = history.records().front();
        cloud->keepOnThisComputer(record.id);  // the upload is under way
        noteWhileSending = cloud->note(record);
        queuedWhileSending = !cloud->outbox().empty() && cloud->outbox().front().id == record.id;
        HTTPResponse response;
        response.status = 201;
        response.url = request.url;
        return std::make_pair(toBytes(itemJSON("c1", record.id, "dev-mac")), response);
    });
    const auto record = copyText("sent anyway");
    EXPECT_TRUE(queuedWhileSending);
    EXPECT_EQ(noteWhileSending, CloudClipboard::sendingText);
    EXPECT_TRUE(cloud->outbox().empty());
    EXPECT_FALSE(cloud->refused().contains(record.id));
    ASSERT_EQ(cloud->items().size(), 1u);
    EXPECT_EQ(cloud->items()[0].id, "c1");
}

// The outbox file holds ids, kinds, times and accounts but no text. After a restart the entries
// are back at once, while the content has to come from the history, so sending waits until that
// has been loaded.
TEST_F(CloudClipboardTest, TheOutboxOutlivesARestartAndWaitsForTheHistory) {
    turnOn();
    account.device.reset();
    const auto record = copyText("later");
    // The tab goes first because it works with the cloud clipboard. Running the loop afterwards
    // completes the pending writes, so the new objects find the full outbox on disk.
    stage.tab.reset();
    cloud.reset();
    loop.runUntilIdle();

    ClipboardHistoryModel fresh{{.loop = &loop,
                                 .clock = &clock,
                                 .pasteboard = &pasteboard,
                                 .defaults = defaults.get(),
                                 .folder = folder.path() / "ClipboardHistory",
                                 .files = &work,
                                 .work = &work,
                                 .images = &images}};
    // The device is back and a reply is ready before the restart, so the history is the one thing
    // left that can hold the upload up.
    account.device = "dev-mac";
    account.transport->reply(201, itemJSON("c1", record.id, "dev-mac"));
    auto restarted = std::make_unique<CloudClipboard>(CloudClipboard::Options{.loop = &loop,
                                                                              .clock = &clock,
                                                                              .defaults = defaults.get(),
                                                                              .history = &fresh,
                                                                              .account = &account,
                                                                              .folder = folder.path() / "Orvan",
                                                                              .files = &work});
    loop.runUntilIdle();
    ASSERT_EQ(restarted->outbox().size(), 1u);
    EXPECT_TRUE(posts().empty());  // the history has not been read yet

    fresh.setAccessGranted(true);
    fresh.loadIfNeeded();
    loop.runUntilIdle();
    EXPECT_EQ(posts().size(), 1u);
    EXPECT_TRUE(restarted->outbox().empty());
    // Ends the cloud clipboard and drains its remaining work while the history it was given still
    // exists.
    restarted.reset();
    loop.runUntilIdle();
}

// Covers what may change the list: a successful listing replaces it, a failed one leaves it and
// sets a status, and a listing overtaken by a newer one has no effect.
TEST_F(CloudClipboardTest, ListingKeepsTheLastListOnFailureAndOnlyTheNewestApplies) {
    account.transport->reply(200, "{\"items\":[" + itemJSON("c1", "x") + "]}");
    account.transport->reply(200, R"({"items":37,"bytes":52428800,"limit_bytes":104857600})");
    turnOn();
    ASSERT_EQ(cloud->items().size(), 1u);
    // The members are bytes, items and limit, in another order than the fields of the reply.
    EXPECT_EQ(cloud->usage(), (ClipboardUsage{52428800, 37, 104857600}));
    EXPECT_EQ(account.transport->requests()[0].url, "https://platform.example/v1/clipboard/items?device=all&limit=100");

    account.transport->reply(503, R"({"error":{"code":"unavailable","retryable":true}})");
    cloud->refresh();
    loop.runUntilIdle();
    EXPECT_EQ(cloud->items().size(), 1u);
    EXPECT_TRUE(cloud->status());

    // If the first of the two listings were applied, c9 would appear in the list.
    account.transport->reply(200, "{\"items\":[" + itemJSON("c9", "x") + "]}");
    cloud->refresh();
    cloud->refresh();  // cancels the first: only the second listing (the empty fallback) applies
    loop.runUntilIdle();
    EXPECT_TRUE(cloud->items().empty());

    // Events: the computer's own item lists nothing; another device's lists again.
    const auto before = account.transport->requestCount();
    cloud->itemAdded(std::string("dev-mac"));
    loop.runUntilIdle();
    EXPECT_EQ(account.transport->requestCount(), before);
    cloud->itemAdded(std::string("dev-phone"));
    loop.runUntilIdle();
    EXPECT_GT(account.transport->requestCount(), before);
}

// Removing an item changes the list before the server has answered, and a failure is repaired by
// listing again. Clearing takes a flag: false covers this computer's items, true those of all
// devices.
TEST_F(CloudClipboardTest, DeletingAndClearing) {
    account.transport->reply(200, "{\"items\":[" + itemJSON("c1", "x") + "," + itemJSON("c2", "y", "dev-mac") + "," +
                                      itemJSON("c3", "z") + "]}");
    turnOn();
    ASSERT_EQ(cloud->items().size(), 3u);

    account.transport->reply(500, R"({"error":{"code":"boom","retryable":false}})");
    account.transport->reply(200, "{\"items\":[" + itemJSON("c1", "x") + "," + itemJSON("c3", "z") + "]}");
    // Takes out c1 and leaves c2 and c3. The deletion fails, and the listing that follows returns
    // c1 and c3. The size is 2 both times, so the id of the first item is what proves that the
    // list was replaced.
    cloud->remove(cloud->items()[0]);
    EXPECT_EQ(cloud->items().size(), 2u);  // at once
    loop.runUntilIdle();
    EXPECT_TRUE(cloud->status());
    EXPECT_EQ(cloud->items().size(), 2u);
    EXPECT_EQ(cloud->items()[0].id, "c1");  // back after the listing

    cloud->setStatus(std::nullopt);
    account.transport->reply(200, "{\"items\":[" + itemJSON("c1", "x") + "," + itemJSON("c2", "y", "dev-mac") + "]}");
    cloud->refresh();
    loop.runUntilIdle();
    account.transport->reply(204);
    cloud->clear(false);
    loop.runUntilIdle();
    // The deletion is still the last request, so a successful clear is applied to the list locally
    // and not followed by a new listing.
    const auto clearing = account.transport->lastRequest();
    EXPECT_EQ(clearing.method, "DELETE");
    EXPECT_EQ(clearing.url, "https://platform.example/v1/clipboard/items?device=dev-mac");
    ASSERT_EQ(cloud->items().size(), 1u);
    EXPECT_EQ(cloud->items()[0].id, "c1");

    account.transport->reply(204);
    cloud->clear(true);
    loop.runUntilIdle();
    const auto key = account.transport->lastRequest().headers.value("Idempotency-Key").value_or("");
    // A search from position 0 that returns 0 means that the key starts with this prefix. The size
    // check then requires 36 more characters after it.
    EXPECT_EQ(key.rfind("orvan:clipboard:clear:all:", 0), 0u);
    EXPECT_EQ(key.size(), std::string("orvan:clipboard:clear:all:").size() + 36);
    EXPECT_TRUE(cloud->items().empty());

    // Signed out, a clear sends no request, and asking for an item's content gives nothing instead
    // of failing.
    account.isSignedIn = false;
    const auto sent = account.transport->requestCount();
    cloud->clear(true);
    loop.runUntilIdle();
    EXPECT_EQ(account.transport->requestCount(), sent);
    EXPECT_EQ(orvan::testing::runTask(loop, cloud->content(ClipboardItem{.id = "c1", .kind = "image"})), std::nullopt);
}

// Three records and one account item make three rows, newest first. The waiting record of 10:06
// leads, the item of 10:05 stands in for the record with the matching id, and the one of 09:00
// comes last, marked onlyHere because it is neither queued nor in the account.
TEST_F(CloudClipboardTest, MergedRowsAndNotes) {
    account.transport->reply(200,
                             "{\"items\":[" + itemJSON("c1", "in-account", "dev-phone", "2026-12-17T10:05:00Z") + "]}");
    turnOn();
    account.device.reset();  // keep records waiting in the outbox
    clock.setWall(parseRFC3339("2026-12-17T10:06:00Z"));
    const auto waiting = copyText("  two\n\twords ");
    ClipboardRecord inAccount = waiting;
    inAccount.id = "in-account";
    ClipboardRecord older = waiting;
    older.id = std::string(64, '0');
    older.copiedAt = parseRFC3339("2026-12-17T09:00:00Z");
    const auto rows = cloud->launcherItems({waiting, inAccount, older});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, "local:" + waiting.id);
    EXPECT_EQ(rows[0].note, std::string(CloudClipboard::sendingText));
    EXPECT_EQ(rows[0].device, "this computer");
    EXPECT_EQ(rows[1].id, "cloud:c1");
    EXPECT_EQ(rows[1].title, "t c1");
    EXPECT_EQ(rows[1].device, "Another device");  // an iPhone's, without the table's labels
    EXPECT_EQ(rows[1].note, std::nullopt);
    EXPECT_EQ(rows[2].note, std::string(CloudClipboard::onlyHere));

    // Leading and trailing white space is dropped and each inner run becomes a single space.
    ClipboardItem spaced{.id = "s", .kind = "text", .text = "  two\n\twords  "};
    EXPECT_EQ(cloud->launcherItem(spaced).title, "two words");
    // White space of any script breaks words, as in this computer's titles.
    ClipboardItem wide{.id = "w", .kind = "text", .text = "\u3000two\u00A0\u2028words\u2003"};
    EXPECT_EQ(cloud->launcherItem(wide).title, "two words");
    ClipboardRecord local;
    local.text = wide.text;
    EXPECT_EQ(cloud->launcherItem(wide).title, local.title());
    // The height is not set and is shown as 0, so incomplete data still gives a title.
    ClipboardItem picture{.id = "p", .kind = "image", .width = 10};
    EXPECT_EQ(cloud->launcherItem(picture).title, "Image (10×0)");
    EXPECT_EQ(cloud->launcherItem(picture).kind, Kind::image);
}

// Counts the calls and keeps what was attached, so a test can tell opening the chat from choosing
// something for it.
class FakeChat final : public ClipboardChatTarget {
public:
    int opened = 0;
    int chosen = 0;
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<Bytes> pictures;
    void openChat() override { ++opened; }
    void noteChosenElsewhere() override { ++chosen; }
    void attachText(const std::string& text, const std::string& name) override { texts.emplace_back(text, name); }
    void attachPNG(Bytes png) override { pictures.push_back(std::move(png)); }
};

// Adds a tab over the same history and cloud clipboard. The locale is fixed so that searching and
// formatting don't depend on the machine.
class LauncherClipboardTest : public CloudClipboardTest {
protected:
    FakeChat chat;
    std::unique_ptr<LauncherClipboard> tab;

    void SetUp() override {
        CloudClipboardTest::SetUp();
        tab = std::make_unique<LauncherClipboard>(LauncherClipboard::Options{.loop = &loop,
                                                                             .history = &history,
                                                                             .cloud = cloud.get(),
                                                                             .chat = &chat,
                                                                             .work = &work,
                                                                             .images = &images,
                                                                             .locale = "en_US"});
    }
    // The tab uses objects that belong to the base fixture, so it is destroyed before the base
    // tears down.
    void TearDown() override {
        tab.reset();
        CloudClipboardTest::TearDown();
    }
    // The ids of the rows the tab publishes.
    std::vector<std::string> ids() const { return tab->rows().keys(); }
};

// The first record is copied while the cloud is off and never queued, but c1 carries its id, so it
// appears once, as the cloud row. Switching on is enough to show all devices. The rows are in
// order of time: 12:00, 11:00, 10:05.
TEST_F(LauncherClipboardTest, RowsOfThisComputerAndOfAllDevices) {
    EXPECT_EQ(tab->summary(), "0 items on this computer");
    account.device.reset();
    const auto local = copyText("local words");
    EXPECT_EQ(tab->summary(), "1 item on this computer");
    ASSERT_EQ(tab->items().size(), 1u);
    EXPECT_EQ(tab->items()[0].device, "this computer");
    EXPECT_EQ(tab->items()[0].note, std::nullopt);  // the cloud clipboard is off

    account.transport->reply(200, "{\"items\":[" + itemJSON("c1", local.id, "dev-mac", "2026-12-17T10:05:00Z") + "," +
                                      itemJSON("c2", "other", "dev-phone", "2026-12-17T11:00:00Z") + "]}");
    account.transport->reply(200, R"({"items":2,"bytes":1500000,"limit_bytes":100000000})");
    turnOn();
    clock.setWall(parseRFC3339("2026-12-17T12:00:00Z"));
    const auto waiting = copyText("waiting here");
    EXPECT_TRUE(tab->showsAllDevices());
    EXPECT_EQ(ids(), (std::vector<std::string>{"local:" + waiting.id, "cloud:c2", "cloud:c1"}));
    // Sizes use decimal units: 1500000 bytes are 1.5 MB and 100000000 are 100 MB.
    EXPECT_EQ(tab->summary(), "1.5 MB of 100 MB");

    // The merged list searches titles only; this computer's list searches what the history searches.
    tab->setQuery("c2");
    EXPECT_EQ(ids(), std::vector<std::string>{"cloud:c2"});
    tab->setQuery("Notes");  // the source app
    EXPECT_TRUE(ids().empty());
    tab->setAllDevices(false);
    EXPECT_EQ(ids().size(), 2u);
    tab->setQuery("");
    const auto rows = tab->items();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].note, std::string(CloudClipboard::sendingText));
    EXPECT_EQ(rows[1].note, std::nullopt);  // in the account

    // Switched off, the tab shows this computer's rows and counts the history.
    cloud->setEnabled(false);
    tab->setAllDevices(true);
    EXPECT_FALSE(tab->showsAllDevices());
    EXPECT_EQ(ids().size(), 2u);
    EXPECT_EQ(tab->summary(), "2 items on this computer");
}

// Copying the same text again updates the existing record instead of adding a second one. Rows
// must follow such changes even though their number and ids stay the same.
TEST_F(LauncherClipboardTest, RowsFollowChangedRecordsAndItemsAndTiesListTheCloudFirst) {
    account.device.reset();  // records wait in the outbox
    copyText("same words");
    tab->setAllDevices(false);
    ASSERT_EQ(tab->items().size(), 1u);
    tab->setQuery("Terminal");  // the source app
    EXPECT_TRUE(tab->items().empty());

    // Copied again from another app: the one row reads the new source and time, and the search sees it.
    stage.front = "Terminal";
    clock.setWall(parseRFC3339("2026-12-17T10:06:00Z"));
    const auto again = copyText("same words");
    // The query is still "Terminal", which found nothing before. The row is now found by its new
    // source.
    EXPECT_EQ(tab->items().size(), 1u);
    tab->setQuery("");
    auto rows = tab->items();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].origin.localRecord()->source, "Terminal");
    EXPECT_EQ(rows[0].time, parseRFC3339("2026-12-17T10:06:00Z"));

    // A cloud item copied at the same time is listed before the local row.
    stage.listJSON = "{\"items\":[" + itemJSON("c1", "x", "dev-phone", "2026-12-17T10:06:00Z") + "]}";
    turnOn();
    tab->setAllDevices(true);
    rows = tab->items();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, "cloud:c1");
    EXPECT_EQ(rows[0].title, "t c1");
    EXPECT_EQ(rows[1].id, "local:" + again.id);

    // The account's item changes under the same id: its row reads the new text.
    std::string changed = itemJSON("c1", "x", "dev-phone", "2026-12-17T10:06:00Z");
    // Only the text value contains "t c1", so the id stays c1. An update that compared ids alone
    // would keep the old title.
    changed.replace(changed.find("t c1"), 4, "new words");
    stage.listJSON = "{\"items\":[" + changed + "]}";
    cloud->refresh();
    loop.runUntilIdle();
    rows = tab->items();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "new words");
    EXPECT_EQ(rows[0].origin.text(), "new words");
}

// Each key typed lists exactly the rows a fresh collation search of each row finds, in both lists, whatever
// the texts hold (accents composed or apart, case and width, ligatures, marks, emoji, tabs and line breaks)
// and whether they are weighed yet.
TEST_F(LauncherClipboardTest, TypedSearchesFindWhatASearchOfEachRowFinds) {
    account.device.reset();  // the records wait in the outbox, so both lists show them all
    for (const char* text : {"Caf\u00E9 au lait", "cafe", "CAFE\u0301 noir", "Stra\u00DFe", "STRASSE", "\uFB01le",
                             "\uFF37\uFF41\uFF52\uFF45house", "ware-house", "warehouse\u0301", "na\u00EFve",
                             "\u0130stanbul", "chata", "\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8",
                             "\U0001F44D\U0001F3FD ok", "tab\tline\nnext", "Warehouse inventory"}) {
        copyText(text);
    }
    // Two long texts: one reading weighs only one of them, and searches the other as it is.
    copyText(std::string(150'000, 'x') + " warehouse");
    copyText(std::string(150'000, 'y') + " CAF\u00C9");
    turnOn();
    // At secondary strength case and width don't matter but accents do, so "CAFE" finds "cafe" and
    // not "café". The locale has to be the tab's own for the two searches to agree.
    const auto titles = text::Collator::shared("en_US", {.strength = text::CollationStrength::secondary});
    // The queries grow, shrink and jump to unrelated ones, and "ware" comes back at the end. Rows
    // left out for a longer query must return for a shorter one, so a result can't simply be
    // narrowed from key to key.
    const std::vector<std::string> typed = {"w",        "wa",     "war",     "ware",      "wareh",       "warehouse",
                                            "warehous", "wareho", "caf",     "caf\u00E9", "cafe",        "CAF\u00C9",
                                            "e",        "\u00E9", "e\u0301", "\u0301",    "stra\u00DFe", "ss",
                                            "i",        "\u0131", "\u0130",  "ok",        "\U0001F44D",  "\uFF57",
                                            "fi",       "\u30C6", "\t",      "line\nn",   "-",           "ware"};
    for (const bool all : {true, false}) {
        tab->setAllDevices(all);
        ASSERT_EQ(tab->showsAllDevices(), all);
        for (const auto& query : typed) {
            tab->setQuery(query);
            std::vector<std::string> expected;
            for (const auto& record : history.records()) {
                if (all ? titles->contains(record.title(), query) : record.matches(query)) {
                    // The account's list is empty here, so all expected rows are local ones in
                    // both lists.
                    expected.push_back("local:" + record.id);
                }
            }
            auto listed = ids();
            // Both sides are sorted because this test is about which rows are found, not about
            // their order.
            std::sort(listed.begin(), listed.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(listed, expected) << (all ? "all devices: " : "this computer: ") << query;
        }
    }
}

// Observers learn of the smallest change instead of a full reload. The rows start as c, b, a with
// the first one selected.
TEST_F(LauncherClipboardTest, RowsArePublishedWithWhatChanged) {
    for (const char* text : {"a", "b", "c"}) copyText(text);
    std::vector<std::string> inserted;
    std::vector<std::string> changed;
    // The returned handle is kept for the whole test, as the observation is tied to it.
    auto watch = tab->rows().observe([&] {
        const ui::RowDiff& diff = tab->rows().lastDiff();
        for (const std::size_t i : diff.inserted) inserted.push_back(tab->rows()[i].item.title);
        for (const std::size_t i : diff.changed) changed.push_back(tab->rows()[i].item.title);
        EXPECT_TRUE(diff.removed.empty() && diff.moved.empty());
    });
    // A move of the selection changes the two rows it leaves and reaches.
    tab->setSelectedIndex(1);
    EXPECT_EQ(changed, (std::vector<std::string>{"c", "b"}));
    EXPECT_TRUE(inserted.empty());
    EXPECT_TRUE(tab->rows()[1].selected);
    EXPECT_EQ(tab->selectedItem()->title, "b");

    // A new copy is one row inserted at the top; the selection keeps its place, on the row that is there now.
    changed.clear();
    copyText("d");
    EXPECT_EQ(inserted, std::vector<std::string>{"d"});
    // The rows are now d, c, b, a and the selected index is still 1. The selection thus passes
    // from b to c, and both rows count as changed, although their contents are the same.
    EXPECT_EQ(changed, (std::vector<std::string>{"c", "b"}));
    std::vector<std::string> fresh;
    for (const auto& item : tab->items()) fresh.push_back(item.id);
    // Applying the changes step by step has to give the same rows as computing the list anew.
    EXPECT_EQ(ids(), fresh);
    EXPECT_EQ(tab->selectedItem()->title, "c");
}

// The rows are e, d, c, b, a, with indices 0 to 4.
TEST_F(LauncherClipboardTest, SelectionFallsBackClampsAndFollowsRemovals) {
    for (const char* text : {"a", "b", "c", "d", "e"}) copyText(text);
    // An index past the end is kept as it is, and the selected item falls back to the first row.
    // The next move starts from 7 and not from 0: 7 + 1 is clamped to 4, the last row.
    tab->setSelectedIndex(7);
    EXPECT_EQ(tab->selectedItem()->title, "e");
    tab->moveSelection(1);
    EXPECT_EQ(tab->selectedIndex(), 4);
    tab->moveSelection(-10);
    EXPECT_EQ(tab->selectedIndex(), 0);
    tab->setSelectedIndex(4);
    tab->removeSelected();
    // Removing the last of five rows leaves indices 0 to 3, so the selection moves up to 3, before
    // the loop has run.
    EXPECT_EQ(tab->selectedIndex(), 3);
    loop.runUntilIdle();
    EXPECT_EQ(tab->items().size(), 4u);
    tab->select("local:" + history.records()[1].id);
    EXPECT_EQ(tab->selectedIndex(), 1);
    tab->setQuery("zzz");
    EXPECT_EQ(tab->selectedIndex(), 0);
    EXPECT_FALSE(tab->selectedItem());
    // With no rows, moving and removing do nothing and the index stays 0.
    tab->moveSelection(1);
    tab->removeSelected();
    EXPECT_EQ(tab->selectedIndex(), 0);
    EXPECT_EQ(tab->selectedKind(), std::nullopt);
}

// The item is made by hand, as its content is fetched by id when it is used. A picture is
// converted to PNG before it reaches the pasteboard; the fake images turn "img:" into "png:" and
// reject other bytes.
TEST_F(LauncherClipboardTest, CloudItemsArePastedFromTheirContent) {
    turnOn();
    // Clears any earlier message, so the status checked below must come from this paste.
    history.setStatus(std::nullopt);
    ClipboardItem picture{.id = "p1", .kind = "image"};

    account.transport->reply(200, "img:from-phone");  // a JPEG of another device
    tab->use(
        LauncherClipboardItem{
            .id = "cloud:p1", .origin = LauncherClipboardItem::Origin::cloud(picture), .kind = Kind::image},
        false);
    loop.runUntilIdle();
    EXPECT_EQ(account.transport->lastRequest().url, "https://platform.example/v1/clipboard/items/p1/content");
    EXPECT_EQ(toString(pasteboard.contents()[0].data.at(std::string(Pasteboard::pngType))), "png:from-phone");
    EXPECT_EQ(history.status(), "Copied to clipboard");

    // An unreadable or unavailable picture must leave the pasteboard as it was, which the
    // unchanged count proves for both failures below.
    const auto before = pasteboard.changeCount();
    account.transport->reply(200, "not a picture");
    tab->use(
        LauncherClipboardItem{
            .id = "cloud:p1", .origin = LauncherClipboardItem::Origin::cloud(picture), .kind = Kind::image},
        false);
    loop.runUntilIdle();
    EXPECT_EQ(history.status(), ClipboardHistoryModel::copyFailedText);
    EXPECT_EQ(pasteboard.changeCount(), before);

    account.isSignedIn = false;
    tab->use(
        LauncherClipboardItem{
            .id = "cloud:p1", .origin = LauncherClipboardItem::Origin::cloud(picture), .kind = Kind::image},
        true);
    loop.runUntilIdle();
    EXPECT_EQ(cloud->status(), CloudClipboard::itemGoneText);
    EXPECT_EQ(tab->status(), std::string(CloudClipboard::itemGoneText));
    EXPECT_EQ(pasteboard.changeCount(), before);
}

// With nothing selected the chat merely opens. A text is attached within the call, under a file
// name, whereas a picture is attached once the loop has run.
TEST_F(LauncherClipboardTest, ChatAboutTheSelectedRow) {
    tab->attachSelectedToChat();
    EXPECT_EQ(chat.opened, 1);
    EXPECT_EQ(chat.chosen, 0);

    copyText("about this");
    tab->attachSelectedToChat();
    EXPECT_EQ(chat.chosen, 1);
    ASSERT_EQ(chat.texts.size(), 1u);
    EXPECT_EQ(chat.texts[0], (std::pair<std::string, std::string>{"about this", "Clipboard.txt"}));

    PasteboardItem picture;
    picture.data[std::string(Pasteboard::pngType)] = toBytes("img:p");
    // Puts a picture on the pasteboard as another app would; the explicit capture then takes it
    // into the history.
    pasteboard.externalWrite({picture});
    history.capture();
    loop.runUntilIdle();
    tab->setSelectedIndex(0);
    tab->attachSelectedToChat();
    loop.runUntilIdle();
    ASSERT_EQ(chat.pictures.size(), 1u);
    EXPECT_EQ(toString(chat.pictures[0]), "png:p");
}

}  // namespace
}  // namespace orvan
