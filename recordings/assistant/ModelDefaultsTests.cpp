/*
 * Runs ModelDefaults against a scripted transport: a test queues replies, each request takes the
 * next one in turn, and runTask drives the operation to its end. The checks then look at both
 * sides, the published values and the requests that went out. Because replies go by position and
 * not by URL, the order of the queued replies has to match the order of the purposes.
 */
#include <gtest/gtest.h>

#include "base/Json.h"
#include "recordings/assistant/ModelDefaults.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using testing::FakeHTTPTransport;
using testing::runTask;

const std::string kKey = "0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9";

// `transport` is declared before `defaults` because the initializer of `defaults` passes it on,
// and members are built in declaration order.
struct DefaultsFixture {
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    ModelDefaults defaults{ServiceClient("https://h.example", transport, std::nullopt)};

    // Activating sends nothing, so request counts in the tests start at 0.
    DefaultsFixture() { defaults.activate("tok"); }
};

TEST(ModelDefaults, RefreshReadsEveryPurposeInOrderAndGoesOnAfterAFailure) {
    DefaultsFixture f;
    f.transport->reply(200, R"({"selection":{"model":"t-model","credential_id":")" + kKey + R"("}})");
    // The refusal for "action" leaves no entry and, as checked below, no error text either; the
    // loop still reaches "chat".
    f.transport->reply(403, R"({"detail":{"code":"feature_unavailable"}})");
    f.transport->reply(200, R"({"reason":"pick one"})");
    runTask(f.defaults.refresh());
    EXPECT_EQ(f.defaults.selections().get(), (std::map<std::string, std::string>{{"translation", "t-model"}}));
    EXPECT_EQ(f.defaults.credentialIDs().get().at("translation"), *UUID::parse(kKey));
    EXPECT_EQ(f.defaults.reasons().get(), (std::map<std::string, std::string>{{"chat", "pick one"}}));
    EXPECT_FALSE(f.defaults.error().get());
    EXPECT_FALSE(f.defaults.busy().get());
    const auto requests = f.transport->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].url, "https://h.example/api/v1/model-preferences/translation");
    EXPECT_EQ(requests[1].url, "https://h.example/api/v1/model-preferences/action");
    EXPECT_EQ(requests[2].url, "https://h.example/api/v1/model-preferences/chat");

    // A selection without a key removes the purpose's key; a transport failure is reported and the loop goes on.
    f.transport->reply(200, R"({"selection":{"model":"t2"}})");
    // This failure hits "action", the second of the three reads. The "{}" after it belongs to
    // "chat" and removes the reason "pick one" left by the first refresh.
    f.transport->fail(HTTPError(HTTPError::Kind::timedOut, "slow"));
    f.transport->reply(200, "{}");
    runTask(f.defaults.refresh());
    EXPECT_EQ(f.defaults.selections().get().at("translation"), "t2");
    EXPECT_TRUE(f.defaults.credentialIDs().get().empty());
    EXPECT_TRUE(f.defaults.reasons().get().empty());
    EXPECT_EQ(f.defaults.error().get(), "Model defaults could not be loaded.");
    // Three requests from each refresh: the failed one counts too and is not repeated.
    EXPECT_EQ(f.transport->requestCount(), 6u);
    EXPECT_FALSE(f.defaults.busy().get());
}

TEST(ModelDefaults, SetSendsTheBodyAndPublishesTheReply) {
    DefaultsFixture f;
    // "summary" is not a purpose and the next call has an empty model. Both are refused before
    // anything is sent, hence the count of 0.
    EXPECT_FALSE(runTask(f.defaults.set("m", "summary", std::nullopt)));
    EXPECT_FALSE(runTask(f.defaults.set("", "chat", std::nullopt)));
    EXPECT_EQ(f.transport->requestCount(), 0u);

    // One reply for each purpose, so the reason "old" lands on "translation". The confirmed save
    // further down has to remove it.
    f.transport->reply(200, R"({"reason":"old"})");
    f.transport->reply(200, "{}");
    f.transport->reply(200, "{}");
    runTask(f.defaults.refresh());
    f.transport->reply(500, "");
    EXPECT_FALSE(runTask(f.defaults.set("asked", "translation", std::nullopt)));  // an earlier failure
    ASSERT_TRUE(f.defaults.error().get());
    // The reply names another model than the one asked for, which shows that the published value
    // comes from the reply and not from the argument.
    f.transport->reply(200, R"({"selection":{"model":"stored"}})");
    EXPECT_TRUE(runTask(f.defaults.set("asked", "translation", std::nullopt)));
    EXPECT_EQ(toString(f.transport->lastRequest().body), R"({"effort":null,"model":"asked"})");
    EXPECT_EQ(f.transport->lastRequest().method, "PUT");
    EXPECT_EQ(f.defaults.selections().get().at("translation"), "stored");
    EXPECT_TRUE(f.defaults.reasons().get().empty());
    EXPECT_FALSE(f.defaults.error().get());

    // Status 200 alone is not enough: "{}" carries no selection, so the save returns false and
    // says it was not confirmed.
    f.transport->reply(200, "{}");
    EXPECT_FALSE(runTask(f.defaults.set("m", "chat", *UUID::parse(kKey))));
    EXPECT_EQ(toString(f.transport->lastRequest().body),
              R"({"credential_id":")" + kKey + R"(","effort":null,"model":"m"})");
    EXPECT_EQ(f.defaults.error().get(), "The default was not confirmed saved. Refresh before trying again.");

    // A known service code gets its own text, while the bare 500 below gets the general one.
    f.transport->reply(422, R"({"detail":{"code":"selection_unavailable"}})");
    EXPECT_FALSE(runTask(f.defaults.set("m", "chat", std::nullopt)));
    EXPECT_EQ(f.defaults.error().get(), "That model is not available right now. Pick another one.");
    f.transport->reply(500, "");
    EXPECT_FALSE(runTask(f.defaults.set("m", "chat", std::nullopt)));
    EXPECT_EQ(f.defaults.error().get(), "The default could not be saved. Check your connection.");
    EXPECT_EQ(f.defaults.selections().get().count("chat"), 0u);
}

TEST(ModelDefaults, ClearDuringARefreshDropsItsReplyAndStopsIt) {
    DefaultsFixture f;
    f.transport->reply(200, R"({"selection":{"model":"t"}})");
    // The handler runs while the second request is under way, so clear() falls between that
    // request and its reply.
    f.transport->push([&](const HTTPRequest& request) {
        f.defaults.clear();
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        return std::make_pair(toBytes(R"({"selection":{"model":"a"}})"), response);
    });
    runTask(f.defaults.refresh());
    // Two and not three: the refresh ends after the dropped reply and never asks for "chat". The
    // "t" published by the first reply is gone as well, through clear().
    EXPECT_EQ(f.transport->requestCount(), 2u);
    EXPECT_TRUE(f.defaults.selections().get().empty());
    EXPECT_FALSE(f.defaults.busy().get());

    DefaultsFixture same;
    same.transport->reply(200, R"({"selection":{"model":"t"}})");
    same.transport->reply(200, "{}");
    same.transport->reply(200, "{}");
    runTask(same.defaults.refresh());
    // The same token must keep the loaded selection; only the different token below empties it.
    same.defaults.activate("tok");
    EXPECT_EQ(same.defaults.selections().get().size(), 1u);
    same.defaults.activate("new");
    EXPECT_TRUE(same.defaults.selections().get().empty());
}

}  // namespace
}  // namespace orvan
