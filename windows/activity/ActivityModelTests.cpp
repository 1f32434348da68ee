/*
 * Drives the model on a manual clock and a run loop, with fake sources that hand out queued
 * replies and record requests and effects. A test queues its replies first, triggers a load, event
 * or stop, runs the loop until idle, and then reads the model's state or rows. Time moves only
 * through loop.advance(), which makes the two-second tick exact. The cases cover paging,
 * overlapping loads, events, stops, hiding, the sleeping timer and the split between this
 * computer's rows and the server's.
 */
#include "windows/activity/ActivityModel.h"

#include <gtest/gtest.h>

#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "tests/support/windows/FakeActivitySources.h"

namespace orvan {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using M = ActivityModel;

constexpr const char* kList = "api/v1/activity/jobs";

// Fields in extra overwrite the defaults, so a test can pass another kind and replace
// "transcription".
json job(std::string id, std::string state = "running", json extra = json::object()) {
    json j = {{"id", id}, {"state", state}, {"kind", "transcription"}};
    j.update(extra);
    return j;
}

// Without next the page has no cursor, which ends the load after it.
json page(std::vector<json> items, std::optional<std::string> next = std::nullopt) {
    json p = {{"items", items}};
    if (next) p["next_cursor"] = *next;
    return p;
}

std::vector<std::string> ids(const std::vector<M::Row>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.id);
    return out;
}

// Members are destroyed in reverse order, so the model goes before the sources, loop and clock it
// refers to.
struct ActivityModelTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    FakeActivitySources sources;
    M model{loop, clock, sources};

    // After the reset the loop runs once more, letting cancelled or outdated tasks finish while
    // the model and its sources still exist.
    ~ActivityModelTest() override {
        model.reset();
        loop.runUntilIdle();
    }
    // The reply is queued before the refresh starts, because a request with no reply waiting would
    // not get this list.
    void load(std::vector<json> items) {
        sources.reply(kList, page(std::move(items)));
        model.startRefresh();
        loop.runUntilIdle();
    }
    std::vector<std::string> serverIDs() { return ids(model.serverRows(clock.wallNow())); }
};

// Page p carries the cursor "c" plus p + 1, so the second request sends c1 and the fifth sends c4.
// Five pages of 100 give j0 to j499; the cursor c5 is read but never used, and the two remaining
// replies stay queued.
TEST_F(ActivityModelTest, ASevenPageListIsReadAsItsFirstFive) {
    for (int p = 0; p < 7; ++p) {
        std::vector<json> items;
        for (int i = 0; i < 100; ++i) items.push_back(job("j" + std::to_string(p * 100 + i)));
        sources.reply(kList, page(items, "c" + std::to_string(p + 1)));
    }
    model.startRefresh();
    loop.runUntilIdle();
    ASSERT_EQ(sources.requests.size(), 5u);
    EXPECT_EQ(sources.requests[0].query, (std::vector<QueryItem>{{"limit", "100"}}));
    EXPECT_EQ(sources.requests[4].query, (std::vector<QueryItem>{{"limit", "100"}, {"cursor", "c4"}}));
    EXPECT_EQ(model.serverJobs().size(), 500u);
    EXPECT_EQ(model.order().front(), "j0");
    EXPECT_EQ(model.order().back(), "j499");
    EXPECT_EQ(model.runningCount(), 500);
}

// Pages one and two are read well, yet "a" and "b" must not show up, because a load is stored
// whole or not at all.
TEST_F(ActivityModelTest, AFailureOnPageThreeLeavesTheListAsItWas) {
    load({job("old")});
    sources.reply(kList, page({job("a")}, "2"));
    sources.reply(kList, page({job("b")}, "3"));
    // An empty reply makes the fake's request fail.
    sources.reply(kList, std::nullopt);
    model.startRefresh();
    loop.runUntilIdle();
    EXPECT_EQ(model.order(), std::vector<std::string>{"old"});
    // A reply that is not a page is the same.
    sources.reply(kList, json{{"jobs", json::array()}});
    model.startRefresh();
    loop.runUntilIdle();
    EXPECT_EQ(model.order(), std::vector<std::string>{"old"});
}

// The order names "a" twice while the map has a single entry with the later state, so code walking
// the order must expect repeats.
TEST_F(ActivityModelTest, RepeatedIDsKeepTheLaterEntryAndItemsWithoutIDAreLeftOut) {
    load({job("a", "queued"), {{"state", "running"}}, job("a", "running")});
    EXPECT_EQ(model.order(), (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(model.serverJobs().at("a").job.state, "running");
    EXPECT_EQ(model.serverJobs().size(), 1u);
}

// Events reach the list without any reload here.
TEST_F(ActivityModelTest, EventsPutANewJobFirstUpdateInPlaceAndEndItInEitherSpelling) {
    load({job("a"), job("b")});
    model.apply({{"job", job("n", "queued")}});
    EXPECT_EQ(model.order(), (std::vector<std::string>{"n", "a", "b"}));
    // The second event for "n" replaces its entry but leaves its place at the front; the new title
    // shows that the entry was really replaced.
    model.apply({{"job", job("n", "running", {{"subject", {{"title", "Weekly"}}}})}});
    EXPECT_EQ(model.order(), (std::vector<std::string>{"n", "a", "b"}));
    EXPECT_EQ(model.serverRows(clock.wallNow())[0].title, "Weekly");
    // The two events use the two spellings of the same end state, one letter l and two, and both
    // must remove their job.
    model.apply({{"job", job("a", "canceled")}});
    model.apply({{"job", job("n", "cancelled")}});
    EXPECT_EQ(model.order(), std::vector<std::string>{"b"});
    EXPECT_FALSE(model.serverJobs().contains("a"));

    // Unreadable events change nothing.
    for (const json& bad :
         {json::object(), json{{"job", "x"}}, json{{"job", {{"id", "z"}}}}, json{{"job", {{"state", "running"}}}},
          json{{"job", job("z", "running", {{"started_at", 1}})}}})
        model.apply(bad);
    // The last of the bad events has both an id and a state; its numeric started_at alone makes
    // the entry unreadable, so "z" is not added.
    EXPECT_EQ(model.order(), std::vector<std::string>{"b"});
}

// Each reply is held back by a gate, which lets the test finish the second load before the first.
// "gone" is in both lists, as if both had been read before the job ended.
TEST_F(ActivityModelTest, OnlyTheNewestOfOverlappingLoadsIsAppliedThenTheEventsItOverlapped) {
    auto [firstGate, openFirst] = AsyncStream<int>::make();
    auto [secondGate, openSecond] = AsyncStream<int>::make();
    sources.replies[kList].push_back(
        {page({job("old"), job("gone")}), std::make_shared<AsyncStream<int>>(std::move(firstGate))});
    sources.replies[kList].push_back(
        {page({job("new"), job("gone")}), std::make_shared<AsyncStream<int>>(std::move(secondGate))});
    model.startRefresh();
    model.startRefresh();
    loop.runUntilIdle();
    // Arrives while two loads run, so it is noted under number 2. Load 2 stores "new" and "gone",
    // then replays the event and removes "gone" again.
    model.apply({{"job", job("gone", "succeeded")}});
    openSecond.yield(1);
    loop.runUntilIdle();
    EXPECT_EQ(model.order(), std::vector<std::string>{"new"});  // the finished job does not return
    // This load has number 1 while the newest is 2, so its list is dropped, and "old" never
    // appears.
    openFirst.yield(1);
    loop.runUntilIdle();
    EXPECT_EQ(model.order(), std::vector<std::string>{"new"});  // the older load finishing last is dropped
}

// The hidden mark lives as long as the id is in the loaded list, not for the length of one load.
TEST_F(ActivityModelTest, AStopThatCanNoLongerCancelHidesTheRowAcrossLoadsUntilTheJobLeaves) {
    load({job("a", "running", {{"can_cancel", false}}), job("b")});
    const M::Row row = model.serverRows(clock.wallNow())[0];
    ASSERT_TRUE(row.stop);
    model.stop(*row.stop, UUID::parse("00000000-0000-0000-0000-000000000001"));
    ASSERT_TRUE(model.confirming());
    EXPECT_FALSE(model.confirming()->canCancel);
    EXPECT_EQ(model.confirmingWindow(), UUID::parse("00000000-0000-0000-0000-000000000001"));
    // Taken before confirming, so that the check below shows no request was added, neither a
    // cancel nor a reload.
    const auto before = sources.requests.size();
    spawn(loop, model.confirm(*model.confirming()));
    loop.runUntilIdle();
    EXPECT_EQ(sources.requests.size(), before);  // nothing is sent
    EXPECT_FALSE(model.confirming());
    EXPECT_EQ(serverIDs(), std::vector<std::string>{"server:b"});
    // Still listed, so still hidden, although this time the entry does not say that it cannot be
    // cancelled.
    load({job("a"), job("b")});
    EXPECT_EQ(serverIDs(), std::vector<std::string>{"server:b"});
    // A list without "a" makes the model forget the mark; when "a" comes back in the next load it
    // is an ordinary row again.
    load({job("b")});
    load({job("a"), job("b")});
    EXPECT_EQ(serverIDs(), (std::vector<std::string>{"server:a", "server:b"}));
}

// The requests are counted from the first load: 0 is that list, 1 and 2 are the folder question's
// cancel and reload, 3 and 4 those of the server job.
TEST_F(ActivityModelTest, ConfirmedAndFolderQuestionStopsSendTheCancelThenReload) {
    load({job("x/../y"), job("fq", "running", {{"kind", "local_run"}, {"device_id", "dev-1"}})});
    // A folder question of this computer is stopped at once, without confirmation.
    const auto local = model.localRows(clock.wallNow());
    ASSERT_EQ(local.size(), 1u);
    sources.reply("api/v1/activity/jobs/fq/cancel", json::object());
    // The reload's list lacks "fq", so its row disappears because the server no longer names it,
    // not because the stop removed it locally.
    sources.reply(kList, page({job("x/../y")}));
    model.stop(*local[0].stop, std::nullopt);
    loop.runUntilIdle();
    EXPECT_FALSE(model.confirming());
    ASSERT_EQ(sources.requests.size(), 3u);
    EXPECT_EQ(sources.requests[1].method, "POST");
    EXPECT_EQ(sources.requests[1].body, json::object());
    EXPECT_EQ(sources.requests[1].idempotencyKey, "orvan:activity:cancel:fq");
    EXPECT_EQ(sources.requests[2].path, kList);
    EXPECT_TRUE(model.localRows(clock.wallNow()).empty());

    // A server job's id is one path segment, whatever it holds; a failed cancel still reloads.
    const M::Row row = model.serverRows(clock.wallNow())[0];
    model.stop(*row.stop, std::nullopt);
    ASSERT_TRUE(model.confirming());
    // Only the list gets a reply. The cancel has none and fails, and request 4 shows that the
    // reload happens all the same.
    sources.reply(kList, page({job("x/../y")}));
    spawn(loop, model.confirm(*model.confirming()));
    loop.runUntilIdle();
    // The slashes are encoded and the dots are kept, so the id cannot add segments to the path;
    // the key below holds the id unencoded.
    EXPECT_EQ(sources.requests[3].path, "api/v1/activity/jobs/x%2F..%2Fy/cancel");
    EXPECT_EQ(sources.requests[3].idempotencyKey, "orvan:activity:cancel:x/../y");
    EXPECT_EQ(sources.requests[4].path, kList);
}

// One test covers the routing of the remaining stops, with a chat stop that has no operation id,
// recorded as "-".
TEST_F(ActivityModelTest, LocalStopsAndOpensReachTheirSources) {
    const UUID rec = *UUID::parse("11111111-2222-3333-4444-555555555555");
    model.stop({M::Stop::Upload{rec}}, std::nullopt);
    model.stop({M::Stop::FolderIndex{"src"}}, std::nullopt);
    model.stop({M::Stop::Clipboard{"clip"}}, std::nullopt);
    model.stop({M::Stop::ImportAudio{}}, std::nullopt);
    model.stop({M::ServerStop{M::ServerStop::Chat{"c1", std::nullopt}, "chat_turn", "T", true, "chat:1"}},
               std::nullopt);
    spawn(loop, model.confirm(*model.confirming()));
    sources.reply(kList, page({}));
    spawn(loop, model.retry(rec));
    loop.runUntilIdle();
    // The order differs from the calls above: the upload, clipboard and import stops act inside
    // stop(), while the folder index stop is a task that runs only once the loop does.
    EXPECT_EQ(sources.effects, (std::vector<std::string>{"removeFromQueue " + rec.uppercase(), "keepOnThisMac clip",
                                                         "cancelImport", "stopIndex src", "cancelChatTurn c1 -",
                                                         "retryTranscription " + rec.uppercase()}));
    EXPECT_EQ(sources.requests.back().path, kList);  // a retry reloads
    model.open({M::Target::Clipboard{}});
    EXPECT_EQ(sources.opened, std::vector<M::Target>{{M::Target::Clipboard{}}});
}

// The count rises from 1 to 2 to 3 as a server job, an import and a chat turn come in by three
// different ways: load, tick and registry event.
TEST_F(ActivityModelTest, TheTickerCountsLocalWorkWithinTwoSecondsAndResetEmptiesAtOnce) {
    sources.reply(kList, page({job("a")}));
    model.startTicker();
    loop.runUntilIdle();
    EXPECT_TRUE(model.active());
    EXPECT_EQ(model.runningCount(), 1);
    // Set without telling the model. The tick finds it because the row of job "a" keeps the timer
    // running.
    sources.work.importing = ActivityLocalWork::Import{UUID::random(), "talk.mp4", 0.423};
    loop.advance(2s);
    EXPECT_EQ(model.runningCount(), 2);

    // The registry is followed: a chat turn registered later counts too.
    Job turn;
    turn.id = UUID::random();
    turn.kind = "chat_turn";
    turn.state = JobState::running();
    sources.registryJobs.push_back(turn);
    // The feed only wakes the follower; the turn counted below comes from registryJobs, which is
    // why it is added there first.
    sources.jobFeed->yield(JobEvent::changed(turn));
    loop.runUntilIdle();
    EXPECT_EQ(model.registry().size(), 1u);
    EXPECT_EQ(model.runningCount(), 3);

    model.setFilter(M::Filter::waiting);
    // Leaves a stop pending, so that the reset has something to clear.
    model.stop({M::ServerStop{M::ServerStop::Job{"a"}, "transcription", "T", true, "server:a"}}, std::nullopt);
    model.reset();
    EXPECT_FALSE(model.active());
    EXPECT_TRUE(model.serverJobs().empty());
    EXPECT_TRUE(model.registry().empty());
    EXPECT_FALSE(model.confirming());
    EXPECT_EQ(model.runningCount(), 0);
    // The filter is the one thing set here that outlives the reset.
    EXPECT_EQ(model.filter(), M::Filter::waiting);
    EXPECT_TRUE(model.serverRows(clock.wallNow()).empty());
}

// At rest nothing ticks: local work that starts tells the model (poke), and the tick runs while a row is there.
// Unlooked at, a poke is counted at the next tick; looked at, at once.
TEST_F(ActivityModelTest, WithNoRowsTheTickerSleepsUntilAPokeAndTicksWhileARowIsThere) {
    sources.reply(kList, page({}));
    model.startTicker();
    loop.runUntilIdle();
    const ActivityLocalWork::Import import{UUID::random(), "talk.mp4", 0.423};
    sources.work.importing = import;
    // Five tick lengths pass without a count, since the empty list stopped the timer.
    loop.advance(10s);
    EXPECT_EQ(model.runningCount(), 0);  // asleep: nothing told it
    model.poke();
    EXPECT_EQ(model.runningCount(), 0);  // nobody looks: the tick counts it
    loop.advance(2s);
    EXPECT_EQ(model.runningCount(), 1);
    // The next tick still runs because the import had a row; it finds none, counts 0 and stops the
    // timer.
    sources.work.importing.reset();
    loop.advance(2s);
    EXPECT_EQ(model.runningCount(), 0);
    sources.work.importing = import;  // told nothing
    {
        // Going from no looks to one recounts at once, with no poke and no time passing.
        const ActivityModel::Look look = model.look();
        EXPECT_TRUE(model.lookedAt());
        EXPECT_EQ(model.runningCount(), 1);  // the first look counts at once
        sources.work.importing.reset();
        model.poke();
        EXPECT_EQ(model.runningCount(), 0);  // and while it lasts, a poke does
    }
    EXPECT_FALSE(model.lookedAt());
    sources.work.importing.reset();  // an end that tells nothing is read at the next tick
    loop.advance(2s);
    EXPECT_EQ(model.runningCount(), 0);
    sources.work.importing = import;  // and with no row left, it sleeps again
    loop.advance(10s);
    EXPECT_EQ(model.runningCount(), 0);

    // A page may hold its look after the model went.
    ActivityModel::Look outliving;
    {
        ActivityModel other{loop, clock, sources};
        // The look is moved out of a temporary. If the move left the temporary its share,
        // destroying it would lower the count and the check below would fail.
        outliving = other.look();
        EXPECT_TRUE(other.lookedAt());
    }
    // Releasing now finds the shared counter gone and must do nothing.
    outliving = {};
}

// Four jobs differ in one respect each: letter case of the device id, state, device, and no device
// at all.
TEST_F(ActivityModelTest, LocalRunningIsThisComputersRunningFolderQuestions) {
    // Written in capitals to show that case does not matter when device ids are compared.
    load({job("mine", "running", {{"kind", "local_run"}, {"device_id", "DEV-1"}}),
          job("queued", "queued", {{"kind", "local_run"}, {"device_id", "dev-1"}}),
          job("other", "running", {{"kind", "local_run"}, {"device_id", "dev-2"}}),
          job("nodevice", "running", {{"kind", "local_run"}})});
    // "queued" is also this computer's run and is listed among its rows below, but it is not
    // running and so not returned.
    ASSERT_EQ(model.localRunning().size(), 1u);
    EXPECT_EQ(model.localRunning()[0].job.id, "mine");
    // This computer's runs are listed under it; the others, and one without a device, under the server.
    EXPECT_EQ(ids(model.localRows(clock.wallNow())), (std::vector<std::string>{"server:mine", "server:queued"}));
    EXPECT_EQ(serverIDs(), (std::vector<std::string>{"server:other", "server:nodevice"}));
    // When the computer's own id is unknown, no run can be matched to it, not even "mine".
    sources.device.reset();
    EXPECT_TRUE(model.localRunning().empty());
}

// "f1" stays although it has failed, because a loaded list keeps finished jobs; the same state in
// an event would remove it.
TEST_F(ActivityModelTest, FilteredKeepsTheRowsOfItsCategoryInOrder) {
    load({job("r1"), job("w1", "queued"), job("f1", "failed"), job("r2")});
    const auto rows = model.serverRows(clock.wallNow());
    // The filter starts as all, which returns the rows unchanged.
    EXPECT_EQ(ids(model.filtered(rows)), ids(rows));
    model.setFilter(M::Filter::running);
    EXPECT_EQ(ids(model.filtered(rows)), (std::vector<std::string>{"server:r1", "server:r2"}));
    model.setFilter(M::Filter::waiting);
    EXPECT_EQ(ids(model.filtered(rows)), std::vector<std::string>{"server:w1"});
    // Counted over the full rows while the filter is still on waiting: r1 and r2 running, w1
    // waiting, f1 needing attention.
    EXPECT_EQ(M::counts(rows), (M::Counts{2, 1, 1}));
}

}  // namespace
}  // namespace orvan
