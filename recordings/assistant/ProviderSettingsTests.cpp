/*
 * Drives a ProviderSettings through a fake HTTP transport and a manual clock, then checks the
 * state it publishes and the requests it sends. Replies are queued before the call that uses them,
 * in the order the requests go out: models, then keys; after a saved change, the reply to the
 * change comes first and the same pair follows. A refresh therefore costs two requests, or one
 * when the models reply names the platform credit, and the expected request counts are sums of
 * these. Fixtures are built inside the tests, so queues, counts and the revoked counter start
 * afresh.
 */
#include <gtest/gtest.h>

#include "base/Json.h"
#include "base/async/Clock.h"
#include "recordings/assistant/ProviderSettings.h"
#include "tests/support/RunTask.h"
#include "tests/support/core/FakeHTTPTransport.h"

namespace orvan {
namespace {

using testing::FakeHTTPTransport;
using testing::runTask;

const std::string kProviderKey = "0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9";

// Without a cost source the field is left out of the JSON, which the settings read as not hosted.
// The model name lets a test tell an older list from a newer one.
std::string modelsBody(std::optional<std::string> costSource = std::nullopt, std::string model = "m") {
    nlohmann::json body = {
        {"refresh_available", false},
        {"models",
         {{{"provider", "openai"}, {"model", model}, {"hidden", false}, {"effort_options", nlohmann::json::array()}}}}};
    if (costSource) body["cost_source"] = *costSource;
    return writeJson(body);
}

// The single key has version 3, the number the save tests pass as the expected version.
std::string keysBody(bool canManage = true) {
    return writeJson(
        {{"can_manage", canManage},
         {"credentials",
          {{{"id", kProviderKey}, {"provider", "openai"}, {"label", "Work"}, {"version", 3}, {"configured", true}}}}});
}

// The order of the members matters: settings is built from transport and clock, so both stand
// before it, and the clock is destroyed after it.
struct ProviderFixture {
    ManualClock clock;
    std::shared_ptr<FakeHTTPTransport> transport = std::make_shared<FakeHTTPTransport>();
    ProviderSettings settings{ServiceClient("https://h.example", transport, std::nullopt), {.clock = clock}};
    int revoked = 0;

    // The window reaches one hour to either side of the clock's present time, so advancing the
    // clock by two hours lands past its end. Another workspace makes another identity.
    AccessGrant grant(std::string workspace = "w") {
        return AccessGrant::make(Identity{"u", workspace}, clock.wallNow() - std::chrono::hours(1),
                                 clock.wallNow() + std::chrono::hours(1), true, std::nullopt, std::nullopt);
    }

    // The handler captures this, so a fixture has to stay where it was built; a copy would still
    // count on the first one.
    ProviderFixture() {
        settings.activate(grant(), "tok");
        settings.setOnAccessRevoked([this] { ++revoked; });
    }

    // Leaves the request count at 2, so the next request a test causes has index 2.
    void loaded(std::string models = modelsBody(), std::string keys = keysBody()) {
        transport->reply(200, std::move(models));
        transport->reply(200, std::move(keys));
        runTask(settings.refresh());
    }
};

TEST(ProviderSettings, RefreshListsModelsAndKeysTogether) {
    ProviderFixture f;
    f.loaded();
    EXPECT_EQ(f.settings.keys().get().size(), 1u);
    EXPECT_EQ(f.settings.models().get().size(), 1u);
    EXPECT_TRUE(f.settings.canManage().get());
    EXPECT_FALSE(f.settings.hosted().get());
    EXPECT_FALSE(f.settings.refreshing().get());

    // A failed key list keeps the old models even though new ones arrived.
    f.transport->reply(200, modelsBody(std::nullopt, "newer"));
    // The empty body has no detail code, and the text then shows request_failed in the place of
    // one.
    f.transport->reply(500, "");
    runTask(f.settings.refresh());
    EXPECT_EQ(f.settings.models().get().at(0).model, "m");
    EXPECT_EQ(f.settings.error().get(), "Provider settings could not be updated (request_failed).");

    ProviderFixture hosted;
    // One reply is enough: a hosted workspace is not asked for its key list, and canManage is true
    // although no such list said so.
    hosted.transport->reply(200, modelsBody(std::string(ProviderModels::platformCredit)));
    runTask(hosted.settings.refresh());
    EXPECT_EQ(hosted.transport->requestCount(), 1u);
    EXPECT_TRUE(hosted.settings.hosted().get());
    EXPECT_TRUE(hosted.settings.canManage().get());
    EXPECT_TRUE(hosted.settings.keys().get().empty());
}

TEST(ProviderSettings, SaveKeyRefusesBadInputWithoutARequest) {
    // Both strings sit exactly on their limits. They must be accepted as they are and refused with
    // one more character.
    const std::string longest(ProviderSettings::kMaxSecret, 'k');
    const std::string label80(ProviderSettings::kMaxLabel, 'l');
    struct Case {
        std::string provider, label, secret;
        bool sends;
    };
    // Each refused row breaks a single rule, so a failure points at that rule. The last row shows
    // that outer spaces in a label are accepted and sent unchanged.
    const std::vector<Case> cases = {
        {"openai", "Work", "sk-1 2", false},
        {"openai", "Work", "sk-1\n", false},
        {"openai", "Work", "sk\xE2\x80\x83x", false},  // an em space
        {"openai", "Work", longest + "k", false},
        {"openai", "Work", "", false},
        {"openai", "", "sk", false},
        {"openai", label80 + "l", "sk", false},
        {"mistral", "Work", "sk", false},
        {"openai", label80, longest, true},
        {"google", "  spaced  ", "sk", true},
    };
    for (const auto& c : cases) {
        ProviderFixture f;
        f.loaded();
        // The replies are queued for the refused rows too. A request that slipped out would then
        // be answered normally and show up in the count below.
        f.transport->reply(
            200,
            writeJson(
                {{"id", kProviderKey}, {"provider", "openai"}, {"label", "W"}, {"version", 4}, {"configured", true}}));
        f.transport->reply(200, modelsBody());
        f.transport->reply(200, keysBody());
        const bool saved = runTask(f.settings.saveKey(*UUID::parse(kProviderKey), c.provider, c.label, c.secret, 3));
        EXPECT_EQ(saved, c.sends) << c.label << " " << c.secret.size();
        // A save that is sent makes 5 requests: 2 from loaded(), the change itself, and the 2 of
        // the refresh after it. A refused one stays at 2.
        EXPECT_EQ(f.transport->requestCount(), c.sends ? 5u : 2u) << c.secret.size();
        EXPECT_FALSE(f.settings.error().get());
        if (!c.sends) continue;
        const HTTPRequest put = f.transport->requests()[2];
        EXPECT_EQ(put.url, "https://h.example/api/v1/providers/credentials/" + kProviderKey);
        // Both sides are parsed before they are compared, so the order of the fields in the body
        // does not matter.
        EXPECT_EQ(parseJson(toString(put.body)),
                  parseJson(writeJson(
                      {{"api_key", c.secret}, {"expected_version", 3}, {"label", c.label}, {"provider", c.provider}})));
    }

    ProviderFixture hosted;
    hosted.transport->reply(200, modelsBody(std::string(ProviderModels::platformCredit)));
    runTask(hosted.settings.refresh());
    // Hosted workspaces take no keys: even well-formed input is refused here, and nothing is sent.
    EXPECT_FALSE(runTask(hosted.settings.saveKey(UUID::random(), "openai", "W", "sk", 0)));
    hosted.transport->reply(200, "");
    hosted.transport->reply(200, modelsBody(std::string(ProviderModels::platformCredit)));
    runTask(hosted.settings.visibility(hosted.settings.models().get().at(0), true));
    // The three are the first refresh, the visibility change at index 1, and the one-request
    // refresh that follows it. The refused save adds none.
    EXPECT_EQ(hosted.transport->requestCount(), 3u);
    EXPECT_EQ(toString(hosted.transport->requests()[1].body), R"({"hidden":true})");
}

TEST(ProviderSettings, FailuresGiveTheirTextsAndNeverTheSecret) {
    struct Case {
        int status;
        std::string body;
        std::optional<std::string> text;  // none: access revoked
    };
    // A conflict has a text of its own, while another code is quoted in the general text. The 200
    // row answers with a body that is not a full key, so whether the change was saved is unknown
    // and the text asks for a refresh.
    const std::vector<Case> cases = {
        {409, R"({"detail":{"code":"credential_version_conflict"}})",
         "This key changed elsewhere. Refresh before replacing it."},
        {422, R"({"detail":{"code":"provider_down"}})", "Provider settings could not be updated (provider_down)."},
        {200, R"({"id":"x"})", "Connection interrupted. Refresh to check whether the change was saved."},
        {401, "", std::nullopt},
        {403, R"({"detail":{"code":"access_revoked"}})", std::nullopt},
    };
    for (const auto& c : cases) {
        ProviderFixture f;
        f.loaded();
        f.transport->reply(c.status, c.body);
        EXPECT_FALSE(runTask(f.settings.saveKey(*UUID::parse(kProviderKey), "openai", "Work", "sk-secret-value", 3)));
        if (c.text) {
            EXPECT_EQ(f.settings.error().get(), c.text) << c.body;
            EXPECT_EQ(f.settings.keys().get().size(), 1u);
            EXPECT_EQ(f.revoked, 0);
            EXPECT_FALSE(f.settings.busy().get());
        } else {
            // Revoked access is reported through the handler, once, and not as an error text. The
            // keys and the token are dropped with it.
            EXPECT_FALSE(f.settings.error().get());
            EXPECT_TRUE(f.settings.keys().get().empty());
            EXPECT_FALSE(f.settings.token());
            EXPECT_EQ(f.revoked, 1);
        }
        // Searching for the beginning of the secret also catches a text that quotes it cut short.
        if (f.settings.error().get()) EXPECT_EQ(f.settings.error().get()->find("sk-secret"), std::string::npos);
    }
}

TEST(ProviderSettings, IdsReachThePathAsOneSegmentEach) {
    ProviderFixture f;
    f.loaded();
    // A copy, so the names can be changed without touching the published list. The slash, question
    // mark, hash and percent sign would otherwise split the path, end it or start an escape; they
    // have to arrive as %2F, %3F, %23 and %25.
    ProviderModel model = f.settings.models().get().at(0);
    model.provider = "open/ai";
    model.model = "gpt?4#x%y";
    f.transport->reply(200, "{}");
    f.transport->reply(200, modelsBody());
    f.transport->reply(200, keysBody());
    runTask(f.settings.visibility(model, false));
    EXPECT_EQ(f.transport->requests()[2].url,
              "https://h.example/api/v1/providers/models/open%2Fai/gpt%3F4%23x%25y/visibility");

    // Percent-encoding leaves dots as they are, and a ".." segment can be resolved away with the
    // one before it. The call therefore sends nothing: the count stays at 5, from 2 for loading
    // and 3 for the change above.
    model.model = "..";
    runTask(f.settings.visibility(model, false));
    EXPECT_EQ(f.transport->requestCount(), 5u);
    EXPECT_EQ(f.settings.error().get(), "Connection interrupted. Refresh to check whether the change was saved.");
}

TEST(ProviderSettings, TheGrantWindowAndTheIdentityGovernTheState) {
    ProviderFixture f;
    f.loaded();
    // Activating again with the same identity keeps what was loaded; the other workspace further
    // down clears it.
    f.settings.activate(f.grant(), "tok");
    EXPECT_EQ(f.settings.keys().get().size(), 1u);
    // The grant ended an hour ago after this step. Refresh, save, delete and visibility then send
    // nothing, yet the lists remain, which is why at(0) still works below.
    f.clock.advance(std::chrono::hours(2));
    runTask(f.settings.refresh());
    EXPECT_FALSE(runTask(f.settings.saveKey(*UUID::parse(kProviderKey), "openai", "Work", "sk", 3)));
    runTask(f.settings.deleteKey(f.settings.keys().get().at(0)));
    runTask(f.settings.visibility(f.settings.models().get().at(0), true));
    EXPECT_EQ(f.transport->requestCount(), 2u);
    f.settings.activate(f.grant("other"), "tok");
    EXPECT_TRUE(f.settings.keys().get().empty());
    EXPECT_TRUE(f.settings.models().get().empty());

    // A reply that comes back after the grant ran out changes nothing.
    ProviderFixture late;
    // The hook runs while the request is in flight, so the grant is valid when the request leaves
    // and over when its answer arrives. The models are discarded and the key list is not
    // requested, hence a count of 1.
    late.transport->push([&](const HTTPRequest& request) {
        late.clock.advance(std::chrono::hours(2));
        HTTPResponse response;
        response.status = 200;
        response.url = request.url;
        return std::make_pair(toBytes(modelsBody()), response);
    });
    runTask(late.settings.refresh());
    EXPECT_TRUE(late.settings.models().get().empty());
    EXPECT_EQ(late.transport->requestCount(), 1u);
}

}  // namespace
}  // namespace orvan
