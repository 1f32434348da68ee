/*
 * Checks how a platform error code becomes a message, a recovery action, a portal page and a
 * transient flag, and how the error itself is read from an HTTP reply. The first group builds
 * PlatformError directly from a code and optional detail; the second goes through the helpers
 * response() and reply() into PlatformError::fromReply. Money texts and Retry-After fields are
 * tested through their own free functions. The tests share constant tables and no mutable state,
 * so they can run in any order.
 */
#include "launcher/gateway/PlatformError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "launcher/foundation/OrvanEnvironment.h"
#include "os/http/HTTPRecords.h"

namespace orvan {
namespace {

// One expected row: the input code, then what PlatformError must derive from it when it has
// neither detail nor retry-after.
struct CodeRow {
    const char* code;
    // The whole en_US text, compared character for character, so a changed wording in the tables
    // must be changed here too.
    const char* message;
    // The action offered to the user. "signin" also steers PlatformProvider::sendAuthorized, which
    // repeats a request once with a new token on seeing it.
    const char* recovery;
    const char* page;
    // Not implied by the recovery: gateway_busy and service_restarting share their message and
    // "retry", yet only the second is transient. PlatformProvider::isRetryable relies on this
    // flag, so changing it changes which failures are repeated automatically.
    bool transient;
};

// One code per distinct row of the three tables, plus the edges named by the recovery and page tables.
const CodeRow kRows[] = {
    {"plan_account_required", "Refreshing your Orvan Account plan.", "refresh_plan", "credit", false},
    {"spending_paused", "Orvan Account has paused new requests for a moment. Try again later.", "retry", "credit",
     true},
    {"gateway_busy", "Orvan Account is busy. Try again later; an existing run will be resumed.", "retry", "credit",
     false},
    {"service_restarting", "Orvan Account is busy. Try again later; an existing run will be resumed.", "retry",
     "credit", true},
    {"result_expired", "This reply is no longer available from Orvan Account. Any saved partial text has been kept.",
     "retry", "credit", false},
    {"parent_budget_exceeded", "Not enough credit. Nothing was charged. Add credit in your Orvan Account.", "portal",
     "credit", false},
    {"entitlement_required",
     "Orvan is not connected to your Orvan Account. The connection was removed on the account page. Reconnect it to "
     "continue.",
     "portal", "apps", false},
    {"invalid_grant", "Sign in with your Orvan Account to use this action.", "signin", "settings", false},
    {"app_team_policy_unavailable", "Your plan\u2019s account cannot be used. Review it in your Orvan Account.",
     "portal", "credit", false},
    {"vision_model_required", "Choose a model with vision support in Settings \u2192 Models for this image action.",
     "models", "credit", false},
    {"price_stale", "This model is unavailable. Refresh the model library and pick another.", "models", "models",
     false},
    {"provider_refused", "The model refused this content.", "retry", "credit", false},
    {"output_incomplete",
     "The reply reached its allowed length. The text has been kept; continue from where it stopped.", "continue",
     "credit", false},
    {"invalid_structured_output", "The reply did not match the requested format.", "request", "credit", false},
    {"provider_rejected",
     "The model could not accept this request. Nothing was charged. Try another model or adjust the input.", "request",
     "credit", false},
    {"team_app_not_enabled",
     "Orvan is off for your team. Ask your team\u2019s owner to turn on Orvan for the team in Orvan Account.", "portal",
     "team?tab=apps", false},
    {"team_plan_required", "Your team\u2019s plan has ended. Ask the team\u2019s owner to renew it.", "portal",
     "team?tab=billing", false},
    {"organization_sso_reauthentication_required", "Sign in again with your team\u2019s Microsoft account.", "reauth",
     "credit", false},
    {"organization_sso_unavailable",
     "Your team\u2019s sign-in can\u2019t be checked right now. Your team\u2019s admin can check it in Orvan Account. "
     "Try again later.",
     "portal", "team?tab=signin", false},
    {"team_account_required", "Model speed is available to members of a team with an active plan.", "portal",
     "team?tab=billing", false},
    {"model_limit_exceeded",
     "This request exceeds the model\u2019s capabilities or limits. Change the request before retrying.", "request",
     "credit", false},
    {"outcome_unknown", "The outcome is unknown. Check the usage in your Orvan Account before starting another run.",
     "portal", "usage", false},
    {"operation_conflict", "The run identifier was reused with different content. Start a new run.", "retry", "credit",
     false},
    {"result_pending", "Orvan Account is temporarily unavailable. The existing operation may still finish.", "retry",
     "credit", true},
    {"usage_limit_reached",
     "You reached this month\u2019s usage limit. Change it in your Orvan Account. Nothing was charged.", "portal",
     "credit", false},
    // Codes no table names, including a known code in other letter case.
    {"brand_new_code", "Orvan Account could not finish the request (brand_new_code).", "retry", "credit", false},
    {"Rate_Limited", "Orvan Account could not finish the request (Rate_Limited).", "retry", "credit", false},
};

// Runs each row through the four lookups. EXPECT macros do not stop the test, so one run reports
// the mismatches of all rows, and the streamed code tells which row failed.
TEST(PlatformErrorTest, TablesGiveMessageRecoveryPageAndTransience) {
    for (const auto& row : kRows) {
        const PlatformError error(row.code);
        // The locale is fixed so that the result does not depend on the settings of the machine
        // running the test.
        EXPECT_EQ(error.errorDescription("en_US"), row.message) << row.code;
        EXPECT_EQ(error.recovery(), row.recovery) << row.code;
        EXPECT_EQ(error.portalPage(), row.page) << row.code;
        EXPECT_EQ(error.transient(), row.transient) << row.code;
    }
    EXPECT_TRUE(PlatformError("rate_limited").transient());
    EXPECT_TRUE(PlatformError::teamSignInCodes().contains("organization_sso_unavailable"));
    // Together with the line above this pins the size of the set but names just one member; adding
    // a code to the set means raising the number here.
    EXPECT_EQ(PlatformError::teamSignInCodes().size(), 3u);
    // what() returns a C string, so the texts are compared with STREQ; EXPECT_EQ would compare two
    // pointers. Without a detail, what() carries the same wording as the table's message.
    EXPECT_STREQ(PlatformError("model_hidden").what(),
                 "This model is unavailable. Refresh the model library and pick another.");
}

// usage_limit_reached is the code whose text depends on its detail: usage_type picks the noun,
// limit_units the sentence, and needed_units adds a closing sentence.
TEST(PlatformErrorTest, UsageLimitMessageIsComposedFromTheDetail) {
    // Takes the detail by value, so that each call below can pass a braced list and the lambda can
    // move it into the error.
    const auto message = [](PlatformError::Detail detail) {
        return PlatformError("usage_limit_reached", std::move(detail)).errorDescription("en_US");
    };
    // A limit of "0" means the kind of usage is switched off, which gets another sentence than a
    // limit that was used up.
    EXPECT_EQ(message({{"usage_type", "audio"}, {"limit_units", "0"}}),
              "Audio requests are turned off for this account. Change the limit in your Orvan Account. Nothing was "
              "charged.");
    // With a limit other than zero, here 5, the text speaks of a limit that was reached.
    EXPECT_EQ(message({{"usage_type", "audio"}, {"limit_units", "5"}}),
              "You reached this month\u2019s audio limit. Change it in your Orvan Account. Nothing was charged.");
    // "chat" has no noun of its own in the message, so the general word "Usage" takes its place.
    EXPECT_EQ(message({{"usage_type", "chat"}, {"limit_units", "0"}}),
              "Usage requests are turned off for this account. Change the limit in your Orvan Account. Nothing was "
              "charged.");
    // needed_units goes through the money conversion: 460800000 / 230400000 = 2, shown as 2.00
    // euros. No limit_units is given, so the text is the one for a limit reached.
    EXPECT_EQ(message({{"usage_type", "image"}, {"needed_units", "460800000"}}),
              "You reached this month\u2019s image limit. Change it in your Orvan Account. Nothing was charged. This "
              "request needs \u20AC2.00 of room.");
    // An amount that is not a number does not suppress the closing sentence; the conversion's
    // "Unavailable" is put in its place. The missing usage_type gives the general noun.
    EXPECT_EQ(message({{"needed_units", "lots"}}),
              "You reached this month\u2019s usage limit. Change it in your Orvan Account. Nothing was charged. This "
              "request needs Unavailable of room.");
}

// One euro is 230400000 units, so one cent is 2304000 units and half a cent 1152000. The inputs
// are decimal texts, and the quotient is rounded to two places.
TEST(PlatformErrorTest, EurosDividesInDecimalAndFormatsInTheLocale) {
    EXPECT_EQ(euros("230400000", "en_US"), "\u20AC1.00");
    EXPECT_EQ(euros("0", "en_US"), "\u20AC0.00");
    // Exact halves need decimal arithmetic. As a binary double 0.005 lies slightly above the half
    // and 0.015 slightly below, so they would round to 0.01 and 0.01 instead of 0.00 and 0.02.
    EXPECT_EQ(euros("1152000", "en_US"), "\u20AC0.00");  // 0.005 rounds half to even
    // One unit more than half a cent is no longer a tie, so it rounds up.
    EXPECT_EQ(euros("1152001", "en_US"), "\u20AC0.01");
    EXPECT_EQ(euros("3456000", "en_US"), "\u20AC0.02");  // 0.015 rounds half to even
    EXPECT_EQ(euros("-230400000", "en_US"), "-\u20AC1.00");
    EXPECT_EQ(euros("2.304e8", "en_US"), "\u20AC1.00");
    // 27 digits, more than a 64-bit integer can hold; the quotient is 10 to the power 18 and must
    // come out with every digit exact.
    EXPECT_EQ(euros("230400000000000000000000000", "en_US"), "\u20AC1,000,000,000,000,000,000.00");
    // A fraction of a unit is accepted. The locale decides the decimal comma, the place of the
    // sign and the no-break space before it.
    EXPECT_EQ(euros("115200000.5", "de_DE"), "0,50\u00A0\u20AC");
    // The whole text must be one number: no surrounding spaces, no decimal comma, no second sign,
    // at least one digit, and digits after an "e". The last entry is well formed, but its exponent
    // is too large.
    for (const char* bad : {"", "abc", "1,5", " 5", "5 ", "1e", "+-1", ".", "1e999999"}) {
        EXPECT_EQ(euros(bad, "en_US"), "Unavailable") << bad;
    }
}

TEST(PlatformErrorTest, PortalURLsFollowTheCodeAndTheTeamFlag) {
    const auto session = URL::parse("https://portal.example.com/");
    const auto text = [](const URL& url) { return url.str(); };
    // The team flag moves this code from the personal apps page to the apps tab of the team page.
    // The trailing slash of the address is not doubled before "#".
    EXPECT_EQ(text(PlatformError("entitlement_required").portalURL(true, session)),
              "https://portal.example.com/#/team?tab=apps");
    EXPECT_EQ(text(PlatformError("entitlement_required").portalURL(false, session)),
              "https://portal.example.com/#/apps");
    // This code's page already belongs to the team, so the flag makes no difference: both calls
    // give the same address.
    EXPECT_EQ(text(PlatformError("team_plan_required").portalURL(true, session)),
              "https://portal.example.com/#/team?tab=billing");
    EXPECT_EQ(text(PlatformError("team_plan_required").portalURL(false, session)),
              "https://portal.example.com/#/team?tab=billing");
    // With no session address given, the page is taken from the current environment instead.
    EXPECT_EQ(PlatformError("model_hidden").portalURL(std::nullopt), OrvanEnvironment::current().portalPage("models"));
}

TEST(PlatformErrorTest, EqualityCoversEveryField) {
    EXPECT_EQ(PlatformError("rate_limited", {{"a", "1"}}, 5.0), PlatformError("rate_limited", {{"a", "1"}}, 5.0));
    // The retry-after is left out here, and an absent value must differ from 5.0.
    EXPECT_NE(PlatformError("rate_limited", {{"a", "1"}}, 5.0), PlatformError("rate_limited", {{"a", "1"}}));
    // Same keys, different value: details are compared by content.
    EXPECT_NE(PlatformError("rate_limited", {{"a", "1"}}), PlatformError("rate_limited", {{"a", "2"}}));
}

// ---- Error replies ----

HTTPResponse response(int status, HTTPHeaders headers = {}) { return HTTPResponse{status, std::move(headers), ""}; }

// Builds an error from a raw reply. The body is copied byte for byte without requiring valid JSON,
// and the clock is fixed, so that a dated Retry-After would give the same result on every run.
PlatformError reply(int status, std::string_view body, HTTPHeaders headers = {}) {
    return PlatformError::fromReply(response(status, std::move(headers)), Bytes(body.begin(), body.end()),
                                    fromUnixSeconds(784111777));
}

// A code in the body wins over the status, either as the "error" string itself or as a string
// under error.code. Otherwise the status decides: 401 and 429 have codes of their own, 500 and 599
// give platform_unavailable, 400 and 404 give invalid_request. A numeric code such as 7 counts as
// no code.
TEST(PlatformErrorReplyTest, CodeComesFromTheBodyOrTheStatus) {
    struct Case {
        int status;
        const char* body;
        const char* code;
    };
    const Case cases[] = {
        {401, "", "auth_required"},
        {429, "", "rate_limited"},
        {500, "not json", "platform_unavailable"},
        {599, "[1,2]", "platform_unavailable"},
        {400, "", "invalid_request"},
        {404, "{}", "invalid_request"},
        {400, R"({"error":"quota_gone"})", "quota_gone"},
        {400, R"({"error":{"code":"model_retired"}})", "model_retired"},
        {400, R"({"error":{"code":7}})", "invalid_request"},
        {401, R"({"error":{"message":"x"}})", "auth_required"},
        {400, R"({"error":null})", "invalid_request"},
    };
    for (const auto& c : cases) {
        const auto error = reply(c.status, c.body);
        EXPECT_EQ(error.code(), c.code) << c.status << " " << c.body;
        // None of the cases carries a detail or a Retry-After header, so both must stay empty
        // whichever way the code was found.
        EXPECT_TRUE(error.detail().empty());
        EXPECT_FALSE(error.retryAfter());
    }
}

TEST(PlatformErrorReplyTest, DetailKeepsTextsAndNumbersAsText) {
    // The detail mixes the JSON types: strings, whole, fractional and negative numbers, booleans,
    // and the three kinds that have no short text.
    const auto error =
        reply(503, R"({"error":{"code":"provider_backoff","detail":{"region":"eu","wait":30,"on":true,"off":false,
                 "ratio":2.5,"neg":-4,"list":[1],"obj":{},"nothing":null}}})");
    EXPECT_EQ(error.code(), "provider_backoff");
    // Booleans become "1" and "0". The list, the object and the null are dropped, while their
    // neighbours are kept.
    const PlatformError::Detail expected{{"region", "eu"}, {"wait", "30"},   {"on", "1"},
                                         {"off", "0"},     {"ratio", "2.5"}, {"neg", "-4"}};
    EXPECT_EQ(error.detail(), expected);
    // A detail that is not an object is ignored.
    EXPECT_TRUE(reply(400, R"({"error":{"code":"x","detail":[1]}})").detail().empty());
}

TEST(PlatformErrorReplyTest, RetryAfterReadsSecondsOrAnHTTPDate) {
    // The reference instant for the dates below: 08:50:07 GMT is 30 seconds later.
    const TimePoint now = fromUnixSeconds(784111777);  // Sun, 06 Nov 1994 08:49:37 GMT
    struct Case {
        const char* field;
        // Empty when the field cannot be used, which differs from 0.0: a date already past gives
        // 0.0, whereas an impossible date such as 31 February or one without a zone gives nothing.
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"7", 7.0},
        {"1.5", 1.5},
        {"+2", 2.0},
        {"1e2", 100.0},
        {"-3", -3.0},
        {" 7", std::nullopt},
        {"7 ", std::nullopt},
        {"soon", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"Sun, 06 Nov 1994 08:50:07 GMT", 30.0},
        {"Sun, 06 Nov 1994 09:50:07 GMT+01:00", 30.0},
        {"Sun, 06 Nov 1994 08:00:00 GMT", 0.0},
        {"Sun, 31 Feb 1994 08:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:50:07", std::nullopt},
        // North American zone names: each the same instant, 30 seconds after `now`.
        {"Sun, 06 Nov 1994 04:50:07 EDT", 30.0},
        {"Sun, 06 Nov 1994 03:50:07 EST", 30.0},
        {"Sun, 06 Nov 1994 03:50:07 CDT", 30.0},
        {"Sun, 06 Nov 1994 02:50:07 CST", 30.0},
        {"Sun, 06 Nov 1994 02:50:07 MDT", 30.0},
        {"Sun, 06 Nov 1994 01:50:07 MST", 30.0},
        {"Sun, 06 Nov 1994 01:50:07 PDT", 30.0},
        {"Sun, 06 Nov 1994 00:50:07 PST", 30.0},
    };
    for (const auto& c : cases) {
        // A zone is applied before subtracting: 04:50:07 EDT is four hours behind GMT, thus
        // 08:50:07 GMT and 30 seconds. Plain numbers ignore `now` and must fill the whole field.
        EXPECT_EQ(parseGatewayRetryAfter(c.field, now), c.seconds) << c.field;
    }
    // Checks the full path: the header, found under its lower-case name, ends up in the error's
    // retry-after, while the empty body leaves the code to status 429.
    const auto error = PlatformError::fromReply(response(429, HTTPHeaders{{"retry-after", "7"}}), Bytes{}, now);
    EXPECT_EQ(error, PlatformError("rate_limited", {}, 7.0));
}

}  // namespace
}  // namespace orvan
