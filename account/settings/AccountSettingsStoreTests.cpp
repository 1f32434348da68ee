/*
 * Drives the settings store through loads, saves and account switches against an in-memory
 * backend, and checks what it holds, what it sends and when it notifies. The fixture's transport
 * looks each request up in a table, so a test changes the backend by editing that table between
 * calls. Loads and saves run until the fixture's loop is idle before their result is read. The
 * revision links the steps: a save names the one it expects, a successful reply replaces the one
 * held, and a conflict makes the store load again.
 */
#include "account/settings/AccountSettingsStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "tests/support/account/AccountViewFakes.h"
#include "base/Json.h"
#include "tests/support/RunTask.h"
#include "tests/support/account/UsageFakes.h"

namespace orvan {
namespace {

using testing::runToIdle;
using testing::usageSession;
using Saved = AccountSettingsStore::Saved;

// Builds the body for both GET and PATCH replies. settingsReply(5, "m1") gives revision 5, a chat
// model whose choice and resolved value are both m1, and a summarize estimate of 90; the revision
// inside time_saved is separate and stays 1.
std::string settingsReply(std::int64_t revision, std::optional<std::string> chat = std::nullopt,
                          std::int64_t summarize = 90) {
    // Made an object explicitly, so that without a chat choice the reply carries an empty object
    // and not null.
    nlohmann::json models = nlohmann::json::object();
    if (chat) models["chat"] = {{"choice", *chat}, {"resolved", *chat}};
    return writeJson({{"revision", revision},
                      {"models", models},
                      {"time_saved", {{"estimates", {{"summarize", summarize}}}, {"revision", 1}}}});
}

// The backend answers from a table of "METHOD path" → (status, body); a request not in it fails with 500.
struct AccountSettingsStoreTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    testing::FakeUsageAccount account;
    FakeAccountViewSource views;
    std::map<std::string, std::pair<int, std::string>> replies;
    std::map<std::string, std::function<void()>> before;  // runs before that request is answered
    // Declared after the account and the views it is built on, so it is destroyed before them.
    AccountSettingsStore store{{.account = account, .changes = views}};
    int notified = 0;
    Observable::Subscription counting = store.changes().observe([this] { ++notified; });

    AccountSettingsStoreTest() {
        account.transport->setFallback([this](const HTTPRequest& request) {
            const std::string key = request.method + " " + URL::parse(request.url)->path();
            // The hook runs before the reply is looked up, while the store still waits for its
            // answer. A hook can therefore change the account, or the table itself, in the middle
            // of a request.
            if (auto hook = before.find(key); hook != before.end()) hook->second();
            HTTPResponse response;
            response.url = request.url;
            auto reply = replies.find(key);
            response.status = reply == replies.end() ? 500 : reply->second.first;
            return std::make_pair(toBytes(reply == replies.end() ? "{}" : reply->second.second), response);
        });
        replies["GET /api/v1/settings"] = {200, settingsReply(4)};
    }
    void switchAccount(std::optional<CachedSession> session) {
        // The new session must be in place before the notification, because observers look at the
        // account when they are told of the change.
        account.signedIn = std::move(session);
        views.changed.notify();
    }
};

TEST_F(AccountSettingsStoreTest, ALoadHoldsTheSettingsUnderTheDeviceTokenAndAFailedOneKeepsThem) {
    runToIdle(loop, store.load("token-a"));
    ASSERT_TRUE(store.settings());
    EXPECT_EQ(store.settings()->revision, 4);
    EXPECT_EQ(account.transport->lastRequest().headers.value("Authorization"), "Bearer token-a");
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(store.modelChoice("chat"));

    runToIdle(loop, store.load("token-a"));
    EXPECT_EQ(notified, 1) << "the same settings again are no change";

    // With its entry gone the GET is answered with 500, and the store must go on holding revision
    // 4.
    replies.erase("GET /api/v1/settings");
    runToIdle(loop, store.load("token-a"));
    EXPECT_EQ(store.settings()->revision, 4);

    replies["GET /api/v1/settings"] = {200, settingsReply(5, "m1")};
    runToIdle(loop, store.load("token-a"));
    ASSERT_TRUE(store.modelChoice("chat"));
    EXPECT_EQ(store.modelChoice("chat")->choice, "m1");
    // One notification for the first load and one for revision 5; the repeated load and the failed
    // one add none.
    EXPECT_EQ(notified, 2);
}

TEST_F(AccountSettingsStoreTest, AModelChoiceIsSavedAgainstItsRevisionAndAConflictLoadsTheNewest) {
    runToIdle(loop, store.load("token-a"));
    // The cases share one store and depend on their order: the save moves revision 4 to 5, the
    // refusal leaves 5, and the conflict ends at 7.
    const struct {
        const char* name;
        std::pair<int, std::string> patch;
        Saved outcome;
        std::int64_t revisionAfter;
    } cases[] = {
        {"saved", {200, settingsReply(5, "m1")}, Saved::saved, 5},
        {"refused", {500, "{}"}, Saved::refused, 5},
        {"a conflict", {409, writeJson({{"error", {{"code", "settings_revision_conflict"}}}})}, Saved::conflict, 7},
    };
    // Set only after the first load, so revision 7 can reach the store only through the load that
    // follows a conflict.
    replies["GET /api/v1/settings"] = {200, settingsReply(7)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        replies["PATCH /api/v1/settings"] = c.patch;
        EXPECT_EQ(runToIdle(loop, store.chooseModel("chat", "m1", 4, "token-a")), c.outcome);
        // After a conflict the last request is the GET that loads again, so the PATCH is the one
        // before it; in the other cases the PATCH is the last.
        const HTTPRequest patch = account.transport->requests().at(account.transport->requestCount() -
                                                                    (c.outcome == Saved::conflict ? 2 : 1));
        EXPECT_EQ(patch.method, "PATCH");
        // The expected revision is the 4 given to chooseModel(), even in the later cases where the
        // store already holds 5.
        EXPECT_EQ(parseJson(patch.body), parseJson(R"({"expected_revision":4,"models":{"chat":"m1"}})"));
        EXPECT_EQ(store.settings()->revision, c.revisionAfter);
    }
}

TEST_F(AccountSettingsStoreTest, EstimatesAreSavedAgainstTheRevisionHeld) {
    EXPECT_EQ(runToIdle(loop, store.setEstimates({{"summarize", 60}}, "token-a")), Saved::dropped);
    EXPECT_EQ(account.transport->requestCount(), 0u) << "nothing to save against before the settings load";

    runToIdle(loop, store.load("token-a"));
    replies["PATCH /api/v1/settings"] = {200, settingsReply(5, std::nullopt, 60)};
    EXPECT_EQ(runToIdle(loop, store.setEstimates({{"summarize", 60}}, "token-a")), Saved::saved);
    // setEstimates() takes no revision from its caller: the 4 in the body comes from the settings
    // loaded above.
    EXPECT_EQ(parseJson(account.transport->lastRequest().body),
              parseJson(R"({"expected_revision":4,"time_saved":{"estimates":{"summarize":60}}})"));
    EXPECT_EQ(store.settings()->timeSaved->estimates, (TimeSaved::Counts{{"summarize", 60}}));

    replies.erase("PATCH /api/v1/settings");
    EXPECT_EQ(runToIdle(loop, store.setEstimates({{"summarize", 30}}, "token-a")), Saved::refused);
    EXPECT_EQ(store.settings()->revision, 5);
}

TEST_F(AccountSettingsStoreTest, AnotherAccountClearsTheSettingsAndDropsWorkBegunForTheFormer) {
    runToIdle(loop, store.load("token-a"));
    const std::uint64_t first = store.generation();
    notified = 0;
    switchAccount(usageSession());  // the same account: nothing changes
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(store.generation(), first);

    switchAccount(usageSession("person-2"));
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(store.settings());
    // Only a difference is required; the test relies on no particular generation number.
    EXPECT_NE(store.generation(), first);

    // The account changes while a load or a save is on its way: what comes back is dropped.
    replies["PATCH /api/v1/settings"] = {409, writeJson({{"error", {{"code", "settings_revision_conflict"}}}})};
    for (const char* request : {"GET /api/v1/settings", "PATCH /api/v1/settings"}) {
        SCOPED_TRACE(request);
        // Each round starts from a fresh account, since the round before left person-4 signed in
        // with no settings held.
        switchAccount(usageSession("person-3"));
        runToIdle(loop, store.load("token-a"));
        ASSERT_TRUE(store.settings());
        // Installed after the load above has succeeded, so the switch happens during the second
        // request and there are settings to lose.
        before[request] = [this] { switchAccount(usageSession("person-4")); };
        const std::string key = request;
        if (key.starts_with("GET")) {
            runToIdle(loop, store.load("token-a"));
        } else {
            EXPECT_EQ(runToIdle(loop, store.chooseModel("chat", "m1", 4, "token-a")), Saved::dropped);
        }
        // In the PATCH round the GET entry would still answer with revision 4, so settings held
        // here would mean that the conflict had loaded them for the wrong account.
        EXPECT_FALSE(store.settings());
        // Without this the GET hook would fire during the next round's first load and switch the
        // account too early.
        before.clear();
    }
}

}  // namespace
}  // namespace orvan
