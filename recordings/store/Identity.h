#pragma once

// Who owns a recording: a user in a workspace of the service, the access the service last granted to it, and
// the account facts that came with that grant.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/Time.h"

namespace orvan {

// The owner of recordings. Two identities are equal when both ids are equal by canonical equivalence (a
// precomposed é equals e followed by a combining acute accent); case and spaces count.
struct Identity {
    std::string userID;
    std::string workspaceID;

    // The lowercase hexadecimal SHA-256 of workspaceID "/" userID, as the bytes stand (no normalisation): the
    // name of the identity's folder in the recording store and of its store key.
    std::string storageID() const;
    // The key of per-account choices: userID "|" workspaceID.
    std::string accountKey() const;
    // False when either id contains "/": two such identities could share one storageID.
    bool hasUnambiguousStorageID() const;

    bool operator==(const Identity& other) const;
    // True when both ids are the same bytes (no canonical equivalence).
    bool sameIDs(const Identity& other) const;
};

void to_json(nlohmann::ordered_json& j, const Identity& identity);
void from_json(const nlohmann::json& j, Identity& identity);

// The account and workspace facts the service reported for an identity.
struct AccountProfile {
    std::optional<std::string> email;
    std::optional<std::string> displayName;
    std::string identity;  // "tallwick" marks an account of the hosted service
    std::string workspaceName;
    std::string workspaceKind;  // "team", or a personal workspace
    std::optional<std::string> role;
    std::optional<TimePoint> seatUntil;
    std::optional<std::string> portalURL;
    bool readOnly = false;
    bool contentAdmin = false;
    bool metered = false;
    std::set<std::string> features;

    bool hosted() const { return identity == "tallwick"; }
    bool isTeam() const { return workspaceKind == "team"; }
    std::string kindLabel() const { return isTeam() ? "Team" : "Personal"; }
    // The role with its first character in upper case; absent for an absent or empty role.
    std::optional<std::string> roleLabel() const;
    // displayName when present (even empty), else email, else "Orvan Account".
    std::string displayLabel() const;

    bool operator==(const AccountProfile&) const = default;
};

void to_json(nlohmann::ordered_json& j, const AccountProfile& profile);
void from_json(const nlohmann::json& j, AccountProfile& profile);

// The access the service confirmed for an identity at one moment. `nativeAuthorization` is a credential: it
// is kept only where secrets are kept (a sealed file or the keychain) and never logged.
struct AccessGrant {
    Identity identity;
    TimePoint validatedAt;
    TimePoint validUntil;
    bool iosAccess = false;
    std::optional<std::string> nativeAuthorization;
    std::optional<AccountProfile> account;

    // Keeps validUntil at most 24 hours after validatedAt (an earlier validUntil is kept as given).
    static AccessGrant make(Identity identity, TimePoint validatedAt, TimePoint validUntil, bool iosAccess,
                            std::optional<std::string> nativeAuthorization, std::optional<AccountProfile> account);

    // iosAccess, and validatedAt <= at < validUntil.
    bool permits(TimePoint at) const;
    // Why the grant does not allow recording on the companion client; absent when it does. A seat's end is
    // written as an abbreviated date in `locale` and `timeZone` (ICU identifiers).
    std::optional<std::string> refusal(std::string_view locale, std::string_view timeZone) const;
};

void to_json(nlohmann::ordered_json& j, const AccessGrant& grant);
void from_json(const nlohmann::json& j, AccessGrant& grant);

// Fixed texts shown when the service refuses work.
struct AccessNotice {
    static constexpr std::string_view noCredit = "No credit left \u2014 add credit in your Orvan Account";
    static constexpr std::string_view readOnlySeat = "Your team seat is read-only. Ask your team admin for a seat.";
};

}  // namespace orvan
