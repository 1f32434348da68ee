/*
 * Checks how the account records decode, how a model choice is worded, and which requests the
 * settings and profile calls send. Most tests give OrvanBackend a fake transport: they set a
 * reply, run the coroutine to its end with runTask, then inspect the returned record and the last
 * request. Failure tests use apiErrorOf to get the error a call ends with. The last test sends one
 * settings change through the shared transport to a loopback server, so that headers and body are
 * checked across a real connection.
 */
#include "core/service/AccountSettings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/Json.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using testing::apiErrorOf;
using testing::FakeHTTPTransport;
using testing::runTask;
using ModelChoice = OrvanBackend::Settings::ModelChoice;

// Serves both the decoding test and the request test. The explicit null reason and the extra key
// "x" are there to show that null reads as absent and that unknown keys are ignored.
constexpr const char* kSettingsReply =
    R"({"revision":12,"models":{"chat":{"choice":"m1","resolved":"m1","display_name":"Model One"},)"
    R"("title":{"resolved":"m2","reason":null}},"time_saved":{"estimates":{"summarize":90},"revision":3},"x":1})";

TEST(AccountSettingsTest, ModelChoiceLineAndUnusable) {
    struct Case {
        const char* json;
        const char* line;
        bool unusable;
    };
    // Each row leaves out different fields to reach one step of the fallbacks. The rows with
    // reason "none_usable" and "busy" carry the same choice and name, so they show that the reason
    // alone decides between the two texts.
    const Case cases[] = {
        {R"({})", "Automatic \u2192 no usable model", false},
        {R"({"choice":"c","display_name":"Name"})", "Name", false},
        {R"({"display_name":"Name","resolved":"r"})", "Automatic \u2192 Name", false},
        {R"({"choice":"c","resolved":"r"})", "r", false},
        {R"({"choice":"c"})", "no usable model", false},
        {R"({"resolved":"r"})", "Automatic \u2192 r", false},
        {R"({"choice":"c","reason":"unavailable"})", "c \u00b7 not available now", true},
        {R"({"choice":"c","display_name":"Name","reason":"unavailable"})", "Name \u00b7 not available now", true},
        {R"({"resolved":"r","reason":"unavailable"})", "The chosen model \u00b7 not available now", true},
        {R"({"display_name":"Name","choice":"c","reason":"none_usable"})", "Automatic \u2192 no usable model", true},
        {R"({"choice":"c","display_name":"Name","reason":"busy"})", "Name", false},
    };
    for (const auto& c : cases) {
        const auto choice = jsonDecode<ModelChoice>(parseJson(c.json));
        // The JSON is added to the message because a failure inside the loop would otherwise not
        // tell which row it came from.
        EXPECT_EQ(choice.line(), c.line) << c.json;
        EXPECT_EQ(choice.isUnusable(), c.unusable) << c.json;
    }
    // A default record, built without JSON, must read like the one decoded from {}. The arrow is
    // typed literally here but escaped in the table, so this line also needs the source to be read
    // as UTF-8.
    EXPECT_EQ(ModelChoice{}.line(), "Automatic → no usable model");
}

TEST(AccountSettingsTest, DecodesRecords) {
    const auto settings = jsonDecode<OrvanBackend::Settings>(parseJson(kSettingsReply));
    EXPECT_EQ(settings.revision, 12);
    // The outer parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas inside would split the macro's arguments.
    EXPECT_EQ(settings.models.at("chat"), (ModelChoice{"m1", "m1", "Model One", std::nullopt}));
    EXPECT_EQ(settings.models.at("title"), (ModelChoice{std::nullopt, "m2", std::nullopt, std::nullopt}));
    EXPECT_EQ(settings.timeSaved, (OrvanBackend::Settings::TimeSavedSettings{{{"summarize", 90}}, 3}));
    // The round trip compares records and not JSON text, since the record has no place for the key
    // "x" of the reply.
    EXPECT_EQ(jsonDecode<OrvanBackend::Settings>(nlohmann::json(settings)), settings);

    // A missing time_saved and a null one must both leave the field empty without an error.
    EXPECT_FALSE(jsonDecode<OrvanBackend::Settings>(parseJson(R"({"revision":1,"models":{}})")).timeSaved);
    EXPECT_FALSE(
        jsonDecode<OrvanBackend::Settings>(parseJson(R"({"revision":1,"models":{},"time_saved":null})")).timeSaved);

    // The snake-case key is ignored, so the field stays empty even though the reply says true.
    const auto onlyID = jsonDecode<OrvanBackend::ActionSwitch>(parseJson(R"({"id":"a1","is_enabled":true})"));
    EXPECT_EQ(onlyID, (OrvanBackend::ActionSwitch{"a1", std::nullopt}));
    // An empty optional does not compare equal to false, so this passes only if the key was really
    // read.
    EXPECT_EQ(jsonDecode<OrvanBackend::ActionSwitch>(parseJson(R"({"id":"a1","isEnabled":false})")).isEnabled, false);

    OrvanBackend::Me onlyPerson;
    onlyPerson.id = "p1";
    EXPECT_EQ(jsonDecode<OrvanBackend::Me>(parseJson(R"({"id":"p1"})")), onlyPerson);
    const auto me = jsonDecode<OrvanBackend::Me>(
        parseJson(R"({"id":"p1","email":"a@b.c","plan":"pro","role":"admin","display_name":"Ann","read_only":true,)"
                  R"("team":{"account_id":"t1","name":"Team","plan_status":"active"}})"));
    EXPECT_EQ(me.team, (OrvanBackend::Me::Team{"t1", "Team", "active"}));
    EXPECT_EQ(me.readOnly, true);
    EXPECT_EQ(me.displayName, "Ann");
    // With every optional field set, a key that is written under one name and read under another
    // would show up as a difference here.
    EXPECT_EQ(jsonDecode<OrvanBackend::Me>(nlohmann::json(me)), me);
}

TEST(AccountSettingsTest, CallsBuildTheirRequests) {
    auto transport = std::make_shared<FakeHTTPTransport>();
    // One fallback answers every row with the same Settings, which is why the loop can expect
    // revision 12 whatever the call was.
    transport->setFallback([](const HTTPRequest&) {
        HTTPResponse response;
        response.status = 200;
        return std::make_pair(toBytes(std::string(kSettingsReply)), response);
    });
    OrvanBackend backend("https://api.example.com", transport);

    struct Case {
        // Holding the call as a function delays it until the loop reaches its row, so
        // lastRequest() then belongs to that row.
        std::function<Task<OrvanBackend::Settings>()> call;
        const char* method;
        const char* url;
        const char* body;  // nullptr: no body
    };
    const Case cases[] = {
        {[&] { return backend.settings("tok"); }, "GET", "https://api.example.com/api/v1/settings", nullptr},
        {[&] { return backend.settings("tok", true); }, "GET", "https://api.example.com/api/v1/settings?fresh=1",
         nullptr},
        {[&] { return backend.chooseModel("chat", "m9", 12, "tok"); }, "PATCH",
         "https://api.example.com/api/v1/settings", R"({"expected_revision":12,"models":{"chat":"m9"}})"},
        {[&] { return backend.chooseModel("chat", std::nullopt, 12, "tok"); }, "PATCH",
         "https://api.example.com/api/v1/settings", R"({"expected_revision":12,"models":{"chat":null}})"},
        {[&] {
             // The keys are given out of order on purpose. Both std::map and nlohmann's default
             // object sort them, so "action:1" comes before "summarize" and the body can be
             // compared as exact text.
             return backend.setEstimates({{"summarize", 90}, {"action:1", 30}}, 4, "tok");
         },
         "PATCH", "https://api.example.com/api/v1/settings",
         R"({"expected_revision":4,"time_saved":{"estimates":{"action:1":30,"summarize":90}}})"},
        {[&] { return backend.setEstimates({}, 4, "tok"); }, "PATCH", "https://api.example.com/api/v1/settings",
         R"({"expected_revision":4,"time_saved":{"estimates":{}}})"},
    };
    for (const auto& c : cases) {
        const auto settings = runTask(c.call());
        EXPECT_EQ(settings.revision, 12);
        const auto request = transport->lastRequest();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.url, c.url);
        EXPECT_EQ(request.headers.value("Authorization"), "Bearer tok");
        // These calls identify themselves by the bearer token alone, so neither of these two
        // headers may appear.
        EXPECT_FALSE(request.headers.contains("X-Orvan-Device"));
        EXPECT_FALSE(request.headers.contains("Idempotency-Key"));
        // A null expected body needs its own branch, because comparing a string with a null
        // character pointer is undefined.
        if (c.body) EXPECT_EQ(toString(request.body), c.body) << c.url;
        else EXPECT_TRUE(request.body.empty());
    }
}

TEST(AccountSettingsTest, ActionPreferenceAndProfile) {
    auto transport = std::make_shared<FakeHTTPTransport>();
    OrvanBackend backend("https://api.example.com", transport);
    transport->reply(200, R"({"id":"a-1","isEnabled":true})");
    EXPECT_EQ(runTask(backend.setActionPreference("a-1", true, "tok")), (OrvanBackend::ActionSwitch{"a-1", true}));
    auto request = transport->lastRequest();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.url, "https://api.example.com/api/v1/actions/a-1/preference");
    EXPECT_EQ(toString(request.body), R"({"enabled":true})");

    // An id cannot step out of its path segment (dot segments are refused: PathSegmentTests).
    for (const auto& [id, url] : std::vector<std::pair<std::string, std::string>>{
             {"../../session", "https://api.example.com/api/v1/actions/..%2F..%2Fsession/preference"},
             {"a b?c#d", "https://api.example.com/api/v1/actions/a%20b%3Fc%23d/preference"}}) {
        // The reply names another id and has no isEnabled, and the call still succeeds: the id is
        // not compared with the one requested.
        transport->reply(200, R"({"id":"x"})");
        runTask(backend.setActionPreference(id, false, "tok"));
        // Each slash turns into "%2F", and "?" and "#" into "%3F" and "%23". Left as they are, the
        // last two would start a query or a fragment and cut "/preference" off the path.
        EXPECT_EQ(transport->lastRequest().url, url);
        EXPECT_EQ(toString(transport->lastRequest().body), R"({"enabled":false})");
    }

    // A team with only a name is enough, since none of its three keys is required.
    transport->reply(200, R"({"id":"p1","team":{"name":"T"}})");
    const auto me = runTask(backend.me("tok"));
    EXPECT_EQ(me.team->name, "T");
    request = transport->lastRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, "https://api.example.com/api/v1/me");
    EXPECT_TRUE(request.body.empty());
}

TEST(AccountSettingsTest, Failures) {
    auto transport = std::make_shared<FakeHTTPTransport>();
    OrvanBackend backend("https://api.example.com", transport);

    transport->reply(409, R"({"error":{"code":"settings_revision_conflict","retryable":false,"request_id":"r1"}})");
    // The conflict reaches the caller as an error whose code comes from the JSON body and whose
    // status is that of the HTTP reply, so no Settings is returned.
    const auto conflict = apiErrorOf([&] { runTask(backend.chooseModel("chat", "m", 3, "tok")); });
    EXPECT_EQ(conflict.code(), kSettingsRevisionConflict);
    EXPECT_EQ(conflict.status(), 409);
    // Repeating the request would only send the same stale revision 3 again.
    EXPECT_EQ(transport->requestCount(), 1u);  // no retry

    // The bodies fail in turn for missing models, missing revision, a revision given as text, a
    // time_saved without its revision, and no content at all. Despite status 200, each must end as
    // the same invalid-response error and not as a partly filled record.
    for (const char* body : {R"({"revision":1})", R"({"models":{}})", R"({"revision":"1","models":{}})",
                             R"({"revision":1,"models":{},"time_saved":{"estimates":{}}})", ""}) {
        transport->reply(200, body);
        EXPECT_EQ(apiErrorOf([&] { runTask(backend.settings("tok")); }), OrvanAPIError::invalidResponse(200)) << body;
    }
    transport->reply(200, R"({"isEnabled":true})");
    EXPECT_EQ(apiErrorOf([&] { runTask(backend.setActionPreference("a", true, "tok")); }).code(), "invalid_response");
    // A success status does not excuse an empty body here, because a profile needs its id.
    transport->reply(204, "");
    EXPECT_EQ(apiErrorOf([&] { runTask(backend.me("tok")); }), OrvanAPIError::invalidResponse(204));
}

TEST(AccountSettingsTest, RealTransportAgainstLoopback) {
    testing::LoopbackServer server;
    server.route(
        "PATCH", "/api/v1/settings", [](const testing::LoopbackRequest& request, testing::LoopbackResponse& response) {
            const auto body = parseJson(request.body);
            // The handler answers 401 when the token did not arrive, which would make the call
            // fail.
            response.status = request.header("Authorization") == "Bearer tok" ? 200 : 401;
            response.headers = {{"Content-Type", "application/json"}};
            // The reply is computed from the request: expected revision 7 comes back as 8 and the
            // picked model is echoed, so the assertions below hold only if the body was
            // transmitted intact.
            response.body = writeJson(
                {{"revision", body.at("expected_revision").get<int>() + 1},
                 {"models", {{"chat", {{"choice", body.at("models").at("chat")}, {"display_name", "Five"}}}}}});
        });
    server.start();
    OrvanBackend backend(server.baseURL(), sharedTransport());
    const auto settings = runTask(backend.chooseModel("chat", "m5", 7, "tok"));
    EXPECT_EQ(settings.revision, 8);
    EXPECT_EQ(settings.models.at("chat"), (ModelChoice{"m5", std::nullopt, "Five", std::nullopt}));
    // ASSERT ends the test on a wrong count, since the next line indexes the first request and
    // would read past an empty list.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Content-Type"), "application/json");
}

}  // namespace
}  // namespace orvan
