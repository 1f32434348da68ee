#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "base/Json.h"
#include "recordings/assistant/ActionTemplates.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using testing::FakeHTTPTransport;
using testing::runTask;

std::string accountBody(bool actions = true, bool readOnly = false, std::string kind = "team",
                        std::string role = "admin") {
    return writeJson({{"user_id", "u"},
                      {"workspace_id", "w"},
                      {"workspace_kind", kind},
                      {"role", role},
                      {"read_only", readOnly},
                      {"features", {{"actions", actions}}}});
}

nlohmann::json templateJson(int n, std::optional<bool> canManage = std::nullopt) {
    char id[37];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
    nlohmann::json t = {{"id", id}, {"name", "T" + std::to_string(n)}, {"prompt", "p"}, {"version", 1}};
    if (canManage) t["can_manage"] = *canManage;
    return t;
}

std::string templatesPage(int from, int count) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < count; ++i) list.push_back(templateJson(from + i));
    return writeJson(list);
}

UUID templateIDOf(int n) { return *UUID::parse(templateJson(n)["id"].get<std::string>()); }

struct Fixture {
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    ActionTemplates store{ServiceClient("https://h.example", transport, std::nullopt)};

    Fixture() { store.activate("tok"); }

    void loaded(std::string account = accountBody(), std::string list = templatesPage(1, 2)) {
        transport->reply(200, std::move(account));
        transport->reply(200, std::move(list));
        runTask(store.refresh());
    }
};

TEST(ActionTemplates, RefreshReadsRightsAndEveryPage) {
    Fixture f;
    f.transport->reply(200, accountBody());
    f.transport->reply(200, templatesPage(1, 200));
    f.transport->reply(200, templatesPage(201, 3));
    runTask(f.store.refresh());
    EXPECT_EQ(f.store.templates().get().size(), 203u);
    EXPECT_TRUE(f.store.canManageTeam().get());
    EXPECT_TRUE(f.store.loaded().get());
    EXPECT_FALSE(f.store.busy().get());
    const auto requests = f.transport->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].url, "https://h.example/api/v1/me");
    EXPECT_EQ(requests[1].url, "https://h.example/api/v1/action-templates");
    EXPECT_EQ(requests[2].url, "https://h.example/api/v1/action-templates?after=" + templateIDOf(200).uppercase());
    EXPECT_EQ(requests[2].headers.value("Authorization"), "Bearer tok");

    Fixture one;
    one.loaded(accountBody(), templatesPage(1, 199));
    EXPECT_EQ(one.transport->requestCount(), 2u);
}

TEST(ActionTemplates, RightsFollowTheAccountExactly) {
    struct Case {
        std::string account;
        bool available, canManage, canManageTeam;
    };
    const std::vector<Case> cases = {
        {accountBody(true, false, "team", "owner"), true, true, true},
        {accountBody(true, false, "Team", "admin"), true, true, false},
        {accountBody(true, false, "team", "Admin"), true, true, false},
        {accountBody(true, false, "personal", "owner"), true, true, false},
        {accountBody(true, true, "team", "owner"), true, false, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.loaded(c.account);
        EXPECT_EQ(f.store.available().get(), c.available) << c.account;
        EXPECT_EQ(f.store.canManage().get(), c.canManage) << c.account;
        EXPECT_EQ(f.store.canManageTeam().get(), c.canManageTeam) << c.account;
    }
}

TEST(ActionTemplates, AnAccountWithoutTheFeatureEmptiesTheListAndKeepsTheMessage) {
    Fixture f;
    f.loaded();
    f.store.fail(std::make_exception_ptr(std::runtime_error("unreachable")), f.store.generation(), "earlier");
    f.transport->reply(200, writeJson({{"user_id", "u"},
                                       {"workspace_id", "w"},
                                       {"workspace_kind", "team"},
                                       {"role", "admin"},
                                       {"read_only", false},
                                       {"features", nlohmann::json::object()}}));
    runTask(f.store.refresh());
    EXPECT_FALSE(f.store.available().get());
    EXPECT_TRUE(f.store.templates().get().empty());
    EXPECT_TRUE(f.store.loaded().get());
    EXPECT_EQ(f.store.error().get(), "earlier");
    EXPECT_EQ(f.transport->requestCount(), 3u);
}

TEST(ActionTemplates, GuardsSendNothing) {
    Fixture f;
    // While a refresh waits for its reply, it is busy: a second one sends nothing.
    std::optional<std::size_t> sentMeanwhile;
    f.transport->setBeforeAnswer([&](const HTTPRequest&) -> Task<void> {
        f.transport->setBeforeAnswer({});
        EXPECT_TRUE(f.store.busy().get());
        const std::size_t before = f.transport->requestCount();
        co_await f.store.refresh();
        sentMeanwhile = f.transport->requestCount() - before;
    });
    f.loaded();
    EXPECT_EQ(sentMeanwhile, 0u);

    Fixture noToken;
    noToken.store.clear();
    runTask(noToken.store.refresh());
    EXPECT_EQ(noToken.transport->requestCount(), 0u);

    Fixture readOnly;
    readOnly.loaded(accountBody(true, true));
    EXPECT_FALSE(runTask(readOnly.store.save(templateIDOf(1), "n", "p", "m", std::nullopt, 1, "personal")));
    runTask(readOnly.store.retire(readOnly.store.templates().get().at(0)));
    EXPECT_EQ(readOnly.transport->requestCount(), 2u);
    EXPECT_FALSE(readOnly.store.error().get());

    Fixture locked;
    locked.loaded(accountBody(), writeJson(nlohmann::json::array({templateJson(1, false)})));
    EXPECT_FALSE(runTask(locked.store.save(templateIDOf(1), "n", "p", "m", std::nullopt, 1, "team")));
    runTask(locked.store.retire(locked.store.templates().get().at(0)));
    EXPECT_EQ(locked.transport->requestCount(), 2u);
}

TEST(ActionTemplates, ActivationKeepsOrClearsTheStore) {
    Fixture f;
    f.loaded();
    const UUID g = f.store.generation();
    f.store.activate("tok");
    EXPECT_EQ(f.store.templates().get().size(), 2u);
    EXPECT_EQ(f.store.generation(), g);
    f.store.activate("other");
    EXPECT_TRUE(f.store.templates().get().empty());
    EXPECT_FALSE(f.store.canManage().get());
    EXPECT_FALSE(f.store.loaded().get());
    EXPECT_NE(f.store.generation(), g);
    EXPECT_EQ(f.store.token(), "other");
    EXPECT_EQ(f.transport->requestCount(), 2u);
}

TEST(ActionTemplates, SaveSendsTheSortedBodyAndReloads) {
    Fixture f;
    f.loaded();
    f.transport->reply(200, writeJson({{"id", templateJson(9)["id"]}, {"version", 2}}));
    f.transport->reply(200, accountBody());
    f.transport->reply(200, templatesPage(1, 3));
    const UUID credential = *UUID::parse("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
    EXPECT_TRUE(runTask(f.store.save(templateIDOf(9), "Minutes", "Write", "m", credential, 1, "personal")));
    const auto requests = f.transport->requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[2].method, "PUT");
    EXPECT_EQ(requests[2].url, "https://h.example/api/v1/action-templates/" + templateIDOf(9).uppercase());
    EXPECT_EQ(toString(requests[2].body),
              R"({"credential_id":"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE","effort":null,"expected_version":1,)"
              R"("model":"m","name":"Minutes","prompt":"Write","scope":"personal"})");
    EXPECT_EQ(f.store.templates().get().size(), 3u);
    EXPECT_FALSE(f.store.busy().get());
}

TEST(ActionTemplates, FailuresPublishOneMessage) {
    struct Case {
        int status;
        std::string body;
        std::string message;
    };
    const std::vector<Case> cases = {
        {409, R"({"detail":{"code":"template_version_conflict"}})",
         "Someone else changed this template. Refresh and try again."},
        {403, R"({"detail":{"code":"something_new"}})", "Templates could not be loaded. Try again."},
        {401, "", "Templates could not be reached. Check your connection."},
        {200, R"({"id":"nope","version":1})", "Templates could not be reached. Check your connection."},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.loaded();
        f.transport->reply(c.status, c.body);
        EXPECT_FALSE(runTask(f.store.save(templateIDOf(1), "n", "p", "m", std::nullopt, 1, "team"))) << c.body;
        EXPECT_EQ(f.store.error().get(), c.message) << c.body;
        EXPECT_EQ(f.store.templates().get().size(), 2u);
        EXPECT_FALSE(f.store.busy().get());
        EXPECT_EQ(f.store.token(), "tok");
    }

    Fixture retire;
    retire.loaded();
    retire.transport->reply(500, R"({"detail":{"code":"boom"}})");
    runTask(retire.store.retire(retire.store.templates().get().at(0)));
    EXPECT_EQ(retire.store.error().get(), "The template could not be retired. Try retiring it again.");
    retire.transport->reply(404, R"({"detail":{"code":"template_not_found"}})");
    runTask(retire.store.retire(retire.store.templates().get().at(0)));
    EXPECT_EQ(retire.store.error().get(), "This template no longer exists.");

    // A page that fails drops the pages read before it.
    Fixture pages;
    pages.loaded();
    pages.transport->reply(200, accountBody());
    pages.transport->reply(200, templatesPage(1, 200));
    pages.transport->reply(500, "");
    runTask(pages.store.refresh());
    EXPECT_EQ(pages.store.templates().get().size(), 2u);
    EXPECT_EQ(pages.store.error().get(), "Templates could not be loaded. Try again.");
}

TEST(ActionTemplates, RetireRemovesLocallyWithoutAReload) {
    Fixture f;
    f.loaded();
    f.transport->reply(200, writeJson({{"id", templateJson(1)["id"]}, {"deleted", true}}));
    runTask(f.store.retire(f.store.templates().get().at(0)));
    ASSERT_EQ(f.store.templates().get().size(), 1u);
    EXPECT_EQ(f.store.templates().get()[0].id, templateIDOf(2));
    EXPECT_EQ(f.transport->requestCount(), 3u);
    EXPECT_EQ(f.transport->lastRequest().method, "DELETE");
}

TEST(ActionTemplates, ClearDuringAnOperationDropsItsResult) {
    Fixture f;
    f.loaded();
    f.transport->push([&](const HTTPRequest& request) {
        f.store.clear();
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        return std::make_pair(toBytes(writeJson({{"id", templateJson(1)["id"]}, {"version", 2}})), response);
    });
    EXPECT_FALSE(runTask(f.store.save(templateIDOf(1), "n", "p", "m", std::nullopt, 1, "team")));
    EXPECT_FALSE(f.store.busy().get());
    EXPECT_FALSE(f.store.error().get());
    EXPECT_TRUE(f.store.templates().get().empty());
    EXPECT_EQ(f.transport->requestCount(), 3u);
}

TEST(ActionTemplates, ACursorThatComesRoundAgainEndsTheRead) {
    Fixture f;
    f.transport->reply(200, accountBody());
    f.transport->reply(200, templatesPage(1, 200));
    f.transport->reply(200, templatesPage(201, 200));
    f.transport->setFallback([](const HTTPRequest& request) {
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        return std::make_pair(toBytes(templatesPage(1, 200)), response);
    });
    runTask(f.store.refresh());
    EXPECT_EQ(f.transport->requestCount(), 4u);
    EXPECT_TRUE(f.store.templates().get().empty());
    EXPECT_EQ(f.store.error().get(), "Templates could not be reached. Check your connection.");
}

}  // namespace
}  // namespace orvan
