/*
 * Pins the JSON forms, the proof key values and the error equality of the sign-in records. Replies
 * of the backend go through decodeServiceReply from raw bytes, while single records go through
 * jsonDecode from a parsed value. Where a record is written as well, it is read back and compared
 * with the original. Malformed input must end in a JsonError and not in a half-filled record.
 */
#include "core/service/SignInRecords.h"

#include <gtest/gtest.h>

#include <set>

#include "base/Json.h"
#include "core/service/ServiceDecoder.h"

namespace orvan {
namespace {

// Written here in upper case, while the JSON inputs below spell the same UUID in lower case, so
// comparisons with it also check that case is ignored on reading.
const UUID kID = *UUID::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");

TEST(DeviceIdentityTest, WritesAndReadsJSON) {
    DeviceIdentity named{kID, DeviceIdentity::Platform::macos, "Studio"};
    // The text is compared exactly: nlohmann::json sorts object keys, so "name" comes before
    // "platform" whatever order the writer sets them in.
    EXPECT_EQ(writeJson(nlohmann::json(named)),
              R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Studio","platform":"macos"})");
    DeviceIdentity unnamed{kID, DeviceIdentity::Platform::extension, std::nullopt};
    EXPECT_EQ(writeJson(nlohmann::json(unnamed)),
              R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","platform":"extension"})");

    EXPECT_EQ(jsonDecode<DeviceIdentity>(
                  parseJson(R"({"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","platform":"extension","name":null})")),
              unnamed);
    EXPECT_EQ(jsonDecode<DeviceIdentity>(nlohmann::json(named)), named);

    // In turn: no id, no platform, a platform in the wrong case, and an id that is not a UUID.
    for (const char* bad : {R"({"platform":"macos"})", R"({"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8"})",
                            R"({"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","platform":"macOS"})",
                            R"({"id":"not-a-uuid","platform":"macos"})"}) {
        EXPECT_THROW(jsonDecode<DeviceIdentity>(parseJson(bad)), JsonError) << bad;
    }
}

TEST(DeviceIdentityTest, PlatformRawValues) {
    EXPECT_EQ(DeviceIdentity::platformFromRawValue("macos"), DeviceIdentity::Platform::macos);
    EXPECT_EQ(DeviceIdentity::platformFromRawValue("ios"), DeviceIdentity::Platform::ios);
    EXPECT_EQ(DeviceIdentity::platformFromRawValue("extension"), DeviceIdentity::Platform::extension);
    // Neither case nor surrounding space is forgiven: " ios" with its leading blank is no match.
    for (const char* bad : {"macOS", "MACOS", "", " ios", "Extension"}) {
        EXPECT_EQ(DeviceIdentity::platformFromRawValue(bad), std::nullopt) << bad;
    }
}

TEST(PlatformTokenTest, DecodesStrictlyAndMeasuresRemainingTime) {
    const nlohmann::json full{{"access_token", "at"}, {"token_type", "Bearer"}, {"expires_at", "2024-05-01T12:00:00Z"},
                              {"client_id", "c"},     {"issuer", "iss"},        {"subject", "sub"}};
    const auto token = decodeServiceReply<PlatformToken>(toBytes(writeJson(full)));
    EXPECT_EQ(token.accessToken, "at");
    EXPECT_EQ(token.expiresAt, parseRFC3339("2024-05-01T12:00:00Z"));
    EXPECT_EQ(jsonDecode<PlatformToken>(nlohmann::json(token)), token);

    for (const char* key : {"access_token", "token_type", "expires_at", "client_id", "issuer", "subject"}) {
        // A new copy for each round, so exactly one key is missing at a time and a failure names
        // that key.
        auto partial = full;
        partial.erase(key);
        EXPECT_THROW(jsonDecode<PlatformToken>(partial), JsonError) << key;
    }
    auto badDate = full;
    // A blank in place of the "T" between date and time is enough to refuse the token.
    badDate["expires_at"] = "2024-05-01 12:00:00Z";
    EXPECT_THROW(jsonDecode<PlatformToken>(badDate), JsonError);

    EXPECT_EQ(token.remaining(token.expiresAt), 0.0);
    // Fractions of a second must survive: 1500 ms before expiry reads as 1.5, not 1.
    EXPECT_DOUBLE_EQ(token.remaining(token.expiresAt - std::chrono::milliseconds(1500)), 1.5);
    EXPECT_LT(token.remaining(token.expiresAt + std::chrono::seconds(1)), 0.0);
}

TEST(HandoffProofTest, FreshRandomValuesAndS256Challenge) {
    const HandoffProof a;
    const HandoffProof b;
    // A set drops duplicates, so four entries prove that both verifiers and both states differ
    // from one another.
    std::set<std::string> seen{a.verifier, a.state, b.verifier, b.state};
    EXPECT_EQ(seen.size(), 4u);
    for (const auto& text : seen) {
        // 32 bytes are 256 bits: 42 characters of 6 bits carry 252, and a 43rd carries the last 4.
        // Padding would make it 44.
        ASSERT_EQ(text.size(), 43u);
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
    }
    // The example pair of RFC 7636, appendix B.
    const HandoffProof known("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", "s");
    EXPECT_EQ(known.challenge(), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    EXPECT_EQ(HandoffProof::callback, "orvan://auth/callback");
    EXPECT_EQ(HandoffProof::callbackScheme, "orvan");
}

TEST(SignInErrorTest, Equality) {
    EXPECT_EQ(SignInError::failed("x"), SignInError::failed("x"));
    EXPECT_NE(SignInError::failed("x"), SignInError::failed("y"));
    EXPECT_EQ(SignInError::expired(), SignInError::expired());
    EXPECT_NE(SignInError::expired(), SignInError::cancelled());
    // Both texts are empty here, so the kind alone must tell the two apart.
    EXPECT_NE(SignInError::failed(""), SignInError::cancelled());
}

TEST(DeviceSignInTest, Decodes) {
    // The unknown key "extra" is ignored, the platform may be any text, and the date carries a
    // fraction of a second.
    const auto full = decodeServiceReply<DeviceSignIn>(toBytes(
        R"({"device_token":"dt","expires_at":"2025-01-01T00:00:00.250Z","email":"a@b.c","extra":1,
            "device":{"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","platform":"anything","platform_device":true}})"));
    EXPECT_EQ(full.deviceToken, "dt");
    EXPECT_EQ(full.email, "a@b.c");
    ASSERT_TRUE(full.device);
    EXPECT_EQ(full.device->id, kID);
    EXPECT_EQ(full.device->platform, "anything");
    EXPECT_EQ(full.device->name, std::nullopt);
    EXPECT_EQ(full.device->platformDevice, true);

    // A null device reads as absent, just like the keys left out.
    const auto minimal = decodeServiceReply<DeviceSignIn>(toBytes(R"({"device_token":"dt","device":null})"));
    EXPECT_EQ(minimal, (DeviceSignIn{"dt", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_THROW(decodeServiceReply<DeviceSignIn>(toBytes(R"({"email":"a@b.c"})")), JsonError);
    // An absent device is fine, but a device that is present must be valid: its bad id fails the
    // whole reply although the token is there.
    EXPECT_THROW(
        decodeServiceReply<DeviceSignIn>(toBytes(R"({"device_token":"dt","device":{"id":"x","platform":"p"}})")),
        JsonError);
}

}  // namespace
}  // namespace orvan
