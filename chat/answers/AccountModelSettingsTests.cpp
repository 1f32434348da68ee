/*
 * Runs the settings model with the real store and platform client over fake transports, so the
 * tests cover requests and replies as well as the model's state. Both transports answer from one
 * table keyed by method and path, which a test changes between steps. Hooks in a second table run
 * while a request is being answered, which lets a test change the account in the middle of a load.
 */
#include "chat/answers/AccountModelSettings.h"

#include <gtest/gtest.h>

#include "base/Json.h"
#include "core/service/OrvanBackend.h"
#include "tests/support/RunTask.h"
#include "tests/support/account/AccountViewFakes.h"
#include "tests/support/account/UsageFakes.h"
#include "tests/support/core/FakeTokenProvider.h"

namespace orvan {
namespace {

using testing::FakeHTTPTransport;
using testing::runToIdle;
using testing::usageSession;

// Without a choice the models field is still an empty object, not null. With "m1" the choice and
// the resolved model are both "m1".
std::string settingsReply(std::int64_t revision, std::optional<std::string> chat) {
    nlohmann::json models = nlohmann::json::object();
    if (chat) models["chat"] = {{"choice", *chat}, {"resolved", *chat}};
    return writeJson({{"revision", revision}, {"models", models}});
}

std::string modelsReply(bool hidden) {
    // The innermost pairs form one object and the braces around it make a list, so items holds
    // exactly one model.
    return writeJson({{"items",
                       {{{"id", "m1"},
                         {"display_name", "One"},
                         {"kind", "chat"},
                         {"callable", true},
                         {"hidden", hidden},
                         {"capabilities", nlohmann::json::array()}}}}});
}

// An empty body is turned into an empty object because parsing empty text would throw.
nlohmann::json bodyOf(const HTTPRequest& request) {
    if (request.body.empty()) return nlohmann::json::object();
    return nlohmann::json::parse(std::string(request.body.begin(), request.body.end()));
}

// Member order matters: the store is built from account and views, and the model from the store,
// so each has to be declared after what it refers to. Destruction runs the other way round, so the
// model stops observing while the store still exists.
struct AccountModelSettingsTest : ::testing::Test {
    ManualClock clock;
    RunLoop loop{clock};
    testing::FakeUsageAccount account;
    FakeAccountViewSource views;
    std::shared_ptr<FakeHTTPTransport> platform = std::make_shared<FakeHTTPTransport>();
    std::shared_ptr<testing::FakeTokenProvider> tokens = std::make_shared<testing::FakeTokenProvider>();
    // Status and body by a key such as "GET /api/v1/models". A key that is absent is answered with
    // 500 and an empty object, so a request the test did not prepare for fails.
    std::map<std::string, std::pair<int, std::string>> replies;
    // Called before the reply is looked up, so a hook may also change the reply to the very
    // request that triggered it.
    std::map<std::string, std::function<void()>> before;
    int pickerLoads = 0;
    AccountSettingsStore store{{.account = account, .changes = views}};
    AccountModelSettings model{{.store = store,
                                .account = account,
                                .platform = [this]() -> std::optional<PlatformAccountAPI> {
                                    return PlatformAccountAPI(
                                        PlatformClient(*URL::parse("https://platform.example/api"), tokens, platform));
                                },
                                .reloadPicker = [this]() -> Task<void> {
                                    ++pickerLoads;
                                    co_return;
                                }}};

    AccountModelSettingsTest() {
        const auto answer = [this](const HTTPRequest& request) {
            const std::string path = URL::parse(request.url)->path();
            const std::string key = request.method + " " + path;
            if (auto hook = before.find(key); hook != before.end()) hook->second();
            HTTPResponse response;
            response.url = request.url;
            auto reply = replies.find(key);
            response.status = reply == replies.end() ? 500 : reply->second.first;
            return std::make_pair(toBytes(reply == replies.end() ? "{}" : reply->second.second), response);
        };
        account.transport->setFallback(answer);
        platform->setFallback(answer);
        // The defaults let a refresh succeed: settings at revision 4 without a choice, and one
        // hidden model.
        replies["GET /api/v1/settings"] = {200, settingsReply(4, std::nullopt)};
        replies["GET /api/v1/models"] = {200, modelsReply(true)};
    }
    // Counts over both transports, so a test need not know which of them carries a path.
    std::size_t sent(const std::string& method, const std::string& path) const {
        std::size_t n = 0;
        for (const auto* transport : {account.transport.get(), platform.get()})
            for (const HTTPRequest& request : transport->requests())
                if (request.method == method && URL::parse(request.url)->path() == path) ++n;
        return n;
    }
};

TEST_F(AccountModelSettingsTest, RefreshLoadsTheSettingsAndTheLibrary) {
    runToIdle(loop, model.refreshAccess());
    ASSERT_TRUE(model.settings());
    EXPECT_EQ(model.settings()->revision, 4);
    ASSERT_EQ(model.models().size(), 1u);
    EXPECT_FALSE(model.loading());
    // The count of settings requests stays at 1 from the first refresh, which shows that the
    // second one stopped before asking the backend.
    account.token.reset();  // without a device token nothing is asked
    runToIdle(loop, model.refreshAccess());
    EXPECT_EQ(sent("GET", "/api/v1/settings"), 1u);
}

TEST_F(AccountModelSettingsTest, AChoiceIsSavedAgainstTheRevisionAndAConflictShowsTheNewest) {
    runToIdle(loop, model.refreshAccess());
    replies["PATCH /api/v1/settings"] = {200, settingsReply(5, "m1")};
    runToIdle(loop, model.setModelChoice("chat", "m1"));
    const auto body = bodyOf(account.transport->lastRequest());
    // The revision sent is the 4 that was loaded, and the reply's 5 then becomes the one held.
    EXPECT_EQ(body["expected_revision"], 4);
    EXPECT_EQ(body["models"]["chat"], "m1");
    EXPECT_EQ(model.settings()->revision, 5);

    // After the 409 the newest settings are fetched again: revision 7 can only come from the GET
    // reply prepared here, since the refused save carries none.
    replies["PATCH /api/v1/settings"] = {409, writeJson({{"error", {{"code", "settings_revision_conflict"}}}})};
    replies["GET /api/v1/settings"] = {200, settingsReply(7, std::nullopt)};
    runToIdle(loop, model.setModelChoice("chat", std::nullopt));
    EXPECT_EQ(model.settings()->revision, 7);
    EXPECT_EQ(model.problem(), AccountModelSettings::conflictProblem);

    // Any other failure gives the save problem, replacing the conflict text left by the step
    // before.
    replies["PATCH /api/v1/settings"] = {500, "{}"};
    runToIdle(loop, model.setModelChoice("chat", "m1"));
    EXPECT_EQ(model.problem(), AccountModelSettings::saveProblem);
}

TEST_F(AccountModelSettingsTest, ShowingAModelReloadsTheLibraryAndThePicker) {
    runToIdle(loop, model.refreshAccess());
    replies["PUT /api/v1/models/m1/visibility"] = {200, "{}"};
    // Changed to visible before the call, so hidden turning false proves that the library was
    // loaded again and not just edited locally.
    replies["GET /api/v1/models"] = {200, modelsReply(false)};
    runToIdle(loop, model.setShown(model.models()[0], true));
    EXPECT_EQ(sent("PUT", "/api/v1/models/m1/visibility"), 1u);
    EXPECT_FALSE(model.models()[0].hidden);
    EXPECT_EQ(pickerLoads, 1);
    // The picker count staying at 1 shows that a failed change does not reload the picker.
    replies["PUT /api/v1/models/m1/visibility"] = {500, "{}"};
    runToIdle(loop, model.setShown(model.models()[0], false));
    EXPECT_EQ(model.problem(), AccountModelSettings::visibilityProblem);
    EXPECT_EQ(pickerLoads, 1);
}

// The first refresh fills the model, so the empty values at the end prove clearing and not merely
// a load that never happened.
TEST_F(AccountModelSettingsTest, AnotherAccountClearsEverythingAndDropsLateReplies) {
    runToIdle(loop, model.refreshAccess());
    // The account changes while the settings are on their way: the late reply is dropped.
    before["GET /api/v1/settings"] = [this] {
        account.signedIn = usageSession("person-2");
        views.changed.notify();
    };
    // Revision 9 would show up in settings if the late reply were accepted. The library's reply is
    // gone too, whether it came before the switch and was cleared or after it and was dropped.
    // Loading is false because the switch itself resets it.
    replies["GET /api/v1/settings"] = {200, settingsReply(9, "m1")};
    runToIdle(loop, model.refreshAccess());
    EXPECT_FALSE(model.settings());
    EXPECT_TRUE(model.models().empty());
    EXPECT_FALSE(model.loading());
}

}  // namespace
}  // namespace orvan
