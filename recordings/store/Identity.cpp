/*
 * Derives storage keys from a user id and a workspace id, compares such pairs, and turns identity,
 * profile and access grant into JSON and back. A grant is built by make, which limits how long it
 * lasts; permits then answers whether it holds at a given time, and refusal picks the message for
 * an account without iOS access from the profile kept in the grant.
 */
#include "recordings/store/Identity.h"

#include <memory>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "base/Encoding.h"
#include "base/Text.h"
#include "os/crypto/Crypto.h"
#include "recordings/store/StoreJson.h"

namespace orvan {

// The order and the separator are part of the hash input: changing either gives the same account
// another id, and anything filed under the old id is no longer found.
std::string Identity::storageID() const {
    std::string joined;
    joined.reserve(workspaceID.size() + 1 + userID.size());
    joined += workspaceID;
    joined += '/';
    joined += userID;
    return hexEncode(crypto::sha256(std::string_view(joined)));
}

std::string Identity::accountKey() const { return userID + "|" + workspaceID; }

// Workspace a/b with user c and workspace a with user b/c both join to a/b/c and so share a
// storage id; without a slash in either id the split is certain.
bool Identity::hasUnambiguousStorageID() const {
    return userID.find('/') == std::string::npos && workspaceID.find('/') == std::string::npos;
}

// Compares bytes, as storageID hashes them. Ids that differ only in Unicode form are equal under
// operator== but not here, and have different storage ids.
bool Identity::sameIDs(const Identity& other) const {
    return userID == other.userID && workspaceID == other.workspaceID;
}

// An accented letter written as one code point or as a letter with a combining mark counts as the
// same; equal bytes skip the normalizing.
bool Identity::operator==(const Identity& other) const {
    const auto same = [](const std::string& a, const std::string& b) { return a == b || text::nfc(a) == text::nfc(b); };
    return same(userID, other.userID) && same(workspaceID, other.workspaceID);
}

void to_json(nlohmann::ordered_json& j, const Identity& identity) {
    j = nlohmann::ordered_json::object();
    j["userID"] = identity.userID;
    j["workspaceID"] = identity.workspaceID;
}

void from_json(const nlohmann::json& j, Identity& identity) {
    identity.userID = jsonRequire<std::string>(j, "userID");
    identity.workspaceID = jsonRequire<std::string>(j, "workspaceID");
}

std::optional<std::string> AccountProfile::roleLabel() const {
    if (!role || role->empty()) return std::nullopt;
    // The first character a reader sees: the first scalar with the marks that follow it.
    const std::string first = text::graphemePrefix(*role, 1);
    // The rest is cut at the byte length of the original character, since its uppercase form may
    // be longer or shorter.
    return text::uppercased(first, "") + role->substr(first.size());
}

std::string AccountProfile::displayLabel() const {
    if (displayName) return *displayName;
    if (email) return *email;
    return "Orvan Account";
}

void to_json(nlohmann::ordered_json& j, const AccountProfile& p) {
    j = nlohmann::ordered_json::object();
    if (p.email) j["email"] = *p.email;
    if (p.displayName) j["displayName"] = *p.displayName;
    j["identity"] = p.identity;
    j["workspaceName"] = p.workspaceName;
    j["workspaceKind"] = p.workspaceKind;
    if (p.role) j["role"] = *p.role;
    if (p.seatUntil) j["seatUntil"] = storejson::date(*p.seatUntil);
    if (p.portalURL) j["portalURL"] = *p.portalURL;
    j["readOnly"] = p.readOnly;
    j["contentAdmin"] = p.contentAdmin;
    j["metered"] = p.metered;
    // Made even for an empty set, because reading requires the key; the set's order keeps the
    // output the same for the same features.
    j["features"] = nlohmann::ordered_json::array();
    for (const auto& f : p.features) j["features"].push_back(f);
}

void from_json(const nlohmann::json& j, AccountProfile& p) {
    p.email = jsonOptional<std::string>(j, "email");
    p.displayName = jsonOptional<std::string>(j, "displayName");
    p.identity = jsonRequire<std::string>(j, "identity");
    p.workspaceName = jsonRequire<std::string>(j, "workspaceName");
    p.workspaceKind = jsonRequire<std::string>(j, "workspaceKind");
    p.role = jsonOptional<std::string>(j, "role");
    p.seatUntil = storejson::optional(j, "seatUntil", storejson::readDate);
    p.portalURL = jsonOptional<std::string>(j, "portalURL");
    p.readOnly = jsonRequire<bool>(j, "readOnly");
    p.contentAdmin = jsonRequire<bool>(j, "contentAdmin");
    p.metered = jsonRequire<bool>(j, "metered");
    const auto features = jsonRequire<std::vector<std::string>>(j, "features");
    p.features = std::set<std::string>(features.begin(), features.end());
}

AccessGrant AccessGrant::make(Identity identity, TimePoint validatedAt, TimePoint validUntil, bool iosAccess,
                              std::optional<std::string> nativeAuthorization, std::optional<AccountProfile> account) {
    // A grant lasts 24 hours at most: a validUntil three days after validatedAt is cut to one day,
    // one two hours after it stands.
    const TimePoint cap = validatedAt + std::chrono::seconds(86400);
    AccessGrant grant;
    grant.identity = std::move(identity);
    grant.validatedAt = validatedAt;
    grant.validUntil = cap < validUntil ? cap : validUntil;
    grant.iosAccess = iosAccess;
    grant.nativeAuthorization = std::move(nativeAuthorization);
    grant.account = std::move(account);
    return grant;
}

// The window includes validatedAt and excludes validUntil; a clock set back before validatedAt is
// refused as well.
bool AccessGrant::permits(TimePoint at) const { return iosAccess && at >= validatedAt && at < validUntil; }

namespace {

std::string abbreviatedDate(TimePoint time, std::string_view locale, std::string_view timeZone) {
    icu::Locale loc(std::string(locale).c_str());
    if (loc.isBogus()) loc = icu::Locale::getRoot();
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, loc));
    // The first ten characters of an RFC 3339 time are its date, as year, month and day.
    if (!format) return formatRFC3339(time).substr(0, 10);
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(std::string(timeZone.empty() ? "UTC" : timeZone))));
    // The format takes ownership of the zone, hence the release.
    format->adoptTimeZone(zone.release());
    const double millis = toUnixSeconds(time) * 1000.0;
    icu::UnicodeString out;
    format->format(millis, out);
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

}  // namespace

// Goes from the general case to the particular, and the check for a missing account guards the
// ones after it. A grant with iosAccess gives no message even outside its time window; permits
// covers that.
std::optional<std::string> AccessGrant::refusal(std::string_view locale, std::string_view timeZone) const {
    if (iosAccess) return std::nullopt;
    if (!account) return "This account does not currently have iOS access.";
    if (account->identity != "tallwick")
        return "This Orvan server is the Community edition, which has no iOS access. The app works with hosted Orvan, "
               "where your Orvan Account signs you in.";
    if (account->workspaceKind != "team" || !account->readOnly)
        return "This account does not currently have iOS access. Check your workspace in your Orvan Account.";
    // Measured against the time of validation, not the clock now; a seat that ended at that very
    // moment counts as ended.
    if (account->seatUntil && *account->seatUntil <= validatedAt)
        return "Your seat in " + account->workspaceName + " ended on " +
               abbreviatedDate(*account->seatUntil, locale, timeZone) + ". Ask your team admin to renew it.";
    return "Your seat in " + account->workspaceName +
           " is read-only. Ask your team admin for a seat before recording on iOS.";
}

void to_json(nlohmann::ordered_json& j, const AccessGrant& g) {
    j = nlohmann::ordered_json::object();
    j["identity"] = g.identity;
    j["validatedAt"] = storejson::date(g.validatedAt);
    j["validUntil"] = storejson::date(g.validUntil);
    j["iosAccess"] = g.iosAccess;
    if (g.nativeAuthorization) j["nativeAuthorization"] = *g.nativeAuthorization;
    if (g.account) j["account"] = *g.account;
}

void from_json(const nlohmann::json& j, AccessGrant& g) {
    g.identity = jsonRequire<Identity>(j, "identity");
    g.validatedAt = storejson::require(j, "validatedAt", storejson::readDate);
    g.validUntil = storejson::require(j, "validUntil", storejson::readDate);
    g.iosAccess = jsonRequire<bool>(j, "iosAccess");
    g.nativeAuthorization = jsonOptional<std::string>(j, "nativeAuthorization");
    g.account = jsonOptional<AccountProfile>(j, "account");
}

}  // namespace orvan
