/*
 * Drives a UsageModel through the fixture's fake transport, user defaults and hand-advanced loop,
 * with no real waiting or network. Tests place stored values first and then call make(), because a
 * new model already shows the stored ledger. Uses go in through record(), the loop moves past the
 * send delay, and the outcome is checked in up to three places: the ledger in memory, the ledger
 * stored under the account's key, and the requests sent. Several tests switch the signed-in
 * account before or during a request, to pin which account's ledger may change.
 */
#include "account/usage/UsageModel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "base/UUID.h"
#include "tests/support/RunTask.h"
#include "tests/support/account/UsageFakes.h"

namespace orvan {
namespace {

using testing::usageSession;
using TimeSaved::Counts;
using TimeSaved::Event;
using TimeSaved::Ledger;

// Other dates here are worked from this day: the month query 2026-12, and 2026-10-14 as the day
// exactly 62 days back. Moving it means moving those too.
constexpr const char* kToday = "2026-12-15";

// The total stays zero whatever devices are given, so a figure a test reads from the model has to
// come from the per-device counts.
std::string monthReply(const nlohmann::json& devices = nlohmann::json::array()) {
    return writeJson({{"total", {{"actions", 0}, {"seconds", 0}}}, {"devices", devices}});
}

Bytes dataOf(const nlohmann::json& json) {
    const std::string text = json.dump();
    return Bytes(text.begin(), text.end());
}

// The key is that of the default session and stays so when a test signs in somebody else, so
// stored(key) keeps reading the first account's ledger after a switch.
struct UsageModelTest : ::testing::Test, testing::UsageWorld {
    std::string key = UsageModel::storageKey(usageSession());

    // Gives none when nothing is stored under the key, which lets a test tell a missing ledger
    // from an empty one that was written.
    std::optional<Ledger> stored(const std::string& storageKey) const {
        const auto data = defaults->data(storageKey);
        if (!data) return std::nullopt;
        return jsonDecode<Ledger>(parseJson(*data));
    }
    // Answers puts with revision 7 and month reads with `devices`.
    void answerEverything(const nlohmann::json& devices = nlohmann::json::array()) {
        account.transport->setFallback([devices](const HTTPRequest& request) {
            HTTPResponse response;
            response.status = 200;
            // Every method but PUT gets the month's body. A DELETE needs its own queued reply, as
            // the reset tests do with reply(204).
            const std::string body = request.method == "PUT" ? writeJson({{"revision", 7}}) : monthReply(devices);
            return std::make_pair(toBytes(body), response);
        });
    }
    std::vector<std::string> methods() const {
        std::vector<std::string> out;
        for (const auto& request : account.transport->requests()) out.push_back(request.method);
        return out;
    }
};

TEST_F(UsageModelTest, CountsEventsByTheChatSetting) {
    const struct {
        std::optional<bool> stored;  // the setting as stored; none: absent
        Event event;
        std::optional<std::string> kind;
    } cases[] = {
        {std::nullopt, Event::chatFinished(false, true), std::nullopt},
        {std::nullopt, Event::answerUsed(), "answer_used"},
        {true, Event::chatFinished(false, false), std::nullopt},  // the reported flag gives way to the setting
        {false, Event::chatFinished(false, true), "answer_used"},
        {false, Event::answerUsed(), std::nullopt},
        {true, Event::actionUsed("tr-en"), "translate"},
        {true, Event::actionUsed("no-such-action"), "new_action"},
        {true, Event::actionUsed("action:42"), "action:42"},
        {false, Event::clipboardPaste(), "clipboard_paste"},
        {false, Event::recordingAction(), "recording_action"},
    };
    // One model serves all cases, so the setting has to be read at each use and not once at the
    // start.
    UsageModel& usage = make();
    for (const auto& c : cases) {
        // Removes only the stored ledger, not the one in memory. The fourth case counts
        // answer_used again after the second and still expects 1, so record() must start from what
        // is stored.
        defaults->remove(key);
        if (c.stored) {
            defaults->set(UsageModel::kCountOnlyWhenUsedKey, *c.stored);
        } else {
            defaults->remove(UsageModel::kCountOnlyWhenUsedKey);
        }
        usage.record(c.event);
        if (c.kind) {
            Ledger expected;
            // Ledger::record also marks the day unsent, so the comparison below covers that mark
            // as well as the count.
            expected.record(*c.kind, 1, kToday);
            EXPECT_EQ(stored(key), expected) << *c.kind;
        } else {
            // An event that doesn't count must not even write an empty ledger.
            EXPECT_FALSE(defaults->contains(key)) << "counted, but should not have";
        }
    }
}

TEST_F(UsageModelTest, SettingReadsTrueUnlessStoredFalse) {
    UsageModel& usage = make();
    EXPECT_TRUE(usage.countOnlyWhenUsed());
    // A stored text is not a Boolean, so it reads as the default and not as off.
    defaults->set(UsageModel::kCountOnlyWhenUsedKey, "no");
    EXPECT_TRUE(usage.countOnlyWhenUsed());
    int changes = 0;
    auto subscription = usage.changes().observe([&] { ++changes; });
    usage.setCountOnlyWhenUsed(false);
    EXPECT_EQ(defaults->boolValue(UsageModel::kCountOnlyWhenUsedKey), false);
    EXPECT_FALSE(usage.countOnlyWhenUsed());
    EXPECT_EQ(changes, 1);
}

TEST_F(UsageModelTest, SignedOutEventsChangeNothing) {
    account.signedIn.reset();
    UsageModel& usage = make();
    usage.record(Event::answerUsed());
    // Six times the send delay, so a send scheduled by mistake would have run by now.
    loop.advance(std::chrono::seconds(30));
    EXPECT_EQ(usage.ledger(), Ledger{});
    EXPECT_TRUE(defaults->keys().empty());
    EXPECT_EQ(account.transport->requestCount(), 0u);
}

TEST_F(UsageModelTest, BurstIsSentOnceFiveSecondsAfterTheLastUse) {
    answerEverything();
    UsageModel& usage = make();
    // The uses fall at 0 to 9 s. The first one's send would be due at 5 s, inside this loop, so
    // each use has to push the send on; the only one left is due at 14 s.
    for (int i = 0; i < 10; ++i) {
        if (i > 0) loop.advance(std::chrono::seconds(1));
        usage.record(Event::clipboardPaste());
    }
    // Stops at 13.9 s, just before the send is due; the next 100 ms reach it.
    loop.advance(std::chrono::milliseconds(4900));
    EXPECT_EQ(account.transport->requestCount(), 0u);
    loop.advance(std::chrono::milliseconds(100));
    // The month is read after the write, so the fetched month can already include the counts just
    // sent.
    ASSERT_EQ(methods(), (std::vector<std::string>{"PUT", "GET"}));
    const HTTPRequest put = account.transport->requests()[0];
    EXPECT_EQ(put.url, std::string("https://api.example.com/api/v1/me/time-saved/device-a/") + kToday);
    EXPECT_EQ(put.headers.value("Authorization"), "Bearer token-a");
    // The ten uses travel as one total for the day. A day with no known revision is sent with
    // expected revision 0.
    EXPECT_EQ(parseJson(put.body), parseJson(R"({"counts":{"clipboard_paste":{"count":10}},"expected_revision":0})"));
    EXPECT_EQ(account.transport->requests()[1].url, "https://api.example.com/api/v1/me/time-saved?month=2026-12");

    Ledger expected;
    expected.record("clipboard_paste", 10, kToday);
    // Once sent, the day leaves the unsent set and keeps the revision from the reply, 7, both in
    // memory and in the store.
    expected.unsent.clear();
    expected.revisions[kToday] = 7;
    EXPECT_EQ(usage.ledger(), expected);
    EXPECT_EQ(stored(key), expected);
    EXPECT_TRUE(usage.month().has_value());
}

TEST_F(UsageModelTest, LoadAdoptsTheFormerMonthAndReplacesUnreadableData) {
    const std::string formerNow = UsageModel::formerKey(usageSession(), "2026-12");
    const std::string formerEarlier = UsageModel::formerKey(usageSession(), "2026-11");
    // The former value is a plain map from kind to number, without days.
    defaults->set(formerNow, dataOf({{"summarize", 4}}));
    defaults->set(formerEarlier, dataOf({{"summarize", 9}}));
    // Lacks two of the ledger's fields, so it doesn't decode. Loading then goes on as if no ledger
    // were stored, which is why the former month is still adopted.
    defaults->set(key, dataOf({{"days", nlohmann::json::object()}}));  // no "revisions" or "unsent"
    UsageModel& usage = make();

    Ledger expected;
    // The former counts carry no day, so all 4 land on today, and as unsent.
    expected.record("summarize", 4, kToday);
    EXPECT_EQ(usage.ledger(), expected);
    EXPECT_EQ(stored(key), expected);
    // Only the current month's former value is taken and removed; November's stays under its key.
    EXPECT_FALSE(defaults->contains(formerNow));
    EXPECT_TRUE(defaults->contains(formerEarlier));

    // Former data that does not decode is left where it is and adds nothing.
    defaults->remove(key);
    defaults->set(formerNow, dataOf({{"summarize", "four"}}));
    (void)testing::runToIdle(loop, usage.refresh());
    // The 4 adopted earlier are gone from memory as well: refresh() replaces the ledger with what
    // it loads and doesn't merge the two.
    EXPECT_EQ(usage.ledger(), Ledger{});
    EXPECT_EQ(stored(key), Ledger{});
    EXPECT_TRUE(defaults->contains(formerNow));
}

TEST_F(UsageModelTest, AccountKeysKeepIssuerAndSubjectApart) {
    CachedSession a = usageSession("b|c");
    a.issuer = "a";
    // Joined without escaping, both accounts would give "a|b|c": "a" with "b|c", and "a|b" with
    // "c".
    CachedSession b = usageSession("c");
    b.issuer = "a|b";
    EXPECT_NE(UsageModel::storageKey(a), UsageModel::storageKey(b));
    // An ordinary issuer and subject pass through unchanged, colon and slashes included. A change
    // to the escaping that altered this text would leave ledgers already stored under it unfound.
    EXPECT_EQ(UsageModel::storageKey(usageSession()), "orvan.usage.v2.https://id.example|person-1");
    EXPECT_EQ(UsageModel::formerKey(usageSession(), "2026-12"), "orvan.usage.v1.https://id.example|person-1|2026-12");
}

TEST_F(UsageModelTest, DayCountedDuringItsSendStaysUnsent) {
    UsageModel& usage = make();
    // The reply is built while the PUT is under way, so the use recorded here comes after the body
    // with count 1 was made and before its revision is handled.
    account.transport->push([&](const HTTPRequest&) {
        usage.record(Event::clipboardPaste());  // lands while the first count is on its way
        HTTPResponse response;
        response.status = 200;
        return std::make_pair(toBytes(writeJson({{"revision", 3}})), response);
    });
    account.transport->setFallback([](const HTTPRequest& request) {
        HTTPResponse response;
        response.status = 200;
        return std::make_pair(toBytes(request.method == "PUT" ? writeJson({{"revision", 4}}) : monthReply()), response);
    });
    usage.record(Event::clipboardPaste());
    loop.advance(std::chrono::seconds(5));
    // The reply confirms only the first count. Clearing the mark here would leave the second use
    // unsent until another use on the same day.
    EXPECT_TRUE(usage.ledger().unsent.contains(kToday));
    EXPECT_EQ(usage.ledger().revisions.at(kToday), 3);  // the interrupted send's revision was kept

    // The second use came at 5 s, so its send is due at 10 s.
    loop.advance(std::chrono::seconds(5));  // the second count goes with the next send, full counts
    const auto requests = account.transport->requests();
    // The last request may be the month read, in which case the write is the one before it. It
    // carries the whole count of 2, not the 1 added since, and builds on revision 3.
    EXPECT_EQ(parseJson(requests.back().method == "GET" ? requests[requests.size() - 2].body : requests.back().body),
              parseJson(R"({"counts":{"clipboard_paste":{"count":2}},"expected_revision":3})"));
    EXPECT_TRUE(usage.ledger().unsent.empty());
}

TEST_F(UsageModelTest, SendPrunesOldSentDaysOnly) {
    Ledger old;
    old.record("reply", 1, "2026-10-13");  // 63 days back, sent
    old.record("reply", 1, "2026-10-14");  // 62 days back, sent: kept
    old.record("reply", 1, "2026-01-01");  // unsent, and its write fails
    // Each record() above marked its day unsent; this leaves only January's so, and the two
    // October days count as sent.
    old.unsent = {"2026-01-01"};
    old.revisions = {{"2026-10-13", 1}, {"2026-10-14", 1}};
    store(old);
    account.transport->setFallback([](const HTTPRequest& request) {
        HTTPResponse response;
        response.status = request.url.ends_with("2026-01-01") ? 500 : 200;
        return std::make_pair(toBytes(request.method == "PUT" ? writeJson({{"revision", 2}}) : monthReply()), response);
    });
    UsageModel& usage = make();
    // The stored days alone are not what starts the send in this test; this use schedules it.
    usage.record(Event::answerUsed());
    loop.advance(std::chrono::seconds(5));

    // The revision goes together with its day, so the ledger keeps no revision for a day it no
    // longer counts.
    EXPECT_FALSE(usage.ledger().days.contains("2026-10-13"));
    EXPECT_FALSE(usage.ledger().revisions.contains("2026-10-13"));
    EXPECT_TRUE(usage.ledger().days.contains("2026-10-14"));
    EXPECT_TRUE(usage.ledger().days.contains("2026-01-01"));
    // Today's count went through and the old days were pruned although January's write failed.
    // January keeps its mark and its counts, whatever its age.
    EXPECT_EQ(usage.ledger().unsent, std::set<std::string>{"2026-01-01"});
}

TEST_F(UsageModelTest, SendIsDroppedWhenTheAccountChangesBeforeItRuns) {
    answerEverything();
    UsageModel& usage = make();
    usage.record(Event::clipboardPaste());
    account.signedIn = usageSession("person-2", "Device-B");
    account.token = "token-b";
    // Goes past the 5 s at which the first account's send was due.
    loop.advance(std::chrono::seconds(10));

    EXPECT_EQ(account.transport->requestCount(), 0u);
    // The dropped send must not create a ledger for the new account either.
    EXPECT_FALSE(defaults->contains(UsageModel::storageKey(usageSession("person-2"))));
    EXPECT_EQ(stored(key)->unsent, std::set<std::string>{kToday});  // the first account's count waits
}

TEST_F(UsageModelTest, SendUnderWayIsNotKeptWhenTheAccountChanges) {
    UsageModel& usage = make();
    const std::string otherKey = UsageModel::storageKey(usageSession("person-2"));
    account.transport->push([&](const HTTPRequest&) {
        // The switch happens after the PUT has left and before its reply is handled, which a check
        // made only before sending would miss.
        account.signedIn = usageSession("person-2", "Device-B");
        HTTPResponse response;
        response.status = 200;
        return std::make_pair(toBytes(writeJson({{"revision", 5}})), response);
    });
    usage.record(Event::clipboardPaste());
    loop.advance(std::chrono::seconds(5));

    EXPECT_EQ(account.transport->requestCount(), 1u);  // no month fetch either
    EXPECT_FALSE(defaults->contains(otherKey));
    // The day stays unsent although the backend answered with revision 5, as the result is not
    // written for an account that is no longer signed in.
    EXPECT_EQ(stored(key)->unsent, std::set<std::string>{kToday});
}

TEST_F(UsageModelTest, MonthCountsTakeThisDeviceFromTheLedger) {
    answerEverything(nlohmann::json::array(
        {{{"device_id", "DEVICE-a"}, {"counts", {{"summarize", {{"count", 50}}}}}},
         {{"device_id", "device-b"}, {"counts", {{"summarize", {{"count", 2}}}, {"reply", {{"count", 1}}}}}}}));
    Ledger mine;
    mine.record("summarize", 3, kToday);
    mine.record("summarize", 5, "2026-11-30");  // last month
    store(mine);
    settings.held = {{"reply", 600}};
    UsageModel& usage = make();
    (void)testing::runToIdle(loop, usage.refresh());

    // Summarize is 3 from this machine's ledger plus 2 from device-b. The 50 reported for DEVICE-a
    // belong to this device, matched whatever the case, and are left out; the 5 of November fall
    // outside the month.
    EXPECT_EQ(usage.monthCounts(), (Counts{{"summarize", 5}, {"reply", 1}}));
    EXPECT_EQ(usage.summary(), "20 m saved \u00B7 6 actions");  // 5 × 120 s + 600 s
}

TEST_F(UsageModelTest, ResetClearsTheLedgerOnlyWhenTheBackendConfirms) {
    Ledger mine;
    mine.record("summarize", 3, kToday);
    store(mine);
    UsageModel& usage = make();

    account.transport->fail(HTTPError(HTTPError::Kind::network, "offline"));
    (void)testing::runToIdle(loop, usage.reset());
    EXPECT_EQ(usage.ledger(), mine);
    EXPECT_EQ(stored(key), mine);
    EXPECT_EQ(usage.problem(), UsageModel::kResetProblem);

    // The queued 204 answers the DELETE, and the fallback then answers the month read.
    answerEverything();
    account.transport->reply(204);
    (void)testing::runToIdle(loop, usage.reset());
    const auto requests = account.transport->requests();
    // The failed reset is followed by no month read, or there would be four.
    ASSERT_EQ(requests.size(), 3u);  // failed DELETE, DELETE, month
    EXPECT_EQ(requests[1].method, "DELETE");
    const auto idempotencyKey = requests[1].headers.value("Idempotency-Key");
    ASSERT_TRUE(idempotencyKey);
    EXPECT_TRUE(UUID::parse(*idempotencyKey));
    EXPECT_EQ(*idempotencyKey, UUID::parse(*idempotencyKey)->lowercase());
    // Each reset carries a new key, so the second is not taken for a repeat of the first.
    EXPECT_NE(requests[0].headers.value("Idempotency-Key"), idempotencyKey);
    EXPECT_EQ(usage.ledger(), Ledger{});
    // The emptied ledger is stored as such; its key is not removed.
    EXPECT_EQ(stored(key), Ledger{});
    EXPECT_FALSE(usage.problem());
    EXPECT_TRUE(usage.month().has_value());
}

// A reset confirmed after the person switched accounts empties the reset account's stored counts and
// touches nothing else: not the new account's ledger, stored or in memory, nor any other stored value.
TEST_F(UsageModelTest, AResetEndingAfterAnAccountSwitchClearsOnlyTheResetAccount) {
    Ledger first;
    first.record("summarize", 3, kToday);
    store(first);
    const CachedSession second = usageSession("person-2", "Device-B");
    const std::string secondKey = UsageModel::storageKey(second);
    Ledger secondLedger;
    secondLedger.record("reply", 4, kToday);
    defaults->set(secondKey, dataOf(nlohmann::json(secondLedger)));
    defaults->set(UsageModel::kCountOnlyWhenUsedKey, false);
    defaults->set(UsageModel::formerKey(usageSession(), "2026-11"), dataOf({{"reply", {{"count", 1}}}}));
    // The reset's reply waits until the test lets it go.
    struct HeldReset final : HTTPTransport {
        std::shared_ptr<testing::FakeHTTPTransport> fake;
        OnceSignal go;
        Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest request) override {
            // Only the DELETE is held, so the second account's refresh can finish while the reset
            // still waits. The fake logs the DELETE once it is let go, which puts it after the
            // first GET.
            if (request.method == "DELETE") co_await waitFor(go);
            co_return co_await fake->send(std::move(request));
        }
    };
    auto held = std::make_shared<HeldReset>();
    held->fake = account.transport;
    account.backendValue = OrvanBackend("https://api.example.com", held);
    UsageModel& usage = make();

    answerEverything();
    auto reset = spawn(loop, usage.reset());
    // Brings the reset to its wait, so that it starts under the first account and ends under the
    // second.
    loop.runUntilIdle();
    account.signedIn = second;
    account.token = "token-b";
    (void)testing::runToIdle(loop, usage.refresh());
    ASSERT_EQ(usage.ledger(), secondLedger);
    const auto before = defaults->dictionaryRepresentation();
    std::vector<Ledger> shown;  // the ledger each announced change shows
    // Looks at the ledger at each announcement, so a wrong one shown for a moment is caught even
    // if the end state is right.
    auto watching = usage.changes().observe([&] { shown.push_back(usage.ledger()); });
    // Queued only now, after the refresh's GET, which would otherwise have taken this reply.
    account.transport->reply(204);
    held->go.fire();
    loop.runUntilIdle();
    ASSERT_TRUE(reset.isDone());
    for (const Ledger& ledger : shown) EXPECT_EQ(ledger, secondLedger);

    EXPECT_EQ(methods(), (std::vector<std::string>{"GET", "DELETE", "GET"}));
    EXPECT_EQ(usage.ledger(), secondLedger);
    EXPECT_EQ(stored(secondKey), secondLedger);
    EXPECT_EQ(stored(key), Ledger{});
    EXPECT_FALSE(usage.problem());
    auto after = defaults->dictionaryRepresentation();
    auto expected = before;
    // The reset account's ledger is the one value allowed to differ, so it is taken out of both
    // sides before they are compared.
    expected.erase(key);
    after.erase(key);
    EXPECT_EQ(after, expected);
}

}  // namespace
}  // namespace orvan
