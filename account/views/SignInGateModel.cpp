/*
 * Turns the state of the account and the launcher into the gate's content and carries out its
 * buttons. inputs() takes a fresh snapshot at each call, panel() picks the card, hero or spinner
 * from it, and SignInGateContent::of() adds the recording note and the footer. The model stores
 * none of that state: its subscriptions merely forward to one notice, after which an observer asks
 * for content() again. A pressed button comes back through perform(), which reads the current
 * state once more where it needs it.
 */
#include "account/views/SignInGateModel.h"

#include "launcher/foundation/OrvanEnvironment.h"

namespace orvan {
namespace {

using Content = SignInGateContent;
using Button = Content::Button;

constexpr const char* kSignIn = "Sign in with your Orvan Account";
constexpr const char* kSignInAgain = "Sign in again";

// While the launcher is busy the button stays in place but is disabled, so the layout of a card or
// hero doesn't depend on it.
Button signInButton(const char* label, OrvanButtonKind kind, bool busy) {
    return {label, kind, !busy, Content::Action::signIn};
}

Content gateCard(const char* icon, OrvanColor tint, const char* title, const char* body, std::vector<Button> buttons) {
    Content c;
    c.kind = Content::Kind::card;
    c.icon = icon;
    c.tint = tint;
    c.title = title;
    c.body = body;
    c.buttons = std::move(buttons);
    return c;
}

// Leaves the icon empty and the tint at its default, since those belong to cards.
Content heroContent(std::string title, std::string body, std::vector<Button> buttons) {
    Content c;
    c.kind = Content::Kind::hero;
    c.title = std::move(title);
    c.body = std::move(body);
    c.buttons = std::move(buttons);
    return c;
}

// Cancel is enabled whatever the launcher's busy flag says, so the person can always leave the
// browser step.
Content signingInCard() {
    Content c =
        gateCard("hourglass", OrvanColor::indigoText, "Signing in\u2026",
                 "Waiting for your browser. Orvan comes to the front by itself when your Orvan Account confirms "
                 "this computer.",
                 {{"Cancel", OrvanButtonKind::quiet, true, Content::Action::cancel}});
    c.caravan = true;
    return c;
}

// The desktop could not open the sign-in page: the person opens it by hand, and the sign-in goes on waiting.
Content openByHandCard(const std::string& page) {
    Content c =
        gateCard("exclamationmark.circle", OrvanColor::saffronText, "Your browser didn\u2019t open",
                 "This computer couldn\u2019t open the sign-in page. Open this address in a browser; Orvan comes "
                 "to the front by itself when your Orvan Account confirms this computer.",
                 {{"Copy address", OrvanButtonKind::secondary, true, Content::Action::copyAddress},
                  {"Cancel", OrvanButtonKind::quiet, true, Content::Action::cancel}});
    // The address is shown as well as copied, so it can also be selected by hand.
    c.address = page;
    return c;
}

// Maps each kind of failure to a card. The busy flag disables just the sign-in buttons; a button
// that opens a page stays usable. The switch has no default, and the return after it catches a
// value outside the listed cases with the general "didn't finish" card.
Content failureCard(const SignInFailure& failure, bool busy) {
    using Case = SignInFailure::Case;
    const auto retry = [busy] { return std::vector<Button>{signInButton(kSignIn, OrvanButtonKind::primary, busy)}; };
    constexpr const char* alert = "exclamationmark.circle";
    switch (failure.kind()) {
        case Case::failed:  // the reason text is for the log, never shown
            // Except that the page refused: the browser was shown an error, and the person is told so.
            if (failure.text() == "sign_in_page_refused") {
                return gateCard(alert, OrvanColor::saffronText, "The sign-in page refused this sign-in",
                                "The backend answered its sign-in page with an error (it may have been restarted "
                                "since the sign-in began). Sign in again to start a new one.",
                                retry());
            }
            return gateCard(alert, OrvanColor::saffronText, "Sign-in didn\u2019t finish", "Try again.", retry());
        // The person's own choice, so it gets a neutral tint and a plain cross instead of the
        // alert symbol.
        case Case::cancelled:
            return gateCard(
                "xmark", OrvanColor::textTertiary, "Sign-in cancelled",
                "Nothing changed. Sign in when you are ready; the launcher keeps working without an account, "
                "and recordings waiting to upload stay on this computer.",
                retry());
        case Case::notConnected:
            return gateCard("wifi.slash", OrvanColor::saffronText, "Not connected",
                            "Orvan couldn\u2019t reach your account. Check the connection and sign in again.", retry());
        // Signing in is the quiet second button here, because the text sends the person to the
        // apps page first.
        case Case::appNotConnected:
            return gateCard(
                "link", OrvanColor::madderText, "Orvan is not connected to your Orvan Account",
                "The connection was removed on the account page. Reconnect it to continue.",
                {{"Open Apps in your Orvan Account", OrvanButtonKind::secondary, true, Content::Action::openApps},
                 signInButton(kSignInAgain, OrvanButtonKind::quiet, busy)});
        case Case::emailUnverified:
            return gateCard(
                alert, OrvanColor::saffronText, "Confirm your email first",
                "Orvan Account needs your email confirmed before Orvan can sign in. Open the email from Orvan, "
                "then sign in again.",
                retry());
        case Case::expired:
            return gateCard(alert, OrvanColor::saffronText, "This sign-in link has expired",
                            "Sign in again to get a new one.", retry());
        // This is the removal met as a failed sign-in or restore; a removal that ended a session
        // is shown by removedHero() instead.
        case Case::thisMacRemoved:
            return gateCard(alert, OrvanColor::saffronText, "This computer was removed from your Orvan Account",
                            "Signing in gives this computer a new identity.", retry());
        case Case::storage:
            return gateCard(alert, OrvanColor::saffronText, "Orvan couldn\u2019t read its sign-in on this computer",
                            "Unlock your keyring, then sign in again.", retry());
    }
    return gateCard(alert, OrvanColor::saffronText, "Sign-in didn\u2019t finish", "Try again.", retry());
}

Content signedOutEverywhereHero(bool busy) {
    return heroContent(
        "Signed out everywhere",
        "You chose \u201cSign out everywhere\u201d in your Orvan Account, so this computer signed out too. "
        "Nothing was deleted: sign in to continue where you left off. Recordings waiting to upload stay on "
        "this computer for this account.",
        {signInButton(kSignIn, OrvanButtonKind::primary, busy)});
}

Content removedHero(const std::optional<std::string>& computerName, bool busy) {
    // Without a name from the system the sentence reads: Someone removed “this computer” on the
    // account page.
    const std::string name = computerName ? *computerName : "this computer";
    return heroContent(
        "This computer was removed from your Orvan Account",
        "Someone removed \u201c" + name +
            "\u201d on the account page, so Orvan signed out here. Your chats, canvases and recordings are "
            "safe on your account; audio still on this computer stays and uploads after you sign in. Signing "
            "in gives this computer a new identity.",
        {signInButton(kSignInAgain, OrvanButtonKind::primary, busy),
         {"Open your Orvan Account", OrvanButtonKind::quiet, true, Content::Action::openAccount}});
}

Content welcomeHero(bool busy) {
    return heroContent(
        "Welcome to Orvan",
        "Chat, canvases and recordings on your computer, with the launcher one key away. Orvan runs on your "
        "Orvan Account: sign in, or create one.",
        {signInButton(kSignIn, OrvanButtonKind::primary, busy),
         {"Create an Orvan Account", OrvanButtonKind::quiet, true, Content::Action::create}});
}

// Depends on the end alone, not on the panel shown: a sign-in started after a removal still has
// the device list in its footer. An empty optional equals neither value, so without an end the
// last text applies.
std::string footerText(const std::optional<AccountEnd>& ended, const std::string& portalHost) {
    if (ended == AccountEnd::thisMacRemoved) {
        return "The device list is at " + portalHost + " \u2192 Settings \u2192 Devices.";
    }
    if (ended == AccountEnd::signedOutEverywhere) return "Sign-in opens in your browser and comes back here.";
    return "Sign-in opens in your browser and comes back here. Nothing on this computer is sent before you sign in.";
}

// The order decides when several states hold at once. With a sign-in running and an old end still
// set, the signing-in card shows; with both an end and a failure, the end's hero wins.
Content panel(const SignInGateInputs& in) {
    // An unopened page counts only during a sign-in; one left over in another phase is ignored.
    if (in.phase == AccountPhase::signingIn)
        return in.unopenedPage ? openByHandCard(*in.unopenedPage) : signingInCard();
    if (in.ended) {
        switch (*in.ended) {
            case AccountEnd::signedOutEverywhere: return signedOutEverywhereHero(in.busy);
            case AccountEnd::thisMacRemoved: return removedHero(in.computerName, in.busy);
            // A plain end looks like a first start, with the same welcome hero.
            case AccountEnd::ended: return welcomeHero(in.busy);
        }
    }
    // Reached only without a listed end, since each case above returns.
    if (in.failure) return failureCard(*in.failure, in.busy);
    // Busy without a signed-in account means the outcome is still open, so neither a welcome nor a
    // sign-in button is offered yet. If the launcher is busy but signed in, the welcome hero shows
    // with its sign-in button disabled.
    if (in.busy && !in.signedIn) {
        Content spinner;
        spinner.kind = Content::Kind::spinner;
        return spinner;
    }
    return welcomeHero(in.busy);
}

}  // namespace

SignInGateContent SignInGateContent::of(const SignInGateInputs& inputs) {
    Content content = panel(inputs);
    // A hero (no sign-in under way, no failure to mend) says after its own words what waits for the sign-in.
    if (content.kind == Content::Kind::hero && inputs.recordingNote) content.body += " " + *inputs.recordingNote;
    // Set after the panel is chosen, so the spinner carries a footer too.
    content.footer = footerText(inputs.ended, inputs.portalHost);
    return content;
}

std::string SignInGateModel::productionPortalHost() {
    return OrvanEnvironment(OrvanEnvironment::production).portal().host();
}

// The environment is stored first, and the subscriptions are taken from the stored copy. Its
// account and launcher are references and must outlive the model. The callbacks capture this, so
// the model must stay at its address while they are held.
SignInGateModel::SignInGateModel(Environment environment) : environment_(std::move(environment)) {
    accountChanges_ = environment_.account.observe([this] { changes_.notify(); });
    launcherChanges_ = environment_.launcher.observe([this] { changes_.notify(); });
    // The page and the note are optional sources: a null pointer means there is nothing to follow,
    // and the subscription stays empty.
    if (environment_.unopenedPageChanges != nullptr)
        pageChanges_ = environment_.unopenedPageChanges->observe([this] { changes_.notify(); });
    if (environment_.recordingNoteChanges != nullptr)
        noteChanges_ = environment_.recordingNoteChanges->observe([this] { changes_.notify(); });
}

SignInGateInputs SignInGateModel::inputs() const {
    SignInGateInputs in;
    in.phase = environment_.account.phase();
    in.ended = environment_.account.ended();
    in.failure = environment_.account.failure();
    in.busy = environment_.launcher.busy();
    in.signedIn = environment_.launcher.signedIn();
    // Calling an empty std::function throws, so the optional sources are tested first; an unset
    // one leaves its value empty.
    if (environment_.computerName) in.computerName = environment_.computerName();
    in.portalHost = environment_.portalHost;
    if (environment_.unopenedPage) in.unopenedPage = environment_.unopenedPage();
    if (environment_.recordingNote) in.recordingNote = environment_.recordingNote();
    return in;
}

// Sign-in goes through the launcher, which can ignore it while busy, but cancel goes straight to
// the account. The page actions call openURL and the portal links untested, so the environment
// must supply them.
void SignInGateModel::perform(SignInGateContent::Action action) {
    switch (action) {
        case Content::Action::signIn: environment_.launcher.signIn(); return;
        case Content::Action::cancel: environment_.account.cancelSignIn(); return;
        case Content::Action::openAccount: environment_.openURL(environment_.portal.page("settings")); return;
        case Content::Action::openApps:
            // The payer is read at the moment of the press, so a switch between a team and a
            // personal payer picks the matching apps page.
            environment_.openURL(environment_.portal.apps(environment_.launcher.teamPayer()));
            return;
        case Content::Action::create: environment_.openURL(environment_.portal.portal()); return;
        case Content::Action::copyAddress:
            // The page is read again instead of taken from the drawn card. If the sign-in has
            // moved on and there is no page any more, or no clipboard function is set, nothing is
            // copied.
            if (const auto page = inputs().unopenedPage; page && environment_.copyText) environment_.copyText(*page);
            return;
    }
}

}  // namespace orvan
