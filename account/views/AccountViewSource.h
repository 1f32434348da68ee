#pragma once

// What the account's views (the account pane and the sign-in gate) read of the one account object and what
// they ask of it, plus the account portal's addresses they open. The account object implements
// AccountViewSource; the views never reach further into it. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "account/session/AccountStates.h"
#include "account/session/CachedSession.h"
#include "base/Observable.h"
#include "base/URL.h"

namespace orvan {

class PlatformProvider;

class AccountViewSource {
public:
    virtual ~AccountViewSource() = default;

    // Where the account stands.
    virtual AccountPhase phase() const = 0;
    // Why the last sign-in or restore failed; none otherwise.
    virtual std::optional<SignInFailure> failure() const = 0;
    // Why the last session ended; none otherwise.
    virtual std::optional<AccountEnd> ended() const = 0;
    // The signed-in account's session; none while nobody is signed in.
    virtual std::optional<CachedSession> session() const = 0;

    // Starts the browser sign-in with re-authentication off. The views call it only when no sign-in runs.
    virtual void signIn() = 0;
    // Cancels the browser sign-in that waits for the browser; nothing when none is held.
    virtual void cancelSignIn() = 0;

    // Notified after any of phase, failure, ended or session changed.
    virtual Observable& changes() = 0;
};

// The account portal's addresses (the launcher model gateway's portal, portalPage and appsPage).
struct AccountPortalLinks {
    std::function<URL()> portal;
    // The portal page of that name ("settings", "credit").
    std::function<URL(std::string_view page)> page;
    // The apps page: the team page's apps tab for a team, the personal apps page otherwise.
    std::function<URL(bool team)> apps;

    // The launcher model gateway's addresses; the gateway outlives the links.
    static AccountPortalLinks of(const PlatformProvider& gateway);
};

}  // namespace orvan
