/*
 * Checks the hashing and equality of identities, the validity window of grants, the refusal
 * sentences, the profile labels and the JSON forms. Times come from one helper that counts seconds
 * from the 2001 reference date, so the same numbers can stand in the JSON text and in the
 * expectations. The shared profile is a read-only team seat of the hosted service, and the tests
 * change single fields of it to reach one branch after another. Expected hashes are computed
 * through the crypto and hex helpers instead of being written out.
 */
#include "recordings/store/Identity.h"

#include <gtest/gtest.h>

#include "base/Encoding.h"
#include "base/Json.h"
#include "os/crypto/Crypto.h"
#include "recordings/store/StoreJson.h"

namespace orvan {
namespace {

TimePoint at(double referenceSeconds) { return fromReferenceSeconds(referenceSeconds); }

// The workspace comes first in the hashed text, so swapping the two ids gives another folder.
// Empty ids are still hashed, as the lone separator "/".
TEST(IdentityTests, StorageIDHashesWorkspaceSlashUserAsTheBytesStand) {
    EXPECT_EQ((Identity{"", ""}.storageID()), hexEncode(crypto::sha256(std::string_view("/"))));
    EXPECT_EQ((Identity{"u", "w"}.storageID()), hexEncode(crypto::sha256(std::string_view("w/u"))));
    EXPECT_NE((Identity{"u", "w"}.storageID()), (Identity{"w", "u"}.storageID()));
    // Canonically equal ids are one identity but keep their own bytes in the folder name.
    const Identity composed{"caf\u00e9", "w"};
    const Identity decomposed{"cafe\u0301", "w"};
    // Equality goes by canonical equivalence, while the hash on the next line goes by bytes: one
    // identity can therefore have two storage folders, depending on how its é was encoded.
    EXPECT_EQ(composed, decomposed);
    EXPECT_NE(composed.storageID(), decomposed.storageID());
    EXPECT_NE((Identity{"Ana", "w"}), (Identity{"ana", "w"}));
    EXPECT_EQ(composed.accountKey(), "caf\u00e9|w");
    EXPECT_FALSE((Identity{"b/c", "a"}.hasUnambiguousStorageID()));
    // Both sides hash the text "a/b/c", which is the collision that hasUnambiguousStorageID
    // reports.
    EXPECT_EQ((Identity{"b/c", "a"}.storageID()), (Identity{"c", "a/b"}.storageID()));
}

AccountProfile teamProfile() {
    AccountProfile p;
    p.identity = "tallwick";
    p.workspaceName = "Acme";
    p.workspaceKind = "team";
    p.readOnly = true;
    return p;
}

// The 24-hour cap belongs to make and not to decoding: three days become 86400 seconds when made,
// but a stored 259200 is read back unchanged.
TEST(IdentityTests, GrantCapsValidityAtADayOnlyWhenMade) {
    const Identity id{"u", "w"};
    EXPECT_EQ(AccessGrant::make(id, at(0), at(3 * 86400), true, {}, {}).validUntil, at(86400));
    EXPECT_EQ(AccessGrant::make(id, at(0), at(3600), true, {}, {}).validUntil, at(3600));
    // An end before the start is kept as given; no moment satisfies validatedAt <= at < validUntil
    // for such a grant, so it permits nothing.
    EXPECT_EQ(AccessGrant::make(id, at(100), at(50), true, {}, {}).validUntil, at(50));
    const auto decoded = jsonDecode<AccessGrant>(parseJson(
        R"({"identity":{"userID":"u","workspaceID":"w"},"validatedAt":0,"validUntil":259200,"iosAccess":true})"));
    EXPECT_EQ(decoded.validUntil, at(259200));
    // The window is half open: second 10 is inside, second 20 is already outside. Without
    // iosAccess even a moment in the middle is refused.
    const auto grant = AccessGrant::make(id, at(10), at(20), true, {}, {});
    EXPECT_TRUE(grant.permits(at(10)));
    EXPECT_FALSE(grant.permits(at(20)));
    EXPECT_FALSE(grant.permits(at(9)));
    EXPECT_FALSE(AccessGrant::make(id, at(10), at(20), false, {}, {}).permits(at(15)));
}

TEST(IdentityTests, RefusalSentences) {
    struct Case {
        const char* name;
        bool ios;
        std::optional<AccountProfile> account;
        std::optional<std::string> expected;
    };
    AccountProfile community = teamProfile();
    // The comparison with "tallwick" is case-sensitive, so a capital T already makes the account
    // count as not hosted.
    community.identity = "Tallwick";
    AccountProfile personal = teamProfile();
    // Only the exact word "team" makes a team, so this profile gets the general sentence although
    // it is still read-only.
    personal.workspaceKind = "Team";
    AccountProfile writable = teamProfile();
    writable.readOnly = false;
    AccountProfile ended = teamProfile();
    // The grants below are validated at second 1000. A seat ending at that very second counts as
    // ended, while one ending at 1001 still gets the read-only sentence.
    ended.seatUntil = at(1000);
    AccountProfile endsLater = teamProfile();
    endsLater.seatUntil = at(1001);
    const std::string check =
        "This account does not currently have iOS access. Check your workspace in your Orvan Account.";
    const std::string readOnly =
        "Your seat in Acme is read-only. Ask your team admin for a seat before recording on iOS.";
    const std::vector<Case> cases = {
        {"ios access", true, std::nullopt, std::nullopt},
        {"no account", false, std::nullopt, "This account does not currently have iOS access."},
        {"community", false, community,
         "This Orvan server is the Community edition, which has no iOS access. The app works with hosted Orvan, where "
         "your Orvan Account signs you in."},
        {"personal", false, personal, check},
        {"writable team", false, writable, check},
        {"seat ended at validation", false, ended,
         "Your seat in Acme ended on Jan 1, 2001. Ask your team admin to renew it."},
        {"seat ends later", false, endsLater, readOnly},
        {"no seat end", false, teamProfile(), readOnly},
    };
    for (const Case& c : cases) {
        const auto grant = AccessGrant::make(Identity{"u", "w"}, at(1000), at(2000), c.ios, {}, c.account);
        EXPECT_EQ(grant.refusal("en_US", "UTC"), c.expected) << c.name;
    }
}

TEST(IdentityTests, ProfileLabelsAndStrictDecoding) {
    AccountProfile p = teamProfile();
    p.role = "admin";
    EXPECT_EQ(p.roleLabel(), "Admin");
    p.role = "\u00e9diteur";
    // The é takes two bytes in UTF-8, so the label has to raise a whole character and not just the
    // first byte.
    EXPECT_EQ(p.roleLabel(), "\u00c9diteur");
    p.role = "";
    EXPECT_EQ(p.roleLabel(), std::nullopt);
    p.displayName = "";
    p.email = "a@b.c";
    // A present but empty display name wins over the email; only an absent one lets the email
    // through.
    EXPECT_EQ(p.displayLabel(), "");
    p.displayName.reset();
    EXPECT_EQ(p.displayLabel(), "a@b.c");
    p.email.reset();
    EXPECT_EQ(p.displayLabel(), "Orvan Account");
    p.workspaceKind = "TEAM";
    EXPECT_EQ(p.kindLabel(), "Personal");

    AccountProfile full = teamProfile();
    full.email = "a@b.c";
    full.seatUntil = at(12.5);
    full.portalURL = "https://example.com/account";
    full.features = {"x", "y"};
    nlohmann::ordered_json encoded = full;
    // The round trip goes through the store's own writer, which escapes slashes as the next check
    // shows; parsing has to turn them back for the profiles to be equal.
    EXPECT_EQ(jsonDecode<AccountProfile>(parseJson(storejson::write(encoded))), full);
    EXPECT_NE(storejson::write(encoded).find(R"("portalURL":"https:\/\/example.com\/account")"), std::string::npos);
    // The features key is required: leaving it out throws and does not decode as an empty set.
    encoded.erase("features");
    EXPECT_THROW(jsonDecode<AccountProfile>(parseJson(encoded.dump())), JsonError);
}

}  // namespace
}  // namespace orvan
