/*
 * Checks the stored form of CachedSession, from its exact JSON text to the key it is kept under,
 * and the value types that report why a sign-in failed or a session ended. The storage test works
 * on in-memory defaults, so it leaves the machine's own settings alone. The session tests start
 * from one complete session and clear fields where they need a sparser one.
 */
#include "account/session/CachedSession.h"

#include <gtest/gtest.h>

#include "account/session/AccountStates.h"
#include "base/Bytes.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {
namespace {

// Has every optional field set, so that a field lost in a round trip shows up as an inequality.
CachedSession fullSession() {
    return CachedSession{.issuer = "https://id.example",
                         .subject = "person-1",
                         .email = "a@example.com",
                         .displayName = "Ada",
                         .platformAPI = *URL::parse("https://platform.example/api"),
                         .deviceID = "device-9"};
}

TEST(CachedSessionTest, WritesPresentFieldsOnlyAndReadsThemBack) {
    CachedSession bare = fullSession();
    bare.email.reset();
    bare.displayName.reset();
    bare.deviceID.reset();
    // Compares the text itself, which fixes the order of the members and shows that absent fields
    // are left out rather than written as null.
    EXPECT_EQ(bare.encoded(),
              R"({"issuer":"https://id.example","subject":"person-1","platformAPI":"https://platform.example/api"})");
    EXPECT_EQ(CachedSession::decode(bare.encoded()), bare);
    EXPECT_EQ(CachedSession::decode(fullSession().encoded()), fullSession());
}

TEST(CachedSessionTest, DecodesOnlySoundRecords) {
    // Each row pairs a record with whether it must load. The text is added to the failure message,
    // since the loop would otherwise not tell which row failed.
    const struct {
        const char* text;
        bool loads;
    } cases[] = {
        {R"({"issuer":"i","subject":"s","platformAPI":"https://p.example","email":null,"deviceID":null,"x":1})", true},
        {R"({"issuer":"i","subject":"s"})", false},                                       // no platform address
        {R"({"issuer":"i","subject":"s","platformAPI":"not a url"})", false},             // not a URL
        {R"({"issuer":"i","subject":"s","platformAPI":"http://p.example"})", false},      // the token in clear text
        {R"({"issuer":"i","subject":"s","platformAPI":"http://127.0.0.1:8090"})", true},  // the local backend
        {R"({"issuer":1,"subject":"s","platformAPI":"https://p.example"})", false},       // wrong type
        {R"({"issuer":"i","subject":"s","platformAPI":"https://p.example","email":3})", false},
        {R"(["issuer"])", false},
        {"not json", false},
    };
    for (const auto& c : cases) EXPECT_EQ(CachedSession::decode(c.text).has_value(), c.loads) << c.text;
}

TEST(CachedSessionTest, StoresUnderItsKeyAndRemovesWhenNone) {
    auto defaults = UserDefaults::inMemory();
    // This text is not JSON, so the one entry serves twice: as the record of another environment
    // and as data that cannot be decoded.
    defaults->set("orvan.session.v1", toBytes("staging record"));
    CachedSession::store(*defaults, "orvan.session.v1.production", fullSession());
    EXPECT_EQ(CachedSession::load(*defaults, "orvan.session.v1.production"), fullSession());
    // The other environment's record is neither read nor touched; undecodable data stays.
    EXPECT_EQ(CachedSession::load(*defaults, "orvan.session.v1"), std::nullopt);
    EXPECT_TRUE(defaults->contains("orvan.session.v1"));
    // Storing no session has to remove the key itself, not leave an empty value that contains
    // would still report.
    CachedSession::store(*defaults, "orvan.session.v1.production", std::nullopt);
    EXPECT_FALSE(defaults->contains("orvan.session.v1.production"));
}

// OrvanAccount::change skips the assignment and the notification when old and new values are
// equal, so an equality blind to deviceID would make it drop a session that differs only there.
TEST(CachedSessionTest, EqualityCountsTheDevice) {
    CachedSession withoutDevice = fullSession();
    withoutDevice.deviceID.reset();
    EXPECT_NE(withoutDevice, fullSession());
}

TEST(AccountStatesTest, FailuresCompareTheirTextAndEndReasonsAreExact) {
    EXPECT_EQ(SignInFailure::failed("a"), SignInFailure::failed("a"));
    EXPECT_NE(SignInFailure::failed("a"), SignInFailure::failed("b"));
    EXPECT_EQ(SignInFailure::cancelled(), SignInFailure::cancelled());
    EXPECT_NE(SignInFailure::expired(), SignInFailure::storage());
    EXPECT_EQ(accountEndReason("ended_at_tallwick"), PlatformTokenBroker::EndReason::endedAtPlatform);
    EXPECT_EQ(accountEndReason("device_removed"), PlatformTokenBroker::EndReason::deviceRemoved);
    // Matching is by exact text, so a capital letter is enough to give no reason. OrvanAccount
    // relies on that empty result to substitute a reason of its own.
    EXPECT_EQ(accountEndReason("Revoked"), std::nullopt);
    EXPECT_EQ(accountEndReason(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace orvan
