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

// Its members have the account object's own names and types, so that the account implements it as it is.
class AccountViewSource {
public:
    virtual ~AccountViewSource() = default;

    // Where the account stands.
    virtual AccountPhase phase() const = 0;
    // The signed-in account's session; none while nobody is signed in.
    virtual const std::optional<CachedSession>& session() const = 0;
    // Why the last session ended; none otherwise.
    virtual const std::optional<AccountEnd>& ended() const = 0;
    // Why the last sign-in or restore failed; none otherwise.
    virtual const std::optional<SignInFailure>& failure() const = 0;

    // Starts a browser sign-in unless one runs; the views pass re-authentication off.
    virtual void beginSignIn(bool reauthenticate) = 0;
    // Ends the browser step of the running sign-in as if the person had closed it; nothing when none runs.
    virtual void cancelSignIn() = 0;

    // `callback` runs after phase, session, ended or failure took a different value.
    [[nodiscard]] virtual Observable::Subscription observe(std::function<void()> callback) = 0;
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
