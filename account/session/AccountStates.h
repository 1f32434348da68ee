#pragma once

// The account's small value types: where the sign-in stands, why the last sign-in failed, why the session
// ended; and the reading of the service's end reasons.

#include <optional>
#include <string>
#include <string_view>

#include "core/service/PlatformTokenBroker.h"

namespace orvan {

// Where the account stands.
enum class AccountPhase { restoring, signedOut, signingIn, signedIn };

// Why the last sign-in failed. Equal when the case is equal and, for `failed`, the text too.
class SignInFailure {
public:
    enum class Case {
        failed,
        cancelled,
        notConnected,
        appNotConnected,
        emailUnverified,
        expired,
        thisMacRemoved,
        storage
    };

    static SignInFailure failed(std::string text) { return SignInFailure(Case::failed, std::move(text)); }
    static SignInFailure cancelled() { return SignInFailure(Case::cancelled); }
    static SignInFailure notConnected() { return SignInFailure(Case::notConnected); }
    static SignInFailure appNotConnected() { return SignInFailure(Case::appNotConnected); }
    static SignInFailure emailUnverified() { return SignInFailure(Case::emailUnverified); }
    static SignInFailure expired() { return SignInFailure(Case::expired); }
    static SignInFailure thisMacRemoved() { return SignInFailure(Case::thisMacRemoved); }
    static SignInFailure storage() { return SignInFailure(Case::storage); }

    Case kind() const noexcept { return kind_; }
    // The text of a `failed` failure; empty for the other cases.
    const std::string& text() const noexcept { return text_; }

    bool operator==(const SignInFailure& other) const noexcept {
        return kind_ == other.kind_ && (kind_ != Case::failed || text_ == other.text_);
    }

private:
    explicit SignInFailure(Case kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}

    Case kind_;
    std::string text_;
};

// Why the session ended.
enum class AccountEnd { signedOutEverywhere, thisMacRemoved, ended };

// The end reason the service names in the "reason" member of an error's detail: the six wire texts
// ("device_removed", "signed_out", "ended_at_tallwick", "idle", "replaced", "revoked"), compared exactly;
// anything else (or no text) is no reason, and the caller takes its own fallback.
std::optional<PlatformTokenBroker::EndReason> accountEndReason(std::optional<std::string_view> text) noexcept;

}  // namespace orvan
