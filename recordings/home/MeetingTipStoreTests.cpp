/*
 * Exercises version order, the merging of flags and the store's exchanges against a scripted
 * service. The Guidance fixture starts a coroutine, lets the loop run until it waits on a request,
 * and the test then answers or fails that request by hand. Answers must therefore follow the order
 * in which the store sends: a synchronisation takes a GET and then a PUT, while a claim or reset
 * takes a GET and then a POST. State and selection carry over between the steps of a test.
 */
#include <gtest/gtest.h>

#include "base/Json.h"
#include "os/defaults/UserDefaults.h"
#include "recordings/home/MeetingTipStore.h"
#include "recordings/home/testdata/HomeTesting.h"

namespace orvan {
namespace {

using testing::HomeHarness;
using Tip = MeetingTip;

// shown is pasted in as raw JSON, so names need their own quotes, and extra must begin with a
// comma.
std::string flags(int generation, const std::string& shown = "", const std::string& extra = "") {
    return R"({"generation":)" + std::to_string(generation) + R"(,"used":[],"shown":[)" + shown +
           R"(],"dismissed":[])" + extra + "}";
}

TEST(GuidanceVersions, NumericStringOrder) {
    struct Case {
        const char* a;
        const char* b;
        std::strong_ordering order;
    };
    // Runs of digits compare as numbers, so 9 comes before 10 where plain text order would put it
    // after. A version that merely extends another is the greater, so "1.0" and "1.0.0" are not
    // equal.
    const Case cases[] = {
        {"0.9.0", "0.10.0", std::strong_ordering::less}, {"1.0", "1.0.0", std::strong_ordering::less},
        {"1.2", "1.2", std::strong_ordering::equal},     {"2.0b", "2.0a", std::strong_ordering::greater},
        {"10", "9", std::strong_ordering::greater},
    };
    for (const Case& c : cases) EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " " << c.b;
    EXPECT_EQ(newerVersion("1.2", "1.2.0"), "1.2.0");
}

TEST(GuidanceFlags, Merge) {
    // Builds a new state for each call, so no case sees the result of an earlier merge.
    auto merged = [](std::optional<std::int64_t> generation, const MeetingTipFlags& f) {
        MeetingTipState state;
        state.serverGeneration = generation;
        state.shown = {"chat"};
        state.lastShownAt = parseRFC3339("2025-03-01T00:00:00Z");
        state.lastWhatsNewVersion = "0.9.0";
        merge(state, f);
        return state;
    };
    MeetingTipFlags f;
    f.generation = 3;
    f.shown = {"search"};
    f.lastWhatsNewVersion = "0.10.0";
    EXPECT_EQ(merged(4, f).shown, std::set<std::string>{"chat"});  // stale
    EXPECT_EQ(merged(4, f).serverGeneration, 4);
    EXPECT_EQ(merged(3, f).shown, (std::set<std::string>{"chat", "search"}));
    EXPECT_EQ(merged(3, f).lastWhatsNewVersion, "0.10.0");
    EXPECT_EQ(merged(2, f).shown, std::set<std::string>{"search"});  // a newer generation starts afresh
    EXPECT_EQ(merged(2, f).lastShownAt, std::nullopt);
    EXPECT_EQ(merged(std::nullopt, f).shown, std::set<std::string>{"search"});
    // With no generation known locally, 0 unites both sets, whereas the 3 above discarded the
    // local one.
    f.generation = 0;
    EXPECT_EQ(merged(std::nullopt, f).shown, (std::set<std::string>{"chat", "search"}));
    // A negative generation is stale even for a state that has none, so the generation stays
    // unknown.
    f.generation = -1;
    EXPECT_EQ(merged(std::nullopt, f).serverGeneration, std::nullopt);

    f.generation = 3;
    for (const char* text : {"2025-03-04T05:06:07.250Z", "2025-03-04T05:06:07Z"}) {
        f.lastShownAt = text;
        EXPECT_EQ(merged(3, f).lastShownAt, tryParseRFC3339(text));
    }
    // Text that does not parse, and next a date earlier than the local one, both leave 1 March in
    // place.
    f.lastShownAt = "yesterday";
    EXPECT_EQ(merged(3, f).lastShownAt, parseRFC3339("2025-03-01T00:00:00Z"));
    f.lastShownAt = "2025-02-01T00:00:00Z";
    EXPECT_EQ(merged(3, f).lastShownAt, parseRFC3339("2025-03-01T00:00:00Z"));

    MeetingTipState state;
    // The fraction is dropped and not rounded on the way out: 7.9 seconds are written as 07.
    state.lastShownAt = parseRFC3339("2025-03-04T05:06:07.9Z");
    state.shown = {"karaoke"};
    const MeetingTipFlags out = MeetingTipFlags::from(state);
    EXPECT_EQ(parseJson(out.body()), parseJson(R"({"generation":0,"used":[],"shown":["karaoke"],"dismissed":[],
                                                  "last_shown_at":"2025-03-04T05:06:07Z"})"));
    // The dismissed list is missing, which is an error and not an empty set.
    EXPECT_THROW(jsonDecode<MeetingTipFlags>(parseJson(R"({"generation":1,"used":[],"shown":[]})")), JsonError);
}

struct Guidance : ::testing::Test {
    HomeHarness h;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    // Holds a reference to the defaults and uses the harness's client and loop, so it is declared
    // after them and destroyed before them.
    MeetingTipStore store{*defaults, h.client, h.loop};
    Identity identity{"u", "w"};
    const TimePoint now = parseRFC3339("2025-03-05T11:00:00Z");

    Guidance() { store.activate(identity, "tok"); }
    // Returns once nothing more can run, which for an exchange means it is waiting for its next
    // answer.
    template <class T>
    TaskHandle<T> run(Task<T> task) {
        TaskHandle<T> handle = spawn(h.loop, std::move(task));
        h.loop.runUntilIdle();
        return handle;
    }
    // Only the length of the prefix is used, to cut the address down to its path; at() throws if
    // no such request was made.
    std::string sent(std::size_t i) {
        const HTTPRequest r = h.transport->requests().at(i);
        return r.method + " " + r.url.substr(std::string("https://svc.example/api/v1/").size());
    }
};

TEST_F(Guidance, SelectionAndTheSession) {
    MeetingTipStore local(*defaults, std::nullopt, h.loop);
    local.update([](MeetingTipState& s) { s.hasRecorded = true; });  // no identity: dropped
    EXPECT_FALSE(local.state().get().hasRecorded);

    store.update([](MeetingTipState& s) { s.hasRecorded = true; });
    EXPECT_TRUE(MeetingTipPreferences::load(identity, *defaults).hasRecorded);
    store.select({5}, now);
    EXPECT_EQ(store.selected().get(), Tip::search);
    store.select({0, true}, now);  // a tip is selected: it stays
    EXPECT_EQ(store.selected().get(), Tip::search);
    // A context that calls for silence clears even a tip already selected, unlike the one before
    // it.
    store.select({0, false, false, false, true}, now);
    EXPECT_EQ(store.selected().get(), std::nullopt);

    store.select({5}, now);
    store.shown(Tip::chat, now);  // not the selected one
    EXPECT_TRUE(store.state().get().shown.empty());
    store.shown(Tip::search, now);
    EXPECT_TRUE(store.state().get().shown.contains("search"));
    // Opening the guide takes the tip off the screen without marking it used.
    store.openGuide(Tip::search);
    EXPECT_EQ(store.selected().get(), std::nullopt);
    EXPECT_FALSE(store.state().get().used.contains("search"));

    // One tip per identity for the life of the store, across clear and activation.
    store.clear();
    store.activate(identity, "tok");
    // sessionAccounts_ still holds the identity after clear(), so selection is told that a tip was
    // already shown. The last-shown date is moved 30 days back so that the session entry is what
    // gets tested.
    store.update([&](MeetingTipState& s) { s.lastShownAt = now - std::chrono::hours(24 * 30); });
    store.select({5, true}, now);
    EXPECT_EQ(store.selected().get(), std::nullopt);
}

TEST_F(Guidance, SynchronizeMergesAndWritesBack) {
    // "chat" is known only here and "search" only to the service, so the PUT must carry both.
    store.update([](MeetingTipState& s) { s.shown = {"chat"}; });
    auto sync = run(store.synchronize());
    EXPECT_TRUE(store.isSynchronizing());
    run(store.synchronize());
    run(store.synchronize());  // both asked for while busy: one more run
    h.answer(200, flags(0, R"("search")"));
    EXPECT_EQ(sent(1), "PUT guidance");
    EXPECT_EQ(parseJson(h.transport->last().body)["shown"], parseJson(R"(["chat","search"])"));
    h.answer(200, flags(0, R"("chat","search")"));
    EXPECT_TRUE(sync.isDone());
    ASSERT_EQ(h.transport->waiting(), 1u);  // the follow-up
    EXPECT_EQ(sent(2), "GET guidance");
    // A failed read ends the follow-up without a PUT. Nothing waits afterwards, which shows that
    // the two requests made while busy became one run.
    h.answer(500, "{}");
    EXPECT_FALSE(store.isSynchronizing());
    EXPECT_EQ(h.transport->waiting(), 0u);

    // A new token renews the fence: the reply in flight is dropped, the state stays.
    run(store.synchronize());
    store.activate(identity, "tok2");
    EXPECT_FALSE(store.isSynchronizing());
    // Generation 9 would have replaced the local record had this reply been applied.
    h.answer(200, flags(9));
    EXPECT_EQ(store.state().get().serverGeneration, 0);
}

TEST_F(Guidance, ClaimingWhatsNew) {
    auto claim = [&](const char* version) { return run(store.claimWhatsNew(version)); };

    auto offline = claim("0.2.0");
    // The very first read fails, and since a network error is no refusal, the claim is granted on
    // this device.
    h.fail(HTTPError(HTTPError::Kind::network, "no connection"));
    EXPECT_TRUE(offline.wait());
    EXPECT_EQ(store.state().get().pendingWhatsNewVersion, "0.2.0");
    EXPECT_EQ(store.state().get().lastWhatsNewVersion, "0.2.0");
    auto again = claim("0.2.0");  // pending: true at once
    EXPECT_TRUE(again.wait());
    store.whatsNewPresented("0.1.0");
    EXPECT_EQ(store.state().get().pendingWhatsNewVersion, "0.2.0");
    store.whatsNewPresented("0.2.0");
    EXPECT_EQ(store.state().get().pendingWhatsNewVersion, std::nullopt);
    const std::size_t before = h.transport->requests().size();
    EXPECT_FALSE(claim("0.2.0").wait());  // seen already: no request
    EXPECT_EQ(h.transport->requests().size(), before);

    auto refused = claim("0.3.0");
    h.answer(200, flags(0));
    EXPECT_EQ(parseJson(h.transport->last().body), parseJson(R"({"generation":0,"version":"0.3.0"})"));
    // A conflict is final, so nothing is recorded locally and the last version remains 0.2.0. That
    // is why 0.3.0 can be claimed again below.
    h.answer(409, R"({"detail":{"code":"claim_conflict"}})");
    EXPECT_FALSE(refused.wait());
    EXPECT_EQ(store.state().get().pendingWhatsNewVersion, std::nullopt);

    auto won = claim("0.3.0");
    h.answer(200, flags(0));
    // The pending version comes from claimed being true, the last version from the flags sent with
    // it.
    h.answer(200, R"({"claimed":true,"flags":)" + flags(0, "", R"(,"last_whats_new_version":"0.3.0")") + "}");
    EXPECT_TRUE(won.wait());
    EXPECT_EQ(store.state().get().pendingWhatsNewVersion, "0.3.0");
    EXPECT_EQ(store.state().get().lastWhatsNewVersion, "0.3.0");

    auto known = claim("0.4.0");  // the service already records a newer release
    // 0.4.0 is older than 0.10.0, so the claim ends after the read and no POST is sent.
    h.answer(200, flags(0, "", R"(,"last_whats_new_version":"0.10.0")"));
    EXPECT_FALSE(known.wait());

    store.clear();
    EXPECT_FALSE(claim("0.5.0").wait());
}

TEST_F(Guidance, ResetAndItsQueue) {
    // Starts at generation 1 with a shown tip, so that the reset to generation 2 has something to
    // empty.
    store.update([](MeetingTipState& s) {
        s.shown = {"chat"};
        s.serverGeneration = 1;
    });
    auto sync = run(store.synchronize());
    // A reset asked for while an exchange runs returns false at once and is not queued.
    EXPECT_FALSE(run(store.reset()).wait());  // busy
    h.answer(200, flags(1));
    h.answer(200, flags(1));

    auto reset = run(store.reset());
    run(store.synchronize());  // asked for during a reset: waits for a later exchange
    h.answer(200, flags(1));
    EXPECT_EQ(parseJson(h.transport->last().body), parseJson(R"({"generation":1})"));
    EXPECT_EQ(sent(h.transport->requests().size() - 1), "POST guidance/reset");
    // The higher generation in the reply is what empties the local sets.
    h.answer(200, flags(2));
    EXPECT_TRUE(reset.wait());
    EXPECT_TRUE(store.state().get().shown.empty());
    // The reset leaves the queued synchronisation unstarted; it runs only after the next full
    // exchange below.
    EXPECT_EQ(h.transport->waiting(), 0u);

    run(store.synchronize());
    h.answer(200, flags(2));
    h.answer(200, flags(2));
    EXPECT_EQ(h.transport->waiting(), 1u);  // now the one asked for during the reset
    // Ends the follow-up, so no request is left waiting.
    h.answer(401, "{}");
}

}  // namespace
}  // namespace orvan
