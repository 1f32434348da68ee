/*
 * Checks the action calls at two levels. The fixture tests answer from a fake transport and
 * inspect the last request it recorded: URL, method, headers and exact body text. The loopback
 * test sends the same calls through the shared real transport to a local backend, so each step
 * there depends on the state left by the steps before it.
 */
#include "core/actions/ActionsAPI.h"

#include <gtest/gtest.h>

#include "base/Json.h"
#include "tests/support/LocalBackend.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using testing::apiErrorOf;
using testing::FakeHTTPTransport;
using testing::runTask;
using Caller = OrvanBackend::ActionCaller;

// One valid action, used as the reply to calls of different kinds; its id and revision are what
// the tests read back from the decoded result.
constexpr const char* kAction = R"({"id":"a1","place":"mac","owner":"personal","name":"Fix","revision":4})";

// GoogleTest builds a new fixture for each test, so queued replies and request counts do not carry
// over. The transport is shared with the backend, which lets a test queue a reply before a call
// and read the request after it.
struct ActionsAPITest : ::testing::Test {
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    OrvanBackend backend{"https://api.example.com", transport};
    Caller caller{"dev-token", "dev-1"};

    // Returns a copy, so a test must call it again after each request to see the newest one.
    HTTPRequest last() const { return transport->lastRequest(); }
    std::string body() const { return toString(last().body); }
};

TEST_F(ActionsAPITest, ListSendsThePlaceOnlyWhenGivenAndTheDeviceOnlyWhenKnown) {
    transport->reply(200, std::string(R"({"actions":[)") + kAction + "]}");
    const AccountActionList list = runTask(backend.actions(caller, std::nullopt));
    EXPECT_EQ(list.actions.at(0).revision, 4);
    EXPECT_EQ(last().url, "https://api.example.com/api/v2/actions");
    EXPECT_EQ(last().method, "GET");
    EXPECT_EQ(last().headers.value("Authorization"), "Bearer dev-token");
    EXPECT_EQ(last().headers.value("X-Orvan-Device"), "dev-1");

    transport->reply(200, R"({"actions":[],"revision":2})");
    runTask(backend.actions(Caller{"dev-token", std::nullopt}, ActionPlace::keyboard));
    EXPECT_EQ(last().url, "https://api.example.com/api/v2/actions?place=keyboard");
    EXPECT_FALSE(last().headers.contains("X-Orvan-Device"));
}

TEST_F(ActionsAPITest, BodiesKeysAndMethods) {
    // One reply for each of the seven calls below: create, two edits, copy, reset, duplicate and
    // preference. A further call here needs the count raised.
    for (int i = 0; i < 7; ++i) transport->reply(200, kAction);
    runTask(backend.createAction(ActionPlace::meetings, false,
                                 nlohmann::json{{"name", "N"}, {"owner", "orvan"}, {"place", "mac"}}, "k-1", caller));
    EXPECT_EQ(last().method, "POST");
    // The owner and place given in fields were replaced by the call's own arguments. Names come
    // out in alphabetical order because nlohmann::json keeps its objects sorted, so the text can
    // be compared exactly.
    EXPECT_EQ(body(), R"({"name":"N","owner":"personal","place":"meetings"})");
    EXPECT_EQ(last().headers.value("Idempotency-Key"), "k-1");
    EXPECT_EQ(last().headers.value("Content-Type"), "application/json");

    runTask(backend.editAction("a1", 7, nlohmann::json{{"name", "N"}}, caller));
    EXPECT_EQ(last().method, "PATCH");
    EXPECT_EQ(body(), R"({"expected_revision":7,"name":"N"})");
    EXPECT_FALSE(last().headers.contains("Idempotency-Key"));

    runTask(backend.editAction("a1", 7, nlohmann::json::object(), caller));
    // An edit without changes still sends the revision.
    EXPECT_EQ(body(), R"({"expected_revision":7})");

    runTask(backend.copyAction("o.1", nlohmann::json{{"code", nullptr}}, "k-2", caller));
    EXPECT_EQ(last().url, "https://api.example.com/api/v2/actions/o.1/copy");
    // An explicit null survives as null and is not dropped from the body.
    EXPECT_EQ(body(), R"({"code":null})");
    EXPECT_EQ(last().headers.value("Idempotency-Key"), "k-2");

    runTask(backend.resetAction("a1", caller));
    EXPECT_EQ(last().url, "https://api.example.com/api/v2/actions/a1/reset");
    EXPECT_EQ(body(), "{}");
    EXPECT_EQ(last().headers.value("Content-Type"), "application/json");

    runTask(backend.duplicateAction("a1", ActionPlace::iphone, "k-3:duplicate:iphone", caller));
    EXPECT_EQ(body(), R"({"place":"iphone"})");
    EXPECT_EQ(last().headers.value("Idempotency-Key"), "k-3:duplicate:iphone");

    const AccountAction preferred =
        runTask(backend.setActionPreference("a1", nlohmann::json{{"enabled", false}}, caller));
    EXPECT_EQ(last().method, "PUT");
    EXPECT_EQ(last().url, "https://api.example.com/api/v2/actions/a1/preference");
    EXPECT_EQ(preferred.id, "a1");
}

TEST_F(ActionsAPITest, EmptyRepliesAndRefusals) {
    transport->reply(204);
    runTask(backend.deleteAction("a1", caller));
    EXPECT_EQ(last().method, "DELETE");

    // A 200 without a body cannot be decoded as an action and becomes "invalid_response", while
    // the delete above accepts its empty reply.
    transport->reply(200);
    EXPECT_EQ(apiErrorOf([&] { runTask(backend.action("a1", caller)); }).code(), "invalid_response");

    transport->reply(409, R"({"error":{"code":"action_revision_conflict","detail":{"revision":9}}})");
    // The {} here is a null JSON value, which objectOf turns into an object before the revision is
    // added.
    const OrvanAPIError conflict = apiErrorOf([&] { runTask(backend.editAction("a1", 1, {}, caller)); });
    EXPECT_EQ(conflict.code(), "action_revision_conflict");
    // The detail was the number 9 in the reply and is read back as text.
    EXPECT_EQ(conflict.detail("revision"), "9");
}

TEST_F(ActionsAPITest, IdsThatCouldLeaveTheirPathAreRefusedBeforeSending) {
    // Exactly the greatest length allowed; the list below adds one more character to reach 121.
    const std::string longest(120, 'a');
    // A fallback answers however many requests arrive, so a bad id that slipped through would get
    // a good reply and fail the test by raising no error and by raising the count.
    transport->setFallback([](const HTTPRequest& request) {
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        return std::make_pair(toBytes(kAction), response);
    });
    runTask(backend.action(longest, caller));
    runTask(backend.action("A-b_c.9", caller));
    EXPECT_EQ(transport->requestCount(), 2u);
    for (const std::string& id : {std::string(), std::string(".hidden"), std::string("a/b"), std::string(".."),
                                  std::string("a b"), std::string("é"), std::string("a\r\n"), longest + "a"}) {
        const OrvanAPIError error = apiErrorOf([&] { runTask(backend.action(id, caller)); });
        EXPECT_EQ(error, OrvanAPIError(404, "action_not_found", false)) << id;
    }
    // Still the two requests from the valid ids: none of the refused ids reached the transport.
    EXPECT_EQ(transport->requestCount(), 2u);
}

// The real transport against the local backend: a personal action is made once for a repeated key, an edit
// at an old revision is refused with the current one, a copy of the service's action takes its place and
// resets back, and a preference sticks.
TEST(ActionsAPILoopbackTest, CallsAgainstTheLocalBackend) {
    testing::LocalBackend local;
    local.start();
    OrvanBackend backend(local.origin(), sharedTransport());
    const Caller caller{local.signInDevice("dev-7"), "dev-7"};

    const nlohmann::json fields = {{"name", "Shout"}, {"instructions", "Shout {{input}}"}, {"code", "sh"}};
    const AccountAction made = runTask(backend.createAction(ActionPlace::mac, false, fields, "k-1", caller));
    // The same key and fields give back the action already made, equal in every compared member,
    // not a second one.
    EXPECT_EQ(runTask(backend.createAction(ActionPlace::mac, false, fields, "k-1", caller)), made);
    // Counted with the new action already in the list, which is why the check after the delete
    // expects one less. The copy made in between is reset before that check, so it does not shift
    // the count.
    const std::size_t before = runTask(backend.actions(caller, std::nullopt)).actions.size();

    const AccountAction edited = runTask(backend.editAction(made.id, made.revision, {{"name", "Loud"}}, caller));
    EXPECT_EQ(edited.name, "Loud");
    // made still holds the revision from before the first edit, so this one is out of date.
    const OrvanAPIError conflict = apiErrorOf([&] {
        runTask(backend.editAction(made.id, made.revision, {{"name", "Old"}}, caller));
    });
    EXPECT_EQ(conflict.code(), "action_revision_conflict");
    EXPECT_EQ(conflict.detail("revision"), std::to_string(edited.revision));

    const AccountAction copy = runTask(backend.copyAction("o-fix", {{"code", "fx"}}, "k-2", caller));
    EXPECT_EQ(copy.basedOn, (AccountAction::Original{"o-fix", ActionOwner::orvan}));
    EXPECT_EQ(runTask(backend.actions(caller, ActionPlace::mac)).actions.size(), 2u);
    // The reset is asked for by the copy's id but answers with the service's own action.
    EXPECT_EQ(runTask(backend.resetAction(copy.id, caller)).id, "o-fix");

    const AccountAction off = runTask(backend.setActionPreference("o-fix", {{"enabled", false}}, caller));
    EXPECT_FALSE(off.enabled);
    runTask(backend.deleteAction(made.id, caller));
    EXPECT_EQ(runTask(backend.actions(caller, std::nullopt)).actions.size(), before - 1);
    // This id is well formed, so the refusal comes from the backend and not from the local id
    // check.
    EXPECT_EQ(apiErrorOf([&] { runTask(backend.action(made.id, caller)); }).code(), "action_not_found");
    EXPECT_TRUE(local.violations().empty());
}

}  // namespace
}  // namespace orvan
