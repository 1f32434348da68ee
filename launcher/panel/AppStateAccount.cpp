// The launcher's view of the account: the start-up restore, the account's changes and sign-in failures, the
// periodic access check, the payer account, the sign-in reaction, the follow-up tasks after a sign-in or a
// re-authentication, and the settings actions that act on the outside world (login item, appearance, saving,
// sign-out) with the error screen's recovery buttons.
#include "account/session/OrvanAccount.h"
#include "base/async/Async.h"
#include "base/async/Attempt.h"
#include "base/async/RunLoop.h"
#include "launcher/foundation/ActionCatalog.h"
#include "launcher/foundation/ActionLibraryClient.h"
#include "launcher/gateway/PlatformError.h"
#include "launcher/gateway/PlatformProvider.h"
#include "launcher/panel/AppState.h"
#include "os/defaults/UserDefaults.h"
#include "os/loginitem/LoginItemService.h"

namespace orvan {

namespace {

// The wait starts after the previous check has ended, so two checks lie 30 s plus the length of
// one check apart, and up to 2 s more with the leeway below.
constexpr auto kAccessCheckInterval = std::chrono::seconds(30);
// How much longer a wait between checks may last to share its wake-up with another step due then (folder work's
// idle round runs every 30 s too): at rest the app then wakes once for both.
constexpr auto kAccessCheckLeeway = std::chrono::seconds(2);

// Rethrowing is how the type behind an exception_ptr is found; an error of another type gives
// nullopt, which callers read as "no platform code to act on". The pointer must not be null, so
// callers test the failure first.
std::optional<PlatformError> platformErrorOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const PlatformError& e) {
        return e;
    } catch (...) {}
    return std::nullopt;
}

}  // namespace

// Gives the text as "title. detail", for example "This sign-in link has expired. Sign in again to
// get a new one." No failure gives nullopt, and accountChanged publishes that as it is, so a
// message goes away with its failure.
std::optional<std::string> AppState::failureText(const std::optional<SignInFailure>& failure) {
    if (!failure) return std::nullopt;
    const auto join = [](std::string_view title, std::string_view detail) {
        return std::string(title) + ". " + std::string(detail);
    };
    using Case = SignInFailure::Case;
    // The switch has no default, so a compiler that warns on unhandled cases can point at a new
    // one; the return after it answers for a value outside the list.
    switch (failure->kind()) {
        case Case::cancelled:
            return join("Sign-in cancelled",
                        "Nothing changed. Sign in when you are ready; the launcher keeps working without an account, "
                        "and recordings waiting to upload stay on this computer.");
        case Case::notConnected:
            return join("Not connected", "Orvan couldn’t reach your account. Check the connection and sign in again.");
        case Case::appNotConnected:
            return join("Orvan is not connected to your Orvan Account",
                        "The connection was removed on the account page. Reconnect it to continue.");
        case Case::emailUnverified:
            return join("Confirm your email first",
                        "Orvan Account needs your email confirmed before Orvan can sign in. Open the email from "
                        "Orvan, then sign in again.");
        case Case::expired: return join("This sign-in link has expired", "Sign in again to get a new one.");
        case Case::thisMacRemoved:
            return join("This computer was removed from your Orvan Account",
                        "Signing in gives this computer a new identity.");
        case Case::storage:
            return join("Orvan couldn’t read its sign-in on this computer", "Unlock your keyring, then sign in again.");
        case Case::failed: return join("Sign-in didn’t finish", "Try again.");
    }
    return join("Sign-in didn’t finish", "Try again.");
}

// ---- the sign-in switch ---------------------------------------------------------------------------------

void AppState::signedInDidChange() {
    // Raised for both directions before anything else changes, so that work begun under the former
    // state finds a moved count and drops its result.
    LauncherGeneration::raise();
    if (signedIn_) {
        if (mode_ == Mode::nokey) prepareForShow();
        // Forced, because the account's own actions should replace the list even when
        // autoSyncLibrary is off.
        tasks_.spawn(refreshActionLibrary(true));
        return;
    }
    // The run is cancelled before its fields are cleared: a cancelled stream publishes nothing
    // more, so no late piece can land in the emptied result.
    cancelRun();
    if (neighbours_.files != nullptr) neighbours_.files->cancel();
    snapshot_.publish(CaptureSnapshot::empty(clock_->wallNow()));
    result_.publish("");
    lastRequest_.reset();
    activeAction_.publish(std::nullopt);
    fetchedModels_.publish(std::map<std::string, std::vector<LLMModel>>{});
    setMode(Mode::nokey);
}

// Acts on changes alone: a repeated value returns here, so the services hear one start and one
// stop per change however often the callers report the same phase. This mark is separate from
// signedIn_, which a refusal by the platform can turn off while the account, and with it the
// services, stays signed in.
void AppState::setAccountSignedIn(bool signedIn) {
    if (signedIn == accountSignedIn_) return;
    accountSignedIn_ = signedIn;
    if (services_ == nullptr) return;
    if (signedIn) {
        services_->accountSignedIn();
    } else {
        services_->accountSignedOut();
    }
}

// ---- restore, changes, sign-in --------------------------------------------------------------------------

Task<void> AppState::restoreSession() {
    std::shared_ptr<OrvanAccount> owner = account();
    if (!owner) co_return;
    // Held until the interrupted run has been looked for; meanwhile checkAccess, signIn and
    // signOut return at once, so none of them works on a half-restored session.
    accountBusy_.publish(true);
    co_await owner->restore();
    // While this mark was set, accountChanged left the signed-in phase alone, so the switches
    // below are turned on here and afterSignIn is not started as well.
    sessionRestorePending_ = false;
    accountPhase_ = owner->phase();
    if (owner->phase() != AccountPhase::signedIn) {
        accountBusy_.publish(false);
        co_return;
    }
    setAccountSignedIn(true);
    setSignedIn(true);
    const std::exception_ptr failure = (co_await attemptUnlessCancelled(platform_->checkAccount(false))).failure;
    // A failed check does not end the restore: the message is shown and the interrupted run is
    // still looked for.
    if (failure) handleAccountCheckFailure(failure);
    co_await resumeInterruptedRun();
    accountBusy_.publish(false);
}

void AppState::accountChanged() {
    std::shared_ptr<OrvanAccount> owner = account();
    if (!owner) return;
    const AccountPhase phase = owner->phase();
    // Needs the previous phase, so it is worked out before accountPhase_ is overwritten. signedIn_
    // still being true is what marks a renewed sign-in; a first one has it false and takes the
    // next branch. A second call in the same phase finds accountPhase_ already at signedIn and
    // does not count as finished again.
    const bool finishedSignIn =
        accountPhase_ == AccountPhase::signingIn && phase == AccountPhase::signedIn && !owner->failure() && signedIn_;
    accountPhase_ = phase;
    accountError_.publish(failureText(owner->failure()));
    if (finishedSignIn) {
        // Signed in again. Another person than the one who was signed in: the first one's state goes first.
        const std::optional<CachedSession>& session = owner->session();
        // Without a noted account there is nothing to compare, which counts as the same person.
        // With one, both issuer and subject must match, and a missing session counts as another
        // person.
        const bool samePerson = !reauthAccount_ || (session && session->issuer == reauthAccount_->issuer &&
                                                    session->subject == reauthAccount_->subject);
        if (samePerson) {
            tasks_.spawn(retryAfterReauth());
        } else {
            // Off and on again, because setting true over true would change nothing: the off step
            // resets the services and clears the first person's context, result and models, and
            // the on step starts afresh for the new one.
            setAccountSignedIn(false);
            setSignedIn(false);
            setAccountSignedIn(true);
            setSignedIn(true);
            tasks_.spawn(afterSignIn());
        }
    } else if (phase == AccountPhase::signedIn && !sessionRestorePending_ && !signingOut_) {
        // The conditions of this branch keep two other flows apart from it: restoreSession turns
        // the switches on itself, and during a sign-out the account still reports its old session,
        // which would sign the launcher straight back in.
        setAccountSignedIn(true);
        if (!signedIn_) {
            setSignedIn(true);
            tasks_.spawn(afterSignIn());
        }
    } else if (phase == AccountPhase::signedOut) {
        // The phases restoring and signingIn reach no branch that turns a switch off, so a
        // re-authentication leaves the launcher signed in while it runs, which the test for a
        // finished sign-in above depends on.
        setAccountSignedIn(false);
        if (signedIn_) setSignedIn(false);
    }
    changed_.notify();
}

void AppState::signIn(bool reauthenticate) {
    std::shared_ptr<OrvanAccount> owner = account();
    // A second press while a sign-in or another account step is under way has no effect; the
    // outcome of the running one is kept.
    if (!owner || accountBusy_.get() || owner->phase() == AccountPhase::signingIn) return;
    accountError_.publish(std::nullopt);
    // The sign-in overtakes a restore: with the mark still set, accountChanged would ignore the
    // signed-in phase this leads to.
    sessionRestorePending_ = false;
    // Cleared first, so that a plain sign-in is not compared with the person noted by an earlier
    // re-authentication.
    reauthAccount_.reset();
    if (reauthenticate && owner->session()) {
        // Issuer and subject are copied now because the new sign-in may replace the session;
        // accountChanged and retryAfterReauth compare against this copy.
        reauthAccount_ = AccountKey{owner->session()->issuer, owner->session()->subject};
    }
    // This starts the sign-in and does not wait for it; accountChanged picks up the new phase or
    // failure.
    owner->beginSignIn(reauthenticate);
}

Task<void> AppState::afterSignIn() {
    const std::exception_ptr failure = (co_await attemptUnlessCancelled(platform_->checkAccount(false))).failure;
    if (failure) handleAccountCheckFailure(failure);
    // Comes before the payer details so that taking over an interrupted run does not wait for the
    // models, credit and limits to load.
    co_await resumeInterruptedRun();
    co_await refreshPayerDetails();
    if (mode_ == Mode::nokey) setMode(Mode::actions);
}

Task<void> AppState::retryAfterReauth() {
    // Forced, so that the payer's rights read below come from after the new sign-in.
    co_await checkAccess(true);
    if (std::optional<PlatformAccessAccount> payer = platform_->selectedAccount()) {
        // The reason for not viewing goes before the one for not spending. If it is one of the
        // team sign-in codes, the new sign-in did not lift the block, so neither the details nor
        // the retry follow; with any other reason the flow goes on.
        std::optional<std::string> reason;
        if (!payer->can_view) {
            reason = payer->view_reason;
        } else if (!payer->can_spend) {
            reason = payer->spending_reason;
        }
        if (reason && PlatformError::teamSignInCodes().contains(*reason)) co_return;
    }
    co_await refreshPayerDetails();
    std::shared_ptr<OrvanAccount> owner = account();
    // The awaits above gave the person time to move on, so everything is tested again: the request
    // is repeated only if the error screen still offers "reauth", nothing is being sent and the
    // request is still kept.
    if (mode_ != Mode::error || recovery_.get() != "reauth" || isSending_.get() || !lastRequest_ || !reauthAccount_ ||
        !owner || !owner->session()) {
        co_return;
    }
    // Compared once more, since the session may have changed during the awaits; one person's
    // request must not be sent under another's account.
    if (owner->session()->issuer == reauthAccount_->issuer && owner->session()->subject == reauthAccount_->subject) {
        retry();
    }
}

void AppState::handleDeviceTokenReplaced() {
    if (services_ != nullptr) services_->deviceTokenReplaced();
}

void AppState::handleAccountCheckFailure(std::exception_ptr error) {
    accountError_.publish(message(error));
    std::optional<PlatformError> platformError = platformErrorOf(error);
    // Other failures, such as a lost connection, leave the launcher signed in and just show their
    // text. The services are not touched here, because the account itself is still signed in.
    if (platformError && platformError->code() == "entitlement_required") setSignedIn(false);
}

// ---- access and payer ---------------------------------------------------------------------------------------

Task<void> AppState::checkAccess(bool force) {
    // The busy mark doubles as a lock: a periodic check that falls into a restore, a sign-out or
    // another check is skipped, and the next round asks again.
    if (accountBusy_.get() || !platform_) co_return;
    if (!platform_->signedIn() && !sessionRestorePending_) co_return;
    lastAccountCheck_ = clock_->wallNow();
    accountBusy_.publish(true);
    // Noted before the check and compared after it, so that the models, credit and limits are
    // loaded again only when the payer has changed, not every 30 s.
    const std::optional<PlatformAccessAccount> before = selectedPayer();
    // Gets here while the stored session is still being restored; there is no signed-in platform
    // to ask yet.
    if (!platform_->signedIn()) {
        accountBusy_.publish(false);
        co_return;
    }
    std::exception_ptr failure;
    try {  // a catch of its own: a cancellation also clears the busy mark
        co_await platform_->checkAccount(force);
    } catch (const CancellationError&) {
        accountBusy_.publish(false);
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        accountError_.publish(std::nullopt);
        // A check that succeeds also brings the launcher back after an earlier refusal had put it
        // on the sign-in screen.
        setSignedIn(true);
        if (selectedPayer() != before) co_await refreshPayerDetails();
        accountBusy_.publish(false);
        co_return;
    }
    accountError_.publish(message(failure));
    std::optional<PlatformError> platformError = platformErrorOf(failure);
    // Three findings end the launcher's signed-in state: the platform has lost its session, the
    // error's way out is "signin", or the entitlement is missing. After any other failure the
    // message is shown and work can go on.
    if (!platform_->signedIn() ||
        (platformError && (platformError->recovery() == "signin" || platformError->code() == "entitlement_required"))) {
        setSignedIn(false);
    }
    accountBusy_.publish(false);
}

Task<void> AppState::monitorAccess() {
    for (;;) {
        // The wait comes first, so the first round falls about 30 s after the start. There is no
        // exit condition: the loop ends when cancellation is thrown out of the wait or the check.
        co_await sleepFor(*clock_, kAccessCheckInterval, ClockKind::continuous, kAccessCheckLeeway);
        co_await checkAccess(false);
        // Access can run out simply because time passes, with no event to tell of it. This round
        // takes the speed away then, even when checkAccess returned early.
        if (!teamFeaturesActive()) modelSpeed_.publish(std::nullopt);
    }
}

// Returns a copy, which stays valid when the list is published anew; checkAccess relies on that
// for its before and after comparison. An empty or unmatched ID gives nullopt.
std::optional<PlatformAccessAccount> AppState::selectedPayer() const {
    for (const PlatformAccessAccount& account : payerAccounts_.get()) {
        if (account.account_id == selectedPayerID_.get()) return account;
    }
    return std::nullopt;
}

bool AppState::teamFeaturesActive() const {
    // One reading of the time serves both tests. The limit itself is outside: at exactly
    // accessValidUntil the features are off.
    const TimePoint now = clock_->wallNow();
    std::optional<PlatformAccessAccount> payer = selectedPayer();
    return now < accessValidUntil_.get() && payer && payer->teamFeaturesEnabled(now);
}

void AppState::accountsChanged() {
    std::optional<PlatformAccessAccount> selected = platform_->selectedAccount();
    // Must be worked out before selectedPayerID_ is overwritten below. No selected account counts
    // as a change too.
    const bool samePayer = selected && selected->account_id == selectedPayerID_.get();
    accessValidUntil_.publish(platform_->accessExpiry());
    payerAccounts_.publish(selected ? std::vector<PlatformAccessAccount>{*selected}
                                    : std::vector<PlatformAccessAccount>{});
    selectedPayerID_.publish(selected ? selected->account_id : std::string());
    // Figures of one payer must not stand under another's name. Going from payer "a" to "b" shows
    // dashes until refreshPayerDetails fills them in; a refresh of "a" keeps what is shown.
    if (!samePayer) {
        creditBalance_.publish("—");
        usageTotal_.publish("—");
        monthlyLimits_.publish(std::vector<PlatformUsageLimit>{});
    }
    // Has to stay last: teamFeaturesActive reads the expiry, the list and the selected ID
    // published above.
    if (!teamFeaturesActive()) modelSpeed_.publish(std::nullopt);
}

Task<void> AppState::refreshPayerDetails() {
    if (!platform_ || !platform_->signedIn()) co_return;
    // The steps run one after another, and an error in one does not stop the next; loadModels
    // keeps its own failure in modelsError_.
    co_await loadModels();
    creditError_.publish(std::nullopt);
    speedError_.publish(std::nullopt);
    const std::exception_ptr failure = (co_await attemptUnlessCancelled(platform_->refreshAccess(false))).failure;
    if (failure) {
        modelSpeed_.publish(std::nullopt);
        speedError_.publish(message(failure));
    } else if (teamFeaturesActive()) {
        // Asked only with team features active, judged after refreshAccess has had the chance to
        // bring newer rights. On failure the value is empty, so publishing it clears the old speed
        // and the message follows.
        Attempt<PlatformModelSpeed> speed = co_await attemptUnlessCancelled(platform_->modelSpeed());
        modelSpeed_.publish(std::move(speed.value));
        if (speed.failure) speedError_.publish(message(speed.failure));
    }
    Attempt<std::pair<std::string, std::string>> credit = co_await attemptUnlessCancelled(platform_->credit());
    if (credit.value) {
        creditBalance_.publish(credit.value->first);
        // The pair holds the balance first and the usage total second. Both come from one call, so
        // both turn to dashes when it fails.
        usageTotal_.publish(credit.value->second);
    } else {
        creditBalance_.publish("—");
        usageTotal_.publish("—");
        creditError_.publish(message(credit.failure));
    }
    Attempt<std::vector<PlatformUsageLimit>> limits = co_await attemptUnlessCancelled(platform_->usageLimits());
    monthlyLimits_.publish(limits.value.value_or(std::vector<PlatformUsageLimit>{}));
    // Shares the field with the credit call: when both fail, the message about the limits is the
    // one that stays.
    if (limits.failure) creditError_.publish(message(limits.failure));
}

// ---- models -------------------------------------------------------------------------------------------------

Task<void> AppState::loadModels() {
    const std::string provider = "tallwick";
    // Published maps and sets are changed on a copy and published whole, since it is the write
    // that tells the observers.
    auto loading = modelsLoading_.get();
    loading.insert(provider);
    modelsLoading_.publish(loading);
    auto errors = modelsError_.get();
    errors.erase(provider);
    modelsError_.publish(errors);
    std::exception_ptr failure;
    try {  // a catch of its own: the list and the models chosen from it fail as one
        std::vector<LLMModel> models = co_await gateway_.listModels(true);
        auto lists = fetchedModels_.get();
        lists[provider] = std::move(models);
        // Must be published before the loop below, because chatModels reads the list from
        // fetchedModels_.
        fetchedModels_.publish(std::move(lists));
        for (ActionModelUse use : {ActionModelUse::text, ActionModelUse::vision}) {
            const std::optional<std::string>& chosen =
                use == ActionModelUse::text ? config_->selectedModelID : config_->selectedVisionModelID;
            // A model the person has chosen is kept, even if the new list lacks it. Otherwise the
            // first fitting one in list order is taken: if the first model accepts text alone and
            // the second accepts images, they become the text and the vision choice. If none fits,
            // the choice stays empty.
            if (chosen) continue;
            for (const LLMModel& model : chatModels()) {
                if (accepts(use, model)) {
                    selectModel(model.id, use);
                    break;
                }
            }
        }
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Read again rather than reusing the copy from before the await, as other entries may have
        // changed meanwhile; the same holds for the loading set below.
        errors = modelsError_.get();
        errors[provider] = message(failure);
        modelsError_.publish(errors);
    }
    loading = modelsLoading_.get();
    loading.erase(provider);
    modelsLoading_.publish(loading);
    // Asked after success and failure alike, since the request may be what showed that the session
    // has ended.
    if (!gateway_.signedIn()) setSignedIn(false);
}

void AppState::selectModel(const std::string& modelID, ActionModelUse use) {
    // An empty ID removes the choice, and the next loadModels then picks a model again.
    std::optional<std::string> id = modelID.empty() ? std::nullopt : std::optional<std::string>(modelID);
    AppConfig changed = config_.get();
    if (use == ActionModelUse::text) {
        changed.selectedModelID = id;
        if (id) {
            // The text choice is also kept per provider and must change together with
            // selectedModelID; the vision choice has no such second entry.
            changed.providerModelSelections["tallwick"] = *id;
        } else {
            changed.providerModelSelections.erase("tallwick");
        }
    } else {
        changed.selectedVisionModelID = id;
    }
    // Published before saveConfig, which stores and merges what config_ holds at that moment.
    config_.publish(std::move(changed));
    saveConfig();
}

// ---- settings actions ---------------------------------------------------------------------------------------

void AppState::setLaunchAtLogin(bool on) {
    AppConfig changed = config_.get();
    changed.launchAtLogin = on;
    config_.publish(changed);
    // The wish is stored at once, before the desktop has been asked, so it is kept even if
    // changing the login item fails.
    configStore_->save(changed);
    defaults_->set("orvan.launchAtLogin.checked", true);
    if (loginItems_) tasks_.spawn(loginItemChange(on));
}

Task<void> AppState::loginItemChange(bool on) {
    std::shared_ptr<LoginItemService> items = loginItems_;
    // Each change or read takes the next number, and just the holder of the latest may publish its
    // status. If a change takes 5 and a read then takes 6, the change landing last finds 5 against
    // 6 and leaves the read's status in place.
    const std::uint64_t ticket = ++loginItemTicket_;
    struct Outcome {
        std::optional<std::string> failure;
        LoginItemStatus status;
    };
    // The login item is handled off the loop. The lambda holds its own reference to the service
    // and does not touch the state, whose fields belong to the main thread.
    Outcome outcome = co_await offload([items, on] {
        Outcome done{std::nullopt, LoginItemStatus::notRegistered};
        try {
            if (on) {
                items->registerItem();
            } else {
                items->unregisterItem();
            }
        } catch (const std::exception& e) {
            // Caught here so that the status is still read after a failed change, and both come
            // back together.
            done.failure = std::string(e.what());
        }
        done.status = items->status();  // what the desktop will do, whether or not the change went through
        return done;
    });
    if (ticket == loginItemTicket_) loginItemStatus_.publish(outcome.status);
    // Shown whatever the ticket says: a newer read makes the status stale, not the fact that this
    // change failed.
    if (outcome.failure) errorText_.publish("Login item: " + *outcome.failure);
}

bool AppState::launchesAtLogin() const {
    if (!loginItems_) return config_->launchAtLogin;
    return loginItemStatus_.get() == LoginItemStatus::enabled;
}

void AppState::refreshLoginItem() {
    if (loginItems_) tasks_.spawn(readLoginItem());
}

Task<void> AppState::readLoginItem() {
    std::shared_ptr<LoginItemService> items = loginItems_;
    const std::uint64_t ticket = ++loginItemTicket_;
    const LoginItemStatus status = co_await offload([items] { return items->status(); });
    // Published only when it differs, so that repeated reads do not make the views redraw for
    // nothing.
    if (ticket == loginItemTicket_ && loginItemStatus_.get() != status) loginItemStatus_.publish(status);
}

void AppState::setAppearance(std::string appearance) {
    AppConfig changed = config_.get();
    changed.appearance = std::move(appearance);
    config_.publish(changed);
}

void AppState::applyAppearance() {
    if (setAppearance_) setAppearance_(config_->appearance);
}

void AppState::saveConfig() {
    // The tab on screen may just have been hidden in the settings; the launcher leaves it first,
    // so that it does not stay on a tab the strip no longer shows.
    if (config_->hiddenUtilityTabs.contains(selectedTab_.get())) backToActions();
    configStore_->save(config_.get());
    // Built from the unmerged catalogue each time, not from library_: an override that was removed
    // would otherwise live on in the merged list. Before any catalogue has been fetched, the
    // built-in one is the base.
    library_.publish(ActionLibraryClient::merge(serverCatalog_ ? *serverCatalog_ : ActionCatalog::actions(),
                                                config_->actionOverrides));
}

void AppState::signOut() {
    if (accountBusy_.get()) return;
    sessionRestorePending_ = false;
    // The launcher is signed out at once, without waiting for the account. The services follow
    // later, when accountChanged sees the signed-out phase.
    setSignedIn(false);
    cancelRun();
    // Blocks signIn, checkAccess and a second sign-out until signOutBody has finished.
    accountBusy_.publish(true);
    signingOut_ = true;  // the account still reports its session until the sign-out has ended it
    tasks_.spawn(signOutBody());
}

Task<void> AppState::signOutBody() {
    if (std::shared_ptr<OrvanAccount> owner = account()) co_await owner->signOut();
    // Cleared after the wait, since a load that was still under way may have published models or
    // figures of the old account in the meantime.
    fetchedModels_.publish(std::map<std::string, std::vector<LLMModel>>{});
    creditBalance_.publish("—");
    usageTotal_.publish("—");
    monthlyLimits_.publish(std::vector<PlatformUsageLimit>{});
    creditError_.publish(std::nullopt);
    signingOut_ = false;
    accountBusy_.publish(false);
}

std::string AppState::recoveryTitle() const {
    // The kinds here must match those in performRecovery, or the button would say one thing and do
    // another; an unknown or empty kind means a retry in both.
    const std::string& kind = recovery_.get();
    if (kind == "request") return "Change the request";
    if (kind == "portal") return "Open Orvan Account";
    if (kind == "signin") return "Sign in with your Orvan Account";
    if (kind == "reauth") return "Sign in again";
    if (kind == "continue") return "Continue reply";
    if (kind == "models") return "Choose another model in Settings";
    return "Retry";
}

void AppState::performRecovery() {
    // A copy, because the steps below may publish a new recovery kind while this one is still in
    // use.
    const std::string kind = recovery_.get();
    if (kind == "request") {
        setMode(Mode::actions);
    } else if (kind == "portal") {
        if (openURL_) openURL_(recoveryURL_.get());
    } else if (kind == "signin" || kind == "reauth") {
        // With "reauth" the present person is noted, and the failed request can be repeated once
        // the same person is back. A plain "signin" notes nobody, so retryAfterReauth would not
        // repeat it.
        signIn(kind == "reauth");
    } else if (kind == "continue") {
        continueReply();
    } else if (kind == "models") {
        if (neighbours_.settings != nullptr) neighbours_.settings->showSettingsWindow();
    } else {
        retry();
    }
}

}  // namespace orvan

namespace orvan {

// ---- the action list ----------------------------------------------------------------------------------------

Task<void> AppState::refreshActionLibrary(bool force) {
    if (!force && !config_->autoSyncLibrary) co_return;
    if (signedIn_ && neighbours_.accountActions != nullptr) {
        LauncherAccountActions* store = neighbours_.accountActions;
        const bool loaded = co_await store->reload();
        std::vector<Action> mac = store->launcherActions();
        // A failed reload or an empty list falls through to the shared library, so an account
        // without Mac actions still gets a list.
        if (loaded && !mac.empty()) {
            serverCatalog_ = mac;
            library_.publish(std::move(mac));
            libraryError_.publish(std::nullopt);
            co_return;
        }
    }
    const std::string endpoint = ActionLibraryClient::endpoint(environment_, clock_->wallNow());
    const ActionLibraryClient client =
        libraryTransport_ ? ActionLibraryClient(libraryTransport_) : ActionLibraryClient();
    Attempt<ActionLibraryPayload> fetched = co_await attemptUnlessCancelled(client.fetch(endpoint));
    // Returns before serverCatalog_ or library_ is touched, so the last good list stays usable
    // under the message.
    if (!fetched.value) {
        libraryError_.publish(message(fetched.failure));
        co_return;
    }
    ActionLibraryPayload payload = std::move(*fetched.value);
    std::vector<Action> kept;
    for (Action& action : payload.actions) {
        // An action must name "macos" itself: one for "macos" and "windows" stays, one for "ios"
        // or with no platforms is dropped.
        if (std::find(action.platforms.begin(), action.platforms.end(), "macos") != action.platforms.end()) {
            kept.push_back(std::move(action));
        }
    }
    if (kept.empty()) {
        libraryError_.publish(std::string("Server returned no actions for this computer."));
        co_return;
    }
    // Kept without the overrides, so that saveConfig can lay later overrides over a clean base.
    serverCatalog_ = kept;
    library_.publish(ActionLibraryClient::merge(kept, config_->actionOverrides));
    libraryError_.publish(std::nullopt);
}

void AppState::updateActionOverride(const std::string& actionID) {
    auto it = config_->actionOverrides.find(actionID);
    if (it == config_->actionOverrides.end()) return;
    // Tests whether the values are set, not what they are: a switch set to off still counts as an
    // override to clear. With neither set there is nothing to change, and the save is spared.
    if (!it->second.isEnabled && !it->second.hotkey) return;
    AppConfig changed = config_.get();
    // Just these two fields are reset; the entry stays in the map with whatever else it overrides.
    AppConfig::ActionOverride& entry = changed.actionOverrides[actionID];
    entry.isEnabled.reset();
    entry.hotkey.reset();
    config_.publish(std::move(changed));
    saveConfig();
}

}  // namespace orvan
