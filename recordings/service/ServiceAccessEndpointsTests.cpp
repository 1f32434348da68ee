/*
 * Checks how the client reads the service's capabilities, judges web addresses and turns an
 * entitlement reply into an AccessGrant. The Endpoints helper supplies the client, answers a call
 * with a given status and body, and shows the request that was sent. Entitlement tests start from
 * one valid reply text and alter a single part of it, with the clock fixed so that expiry can be
 * compared exactly.
 */
#include <gtest/gtest.h>

#include "recordings/service/testdata/EndpointTesting.h"

namespace orvan {
namespace {

using testing::Endpoints;

// One hour before the "valid_until" of the sample reply, so that the sample itself stays below the
// 24-hour cap.
const TimePoint kNow = parseRFC3339("2024-05-01T10:00:00Z");

// The object is left open until the end, so `extra` is either empty or starts with a comma. The
// sample holds just the required keys.
std::string entitlement(const std::string& extra) {
    return R"({"user_id":"u1","identity":"tallwick","workspace_id":"w1","workspace_kind":"team","ios_access":true,
               "valid_until":"2024-05-01T11:00:00Z")" +
           extra + "}";
}

TEST(ServiceAccessEndpoints, ReadsCapabilitiesWithoutCredentials) {
    Endpoints e;
    const auto caps = e.call(e.client.capabilities(), 200,
                             R"({"available":true,"protocol_version":2,"range_upload":true,"transcription":false})");
    // Keys absent from the reply stay empty instead of becoming false, which keeps "not stated"
    // apart from "no".
    EXPECT_EQ(caps, (ServiceCapabilities{true, 2, true, false, std::nullopt, std::nullopt}));
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/capabilities"));
    EXPECT_EQ(e.sent().headers, (HTTPHeaders{{"X-Parvels-Library-Scope", "own"}, {"X-Orvan-Device", "dev-7"}}));
    EXPECT_THROW(
        e.call(e.client.capabilities(), 200, R"({"available":true,"protocol_version":2,"transcription":true})"),
        JsonError);
    const auto withAuth = e.call(e.client.capabilities(), 200,
                                 R"({"available":true,"protocol_version":2,"range_upload":true,"transcription":true,
                                     "live_transcription":true,"auth":{"tallwick":true,"portal_url":"http://example.com"}})");
    EXPECT_EQ(withAuth.auth->platform, true);
    // The address was decoded, but the accessor withholds it: plain "http" is accepted for the
    // local host only.
    EXPECT_EQ(withAuth.auth->portalURL(), std::nullopt);
}

TEST(ServiceAccessEndpoints, ValidatesServiceAddresses) {
    for (const char* accepted : {"https://any.example/portal?x=1", "http://localhost:3000/p", "http://127.0.0.1"})
        EXPECT_EQ(ServiceClient::validatedBaseURL(std::string(accepted)), accepted);
    // The scheme is compared as written, which is why "HTTPS" in capitals is refused.
    for (const char* refused : {"http://example.com", "http://", "not a url", "ftp://localhost", "HTTPS://a.example"})
        EXPECT_EQ(ServiceClient::validatedBaseURL(std::string(refused)), std::nullopt) << refused;
    EXPECT_EQ(ServiceClient::validatedBaseURL(std::nullopt), std::nullopt);
}

TEST(ServiceAccessEndpoints, TurnsTheEntitlementIntoAGrant) {
    Endpoints e;
    // withNow gives a changed copy; the client inside `e` keeps its own clock.
    const ServiceClient client = e.client.withNow([] { return kNow; });
    const AccessGrant grant =
        e.call(client.entitlement("tok"), 200,
               entitlement(R"(,"features":{"a":true,"b":false,"c":true},"native_authorization":"nat-secret",
                              "portal_url":"https://portal.example","read_only":null,"seat_until":"2024-06-01T00:00:00.5Z")"));
    EXPECT_EQ(e.sent().url, Endpoints::url("api/v1/me"));
    EXPECT_EQ(e.sent().headers, Endpoints::headers());
    EXPECT_EQ(grant.identity, (Identity{"u1", "w1"}));
    EXPECT_EQ(grant.validatedAt, kNow);
    EXPECT_EQ(grant.validUntil, parseRFC3339("2024-05-01T11:00:00Z"));
    EXPECT_TRUE(grant.iosAccess);
    EXPECT_EQ(grant.nativeAuthorization, "nat-secret");
    const AccountProfile& profile = *grant.account;
    EXPECT_EQ(profile.workspaceName, "Team");
    // A feature listed as false is treated like one not listed: "b" is missing from the set.
    EXPECT_EQ(profile.features, (std::set<std::string>{"a", "c"}));
    EXPECT_EQ(profile.portalURL, "https://portal.example");
    // An explicit null ("read_only") and an absent key both count as false.
    EXPECT_FALSE(profile.readOnly || profile.contentAdmin || profile.metered);
    EXPECT_EQ(profile.seatUntil, parseRFC3339("2024-06-01T00:00:00.5Z"));

    // Swaps the 20 characters of the sample's "valid_until" for another time of any length.
    const auto later = [&](const std::string& until) {
        std::string body = entitlement("");
        body.replace(body.find("2024-05-01T11:00:00Z"), 20, until);
        return e.call(client.entitlement("tok"), 200, body).validUntil;
    };
    // Seven days ahead is cut to 24 hours from now, whereas a time already past is kept as it is:
    // the grant takes the earlier of the two.
    EXPECT_EQ(later("2024-05-08T10:00:00Z"), kNow + std::chrono::hours(24));
    EXPECT_EQ(later("2024-04-01T10:00:00Z"), parseRFC3339("2024-04-01T10:00:00Z"));

    const auto name = [&](const std::string& kind, const std::string& extra) {
        std::string body = entitlement(extra);
        body.replace(body.find("\"team\""), 6, "\"" + kind + "\"");
        return e.call(client.entitlement("tok"), 200, body).account->workspaceName;
    };
    // Without a name the kind decides, and only the exact "team" gives "Team". A name that is
    // present wins even when it is empty.
    EXPECT_EQ(name("Team", ""), "Personal");
    EXPECT_EQ(name("personal", ""), "Personal");
    EXPECT_EQ(name("team", R"(,"workspace_name":"")"), "");

    for (const char* key : {"user_id", "identity", "workspace_id", "workspace_kind", "ios_access", "valid_until"}) {
        nlohmann::json body = parseJson(entitlement(""));
        body.erase(key);
        EXPECT_THROW(e.call(client.entitlement("tok"), 200, body.dump()), JsonError) << key;
    }
    // An optional time may be absent, but one that is present must be complete; a bare date fails
    // the whole reply.
    EXPECT_THROW(e.call(client.entitlement("tok"), 200, entitlement(R"(,"seat_until":"2024-06-01")")), JsonError);
}

}  // namespace
}  // namespace orvan
