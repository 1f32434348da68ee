#pragma once

// The sign-in gate: what stands in for a main window's or the launcher panel's content while nobody is
// signed in. SignInGateContent says, as a pure function of where the account and the launcher stand, which
// card or hero shows with which texts and buttons; SignInGateModel reads those values from the account and
// the launcher state, follows their changes and carries out the buttons' actions. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "account/session/AccountStates.h"
#include "account/views/AccountViewSource.h"
#include "base/Observable.h"
#include "ui/design/OrvanButtonStyle.h"
#include "ui/design/OrvanPalette.h"

namespace orvan {

// What the gate reads when it is drawn.
struct SignInGateInputs {
    AccountPhase phase = AccountPhase::signedOut;
    std::optional<AccountEnd> ended;
    std::optional<SignInFailure> failure;
    bool busy = false;                        // the launcher state's accountBusy
    bool signedIn = false;                    // the launcher state's signedIn
    std::optional<std::string> computerName;  // this computer's name as the system gives it
    std::string portalHost;                   // the production account portal's host name
    // The running sign-in's page, when the desktop could not open it in a browser.
    std::optional<std::string> unopenedPage;
    // What the recordings say of a recording the end of access cut short (its audio waits for the sign-in).
    std::optional<std::string> recordingNote;
};

struct SignInGateContent {
    enum class Kind { card, hero, spinner };
    enum class Action { signIn, cancel, openAccount, openApps, create, copyAddress };

    struct Button {
        std::string label;
        OrvanButtonKind kind = OrvanButtonKind::primary;
        bool enabled = true;
        Action action = Action::signIn;
        bool operator==(const Button&) const = default;
    };

    Kind kind = Kind::hero;
    // Cards only: the symbol at the title and its tint.
    std::string icon;
    OrvanColor tint = OrvanColor::textTertiary;
    std::string title;
    std::string body;
    // The signing-in card shows the woven caravan strip between body and buttons.
    bool caravan = false;
    // An address to open by hand, shown selectable between body and buttons.
    std::optional<std::string> address;
    std::vector<Button> buttons;
    std::string footer;

    bool operator==(const SignInGateContent&) const = default;

    // The first rule that holds: a sign-in in progress, then an end, then a failure, then a busy launcher
    // (the spinner), else the welcome hero.
    static SignInGateContent of(const SignInGateInputs& inputs);
};

// The gate's own words besides the content's.
struct SignInGateTexts {
    static constexpr const char* brand = "Orvan";      // at the footer's trailing end
    static constexpr const char* loading = "Loading";  // the spinner, to assistive technologies
};

// The launcher state's part of what the gate reads.
class SignInGateLauncher {
public:
    virtual ~SignInGateLauncher() = default;
    virtual bool busy() const = 0;
    virtual bool signedIn() const = 0;
    // The selected payer is an organization (the apps page is then the team's).
    virtual bool teamPayer() const = 0;
    // Starts a sign-in through the launcher state, which ignores it while its account is busy or a sign-in runs.
    virtual void signIn() = 0;
    // `callback` runs after busy, signedIn or the selected payer changed.
    [[nodiscard]] virtual Observable::Subscription observe(std::function<void()> callback) = 0;
};

class SignInGateModel {
public:
    struct Environment {
        AccountViewSource& account;
        SignInGateLauncher& launcher;
        AccountPortalLinks portal;
        std::function<void(const URL&)> openURL;
        std::function<std::optional<std::string>()> computerName;
        // The production account portal's host name, whatever the build's environment.
        std::string portalHost = productionPortalHost();
        // The running sign-in's page when the desktop could not open it, and its changes; Copy puts the
        // address on the clipboard.
        std::function<std::optional<std::string>()> unopenedPage;
        const Observable* unopenedPageChanges = nullptr;
        std::function<void(const std::string&)> copyText;
        // The recordings' word on a recording that waits for the sign-in, and its changes; unset: none.
        std::function<std::optional<std::string>()> recordingNote;
        Observable* recordingNoteChanges = nullptr;
    };

    static std::string productionPortalHost();

    explicit SignInGateModel(Environment environment);

    SignInGateInputs inputs() const;
    SignInGateContent content() const { return SignInGateContent::of(inputs()); }

    // A button's action, at once. Sign in goes to the launcher state (which ignores it while busy or signing in).
    void perform(SignInGateContent::Action action);

    // Notified when the account or the launcher state changed.
    Observable& changes() { return changes_; }

private:
    Environment environment_;
    Observable changes_;
    Observable::Subscription accountChanges_;
    Observable::Subscription launcherChanges_;
    Observable::Subscription pageChanges_;
    Observable::Subscription noteChanges_;
};

}  // namespace orvan
