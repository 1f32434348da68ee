/*
 * Checks PublicLinks against a fake transport: the address, method and body of its three requests,
 * which failures throw and which give none, the token rule of the reader address, and the sentence
 * for each kind of error. The fixture's grant and token are read again at each call, so a test can
 * withdraw them after `links` was built.
 */
#include "recordings/controller/PublicLinks.h"

#include <gtest/gtest.h>

#include "os/http/HTTP.h"
#include "recordings/controller/testdata/ServiceAccessTesting.h"
#include "recordings/service/ServiceError.h"

namespace orvan {
namespace {

using nlohmann::json;

// Without a token the key is left out of the reply and not set to null.
json linkReply(std::optional<std::string> token) {
    json link = {{"active", true},           {"expired", false},
                 {"can_manage", true},       {"include_transcript", true},
                 {"include_minutes", false}, {"created_at", "2026-01-05T10:00:00Z"}};
    if (token) link["token"] = *token;
    return link;
}

class PublicLinksTests : public testing::ServiceAccessTest {
protected:
    PublicLinks links{access()};
    const UUID recording = *UUID::parse("6F1C0B2A-3D4E-4F50-8A6B-7C8D9E0F1A2B");
    // Written out and not built from `recording`, so the comparison also checks that the id goes
    // into the path in upper case.
    const std::string path = "https://service.test/api/v1/recordings/6F1C0B2A-3D4E-4F50-8A6B-7C8D9E0F1A2B/public-link";
};

TEST_F(PublicLinksTests, TheLinkIsReadMadeAndTurnedOffOnTheRecordingsPath) {
    // "tok" is too short for a reader address, yet it is returned as it came: the token's form is
    // checked only in publicLinkURL.
    replyJSON(200, linkReply("tok"));
    auto link = run(links.loadPublicLink(recording));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->token, "tok");
    EXPECT_EQ(transport->lastRequest().url, path);
    EXPECT_EQ(transport->lastRequest().method, "GET");

    // A 201 is accepted just as the 200 of the other requests is.
    replyJSON(201, linkReply("new-token"));
    EXPECT_EQ(run(links.createPublicLink(recording)).token, "new-token");
    const HTTPRequest created = transport->lastRequest();
    EXPECT_EQ(created.method, "POST");
    EXPECT_EQ(created.headers.value("Content-Type"), "application/json");
    EXPECT_EQ(bodyOf(created), json({{"include_transcript", true}}));

    // False on purpose: the call still succeeds, because the flag is read and then ignored.
    replyJSON(200, {{"revoked", false}});
    run(links.turnOffPublicLink(recording));
    EXPECT_EQ(transport->lastRequest().method, "DELETE");
    EXPECT_EQ(transport->lastRequest().url, path);
}

TEST_F(PublicLinksTests, LoadingFailsQuietlyWhileMakingAndTurningOffThrow) {
    // Status 200, but most of a link's keys are missing. For loading, this gives none just as the
    // 500 below does.
    replyJSON(200, {{"active", true}});  // not a link
    EXPECT_EQ(run(links.loadPublicLink(recording)), std::nullopt);
    replyJSON(500, json::object());
    EXPECT_EQ(run(links.loadPublicLink(recording)), std::nullopt);

    replyJSON(403, {{"detail", {{"code", "public_links_disabled"}}}});
    EXPECT_THROW(run(links.createPublicLink(recording)), AssistantFailure);
    // The transport's error arrives with its own type, which publicLinkErrorText needs to choose
    // the words for an unreachable service.
    transport->fail(HTTPError(HTTPError::Kind::network, "gone"));
    EXPECT_THROW(run(links.turnOffPublicLink(recording)), HTTPError);

    // From here on there is first no grant and then no token, and the unchanged count at the end
    // shows that none of these calls got as far as a request.
    const std::size_t before = transport->requestCount();
    grant = false;
    EXPECT_EQ(run(links.loadPublicLink(recording)), std::nullopt);
    EXPECT_THROW(run(links.createPublicLink(recording)), ServiceError);
    token.reset();
    // The grant is given back so that the missing token alone causes the throw.
    grant = true;
    EXPECT_THROW(run(links.turnOffPublicLink(recording)), ServiceError);
    EXPECT_EQ(transport->requestCount(), before);
}

TEST_F(PublicLinksTests, TheReaderAddressNeedsAWellFormedToken) {
    // The shortest accepted length; `mixed` is the longest, 8 + 56 = 64, and holds both ends of
    // each allowed range along with "_" and "-".
    const std::string good32(32, 'a');
    const std::string mixed = "AZaz09_-" + std::string(56, 'x');  // 64
    EXPECT_EQ(links.publicLinkURL(good32), "https://backend.test/v1/public/" + good32);
    EXPECT_EQ(links.publicLinkURL(mixed), "https://backend.test/v1/public/" + mixed);
    // The first two miss the length by one on either side. The next three are 31 + 1 = 32
    // characters long, so only their last character can be the reason for the refusal.
    for (const std::string& bad : {std::string(31, 'a'), std::string(65, 'a'), std::string(31, 'a') + ".",
                                   std::string(31, 'a') + "=", std::string(31, 'a') + "/", std::string()})
        EXPECT_EQ(links.publicLinkURL(bad), std::nullopt) << bad;
}

TEST_F(PublicLinksTests, AFailureIsToldInWordsAndNeverAsARawCode) {
    const std::string made = "The link couldn’t be made.";
    const std::string off = "The link couldn’t be turned off.";
    struct Case {
        std::exception_ptr error;
        bool creating;
        std::string text;
    };
    // The first two share status 403 and differ in the code, which shows that the code is looked
    // at first. The last two, a rejected 418 and a plain runtime_error, have no words of their own
    // and end in the general sentence.
    const Case cases[] = {
        {std::make_exception_ptr(AssistantFailure("public_links_disabled", 403)), true,
         "Your workspace doesn’t allow public links."},
        {std::make_exception_ptr(AssistantFailure("forbidden", 403)), false,
         off + " Only the recording’s owner or a team admin can change its link."},
        {std::make_exception_ptr(AssistantFailure("recording_not_found", 404)), true,
         made + " This recording isn’t on your account yet."},
        {std::make_exception_ptr(AssistantFailure("request_failed", 500)), true, made + " Try again."},
        {std::make_exception_ptr(ServiceError::unauthorized()), false,
         off + " Your sign-in was not accepted. Sign in again with your Orvan Account."},
        {std::make_exception_ptr(ServiceError::unavailable()), true,
         made + " Orvan couldn’t be reached. Check the connection and try again."},
        {std::make_exception_ptr(HTTPError(HTTPError::Kind::timedOut, "slow")), true,
         made + " Orvan couldn’t be reached. Check the connection and try again."},
        {std::make_exception_ptr(ServiceError::rejected(418)), false, off + " Try again."},
        {std::make_exception_ptr(std::runtime_error("odd")), false, off + " Try again."},
    };
    // The expected text is printed with a mismatch to tell which row failed.
    for (const Case& c : cases) EXPECT_EQ(PublicLinks::publicLinkErrorText(c.error, c.creating), c.text) << c.text;
}

}  // namespace
}  // namespace orvan
