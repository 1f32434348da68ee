/*
 * Drives SettingsModel, and the AccountSettingsStore it shares with AccountModelSettings, over two
 * fake transports that answer from one table of canned replies. A test edits the table, runs a
 * model's task until the loop is idle, then checks what the model holds and which requests the
 * transports recorded. Account changes come in through the fake view source, which the store
 * listens to and the model reacts to. The fixture starts with a personal payer for whom every load
 * succeeds, so each test states just what differs from that.
 */
#include "windows/settings/SettingsModel.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>

#include "base/Json.h"
#include "chat/answers/AccountModelSettings.h"
#include "tests/support/RunTask.h"
#include "tests/support/account/AccountViewFakes.h"
#include "tests/support/account/UsageFakes.h"
#include "tests/support/core/FakeTokenProvider.h"

namespace orvan {
namespace {

using testing::FakeHTTPTransport;
using testing::runToIdle;
using testing::usageSession;

// The same id stands in the access reply and in the wallet path of the reply table. The model
// builds the wallet path from the access reply, so the two must match or the wallet request falls
// through to 500.
constexpr const char* kPayer = "0a1b2c3d-0000-4000-8000-00000000000a";

// The one account listed is also the payer, since both ids are kPayer. The kind decides whether a
// refresh goes on to load a wallet: "personal" gives plan "pro" and a wallet request, while any
// other kind gives plan "team" and none.
std::string accessReply(const std::string& kind) {
    return writeJson(
        {{"plan", kind == "personal" ? "pro" : "team"},
         {"account_id", kPayer},
         {"accounts",
          {{{"account_id", kPayer}, {"kind", kind}, {"role", "owner"}, {"can_view", true}, {"can_spend", true}}}}});
}

std::string devicesReply(const std::string& name) {
    // The extra pair of braces round the device makes nlohmann build an array of one object;
    // without it "items" would be the object itself.
    return writeJson({{"items", {{{"id", "device-a"}, {"platform", "macos"}, {"name", name}}}}});
}

// The revision passed in is that of the whole settings, which a save must send back. The one
// inside time_saved is a separate number and stays 1 throughout.
std::string settingsReply(std::int64_t revision, std::int64_t summarize) {
    return writeJson({{"revision", revision},
                      {"models", nlohmann::json::object()},
                      {"time_saved", {{"estimates", {{"summarize", summarize}}}, {"revision", 1}}}});
}

// Both services answer from a table of "METHOD path" or path → (status, body); a request in neither fails
// with 500.
struct SettingsModelTest : ::testing::Test {
    // Declaration order matters from here on: the loop takes the clock, the store takes the
    // account and the views, and the model takes the store, so each must be built before the one
    // that refers to it.
    ManualClock clock{parseRFC3339("2026-12-15T12:00:00Z")};
    RunLoop loop{clock};
    testing::FakeUsageAccount account;
    FakeAccountViewSource views;
    std::shared_ptr<FakeHTTPTransport> platform = std::make_shared<FakeHTTPTransport>();
    std::shared_ptr<testing::FakeTokenProvider> tokens = std::make_shared<testing::FakeTokenProvider>();
    // Read each time the model asks for a platform client, so a test can take the client away
    // after the model is built.
    bool platformClient = true;
    std::map<std::string, std::pair<int, std::string>> replies;
    // Runs before a request to that path is answered.
    std::map<std::string, std::function<void()>> before;
    AccountSettingsStore store{{.account = account, .changes = views}};
    // The model gets its platform client and its idempotency key through functions, which lets a
    // test withhold the client and expect the fixed key "key-1".
    SettingsModel model{{.store = store,
                                .account = account,
                                .platform = [this]() -> std::optional<PlatformAccountAPI> {
                                    if (!platformClient) return std::nullopt;
                                    return PlatformAccountAPI(
                                        PlatformClient(*URL::parse("https://platform.example/api"), tokens, platform));
                                },
                                .newKey = [] { return std::string("key-1"); }}};

    SettingsModelTest() {
        const auto answer = [this](const HTTPRequest& request) {
            const std::string path = URL::parse(request.url)->path();
            // The hook runs before the reply is looked up, so it can change the account or the
            // table while the request is under way. It stays in the map and runs again at each
            // request to that path.
            if (auto hook = before.find(path); hook != before.end()) hook->second();
            HTTPResponse response;
            response.url = request.url;
            // A key with the method wins over the bare path. With both "POST /api/v1/devices" and
            // "/api/v1/devices" in the table, a POST gets the first and a GET the second.
            auto reply = replies.find(request.method + " " + path);
            if (reply == replies.end()) reply = replies.find(path);
            response.status = reply == replies.end() ? 500 : reply->second.first;
            return std::make_pair(toBytes(reply == replies.end() ? "{}" : reply->second.second), response);
        };
        // Both transports share the table, so a path is answered alike whichever client asks.
        // Which client sent a request shows in the transport that recorded it and in its
        // Authorization header.
        account.transport->setFallback(answer);
        platform->setFallback(answer);
        replies["/api/v1/settings"] = {200, settingsReply(4, 90)};
        replies["/api/v1/me"] = {200, writeJson({{"id", "person-1"}, {"display_name", "Ana"}})};
        replies["/api/v1/me/access"] = {200, accessReply("personal")};
        replies[std::string("/api/v1/accounts/") + kPayer + "/wallet"] = {
            200, writeJson({{"available_units", "1250"}, {"scale", "100"}, {"currency", "EUR"}})};
        replies["/api/v1/devices"] = {200, devicesReply("studio")};
    }

    void refresh() { runToIdle(loop, model.refreshAccess()); }
    void switchAccount(std::optional<CachedSession> session) {
        // The session is replaced before the notice goes out, because whoever hears it reads the
        // account's session at that moment.
        account.signedIn = std::move(session);
        views.changed.notify();
    }
    // Requests keep their order within one transport, but the account's transport is listed before
    // the platform's, so the result does not tell the order between the two.
    std::vector<HTTPRequest> requestsTo(const std::string& path) const {
        std::vector<HTTPRequest> out;
        for (const auto* transport : {account.transport.get(), platform.get()})
            for (const HTTPRequest& request : transport->requests())
                if (URL::parse(request.url)->path() == path) out.push_back(request);
        return out;
    }
};

TEST_F(SettingsModelTest, RefreshLoadsTheAccountAndThePersonalPayersWallet) {
    int notified = 0;
    auto subscription = model.observe([&] { ++notified; });
    refresh();

    ASSERT_TRUE(model.me());
    EXPECT_EQ(model.me()->displayName, "Ana");
    ASSERT_TRUE(model.access());
    EXPECT_EQ(model.access()->accounts.at(0).kind, "personal");
    EXPECT_EQ(model.wallet(), (PlatformAccount::Wallet{"1250", "100", "EUR"}));
    ASSERT_EQ(model.devices().size(), 1u);
    EXPECT_EQ(model.devices()[0].name, "studio");
    EXPECT_EQ(model.estimates(), (TimeSaved::Counts{{"summarize", 90}}));
    EXPECT_FALSE(model.problem());
    EXPECT_FALSE(model.loading());
    EXPECT_GT(notified, 0);
    // The backend calls go under the device token, the platform calls under the platform token.
    EXPECT_EQ(requestsTo("/api/v1/me").at(0).headers.value("Authorization"), "Bearer token-a");
    EXPECT_EQ(requestsTo("/api/v1/devices").at(0).headers.value("Authorization"), "Bearer tok-1");
}

TEST_F(SettingsModelTest, FailedLoadsKeepWhatWasHeldAndOnlyAPersonalPayerLoadsAWallet) {
    refresh();
    // Without their entries both paths answer 500, while the access load still succeeds. Each part
    // of a refresh is therefore kept or replaced by itself.
    replies.erase("/api/v1/me");
    replies.erase("/api/v1/devices");
    replies["/api/v1/me/access"] = {200, accessReply("organization")};
    refresh();
    EXPECT_EQ(model.me()->displayName, "Ana");
    EXPECT_EQ(model.devices().at(0).name, "studio");
    EXPECT_EQ(model.access()->accounts.at(0).kind, "organization");
    EXPECT_TRUE(model.wallet()) << "a team payer leaves the wallet as it was";
    // The one wallet request is from the first refresh; the organization payer in the second adds
    // none.
    EXPECT_EQ(requestsTo(std::string("/api/v1/accounts/") + kPayer + "/wallet").size(), 1u);
    EXPECT_FALSE(model.problem()) << "a refresh sets no message";

    // A personal payer whose wallet does not load has none.
    replies["/api/v1/me/access"] = {200, accessReply("personal")};
    replies.erase(std::string("/api/v1/accounts/") + kPayer + "/wallet");
    refresh();
    EXPECT_FALSE(model.wallet());
}

TEST_F(SettingsModelTest, RenameSendsThisDeviceAndReloadsTheDevices) {
    replies["POST /api/v1/devices"] = {200, writeJson({{"id", "device-a"}, {"platform", "macos"}, {"name", "desk"}})};
    replies["/api/v1/devices"] = {200, devicesReply("desk")};
    runToIdle(loop, model.renameThisMac("desk"));
    const std::vector<HTTPRequest> posts = requestsTo("/api/v1/devices");
    // Two requests to the same path: the POST that renames and the GET that reads the devices
    // again. The new name in the model comes from the second.
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(parseJson(posts[0].body), parseJson(R"({"id":"device-a","name":"desk","platform":"macos"})"));
    EXPECT_EQ(posts[0].headers.value("Idempotency-Key"), "key-1");
    EXPECT_EQ(model.devices().at(0).name, "desk");
    EXPECT_FALSE(model.problem());
}

TEST_F(SettingsModelTest, FailedRenameIsAProblemUntilTheNextRefresh) {
    // With no "POST" key in the table either, the rename itself gets the 500.
    replies.erase("/api/v1/devices");
    runToIdle(loop, model.renameThisMac("desk"));
    EXPECT_EQ(model.problem(), SettingsModel::kRenameProblem);
    EXPECT_EQ(requestsTo("/api/v1/devices").size(), 1u) << "no reload after a failed rename";

    replies["/api/v1/devices"] = {200, devicesReply("studio")};
    refresh();
    EXPECT_FALSE(model.problem());
}

TEST_F(SettingsModelTest, RenameSendsNothingWithoutANameADeviceOrAPlatformClient) {
    // Three separate reasons to send nothing: an empty name, a session without a device id, and no
    // platform client. Each earlier condition is restored before the next is tried, so each case
    // stands alone.
    runToIdle(loop, model.renameThisMac(""));
    account.signedIn = usageSession("person-1", std::nullopt);
    runToIdle(loop, model.renameThisMac("desk"));
    account.signedIn = usageSession();
    platformClient = false;
    runToIdle(loop, model.renameThisMac("desk"));
    EXPECT_EQ(platform->requestCount(), 0u);
    EXPECT_FALSE(model.problem());
}

TEST_F(SettingsModelTest, AnotherAccountClearsEverythingAndDropsTheFormerAccountsLoads) {
    refresh();
    runToIdle(loop, model.renameThisMac(""));
    int notified = 0;
    auto subscription = model.observe([&] { ++notified; });
    switchAccount(usageSession());  // the same account: nothing changes
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(model.me());

    switchAccount(usageSession("person-2"));
    // One notice covers the whole clearing, though five things are emptied.
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(model.me());
    EXPECT_FALSE(model.access());
    EXPECT_FALSE(model.wallet());
    EXPECT_TRUE(model.devices().empty());
    EXPECT_TRUE(model.estimates().empty());

    // The account signs out while its profile is on the way: the reply is not kept.
    before["/api/v1/me"] = [this] { switchAccount(std::nullopt); };
    // Access and devices would be answered with 200 here, yet they stay empty too: the sign-out
    // drops the results of the whole refresh, not just the profile's.
    refresh();
    EXPECT_FALSE(model.me());
    EXPECT_FALSE(model.access());
    EXPECT_TRUE(model.devices().empty());
}

TEST_F(SettingsModelTest, SavingEstimatesReplacesTheSettingsOrSetsAProblem) {
    runToIdle(loop, model.saveEstimates({{"summarize", 60}}));
    EXPECT_EQ(account.transport->requestCount(), 0u) << "nothing to save against before the settings load";

    refresh();
    // The bare path answers the GET and the PATCH alike, so this reply is what the save gets back.
    replies["/api/v1/settings"] = {200, settingsReply(5, 60)};
    runToIdle(loop, model.saveEstimates({{"summarize", 60}}));
    const HTTPRequest patch = account.transport->lastRequest();
    EXPECT_EQ(patch.method, "PATCH");
    // The save sends revision 4, the one the refresh loaded, and the model then holds 5 from the
    // reply.
    EXPECT_EQ(parseJson(patch.body),
              parseJson(R"({"expected_revision":4,"time_saved":{"estimates":{"summarize":60}}})"));
    EXPECT_EQ(model.settings()->revision, 5);
    EXPECT_EQ(model.estimates(), (TimeSaved::Counts{{"summarize", 60}}));

    // The PATCH now gets 500. A plain failure leaves revision 5 and its estimates in place and
    // sets the general message, unlike the conflict below.
    replies.erase("/api/v1/settings");
    runToIdle(loop, model.saveEstimates({{"summarize", 30}}));
    EXPECT_EQ(model.problem(), SettingsModel::kEstimatesProblem);
    EXPECT_EQ(model.settings()->revision, 5);

    // Saved on another device meanwhile: the newest settings are read and said so, and the next save sends
    // their revision instead of the stale one.
    replies["PATCH /api/v1/settings"] = {409, writeJson({{"error", {{"code", "settings_revision_conflict"}}}})};
    replies["GET /api/v1/settings"] = {200, settingsReply(9, 45)};
    runToIdle(loop, model.saveEstimates({{"summarize", 30}}));
    EXPECT_EQ(model.problem(), SettingsModel::kEstimatesConflict);
    EXPECT_EQ(model.settings()->revision, 9);
    replies["PATCH /api/v1/settings"] = {200, settingsReply(10, 30)};
    runToIdle(loop, model.saveEstimates({{"summarize", 30}}));
    // The conflict made the model read revision 9, so 9 is sent here; the reply to this save then
    // carries 10.
    EXPECT_EQ(parseJson(account.transport->lastRequest().body)["expected_revision"], 9);
}

// The account window and the chat and models panes read one copy of the account settings: what one loads or
// saves, the other shows, and each hears of it.
TEST_F(SettingsModelTest, TheModelsPanesSettingsAreTheAccountWindowsOwn) {
    // Both models are given the same store, which is what makes them agree. The platform and
    // picker functions are left empty, as loading and saving a choice here need neither.
    AccountModelSettings models{{.store = store, .account = account, .platform = {}, .reloadPicker = {}}};
    int windowNotified = 0;
    int panesNotified = 0;
    auto window = model.observe([&] { ++windowNotified; });
    auto panes = models.changes().observe([&] { ++panesNotified; });

    refresh();
    ASSERT_TRUE(models.settings());
    EXPECT_EQ(models.settings()->revision, 4);
    EXPECT_GT(panesNotified, 0);

    replies["PATCH /api/v1/settings"] = {
        200, writeJson({{"revision", 5},
                        {"models", {{"chat", {{"choice", "m1"}, {"resolved", "m1"}}}}},
                        {"time_saved", {{"estimates", {{"summarize", 90}}}, {"revision", 1}}}})};
    // The refresh has already notified the window, so the count starts again to measure the save
    // alone.
    windowNotified = 0;
    runToIdle(loop, models.setModelChoice("chat", "m1"));
    EXPECT_EQ(model.settings()->revision, 5);
    EXPECT_EQ(model.settings()->models.at("chat").choice, "m1");
    EXPECT_EQ(windowNotified, 1);

    // A sign-out clears both, once each.
    windowNotified = panesNotified = 0;
    switchAccount(std::nullopt);
    EXPECT_FALSE(model.settings());
    EXPECT_FALSE(models.settings());
    EXPECT_EQ(windowNotified, 1);
    EXPECT_EQ(panesNotified, 1);
}

}  // namespace
}  // namespace orvan
