/*
 * Holds the launcher panel's state and moves it between modes as the panel is shown, used and
 * left. Most values are published fields whose writes all reach one change signal; the query, mode
 * and sign-in state are plain fields whose setters notify that signal themselves. create()
 * constructs the object and then calls start(), which loads the configuration and connects the
 * platform and the account through callbacks that hold the state weakly. prepareForShow() and
 * backToActions() are the two resets: the first takes a new snapshot, the second keeps the current
 * one. Gateway calls go to the platform unless the options supplied their own.
 */
#include "launcher/panel/AppState.h"

#include <algorithm>

#include "account/session/OrvanAccount.h"
#include "base/async/Async.h"
#include "base/async/RunLoop.h"
#include "launcher/foundation/ActionCatalog.h"
#include "launcher/foundation/ActionLibraryClient.h"
#include "launcher/gateway/OperationRuns.h"
#include "launcher/gateway/PlatformProvider.h"
#include "os/defaults/UserDefaults.h"

namespace orvan {

namespace {

// One counter for the whole process, not one per AppState. backToActions() raises it, so a value
// read before that call differs from one read after it.
std::uint64_t generation = 0;

// The order here is the order of the tabs. "quick" is not among them, because visibleTabIDs() puts
// it in front separately.
const std::vector<std::string>& toolTabs() {
    static const std::vector<std::string> tabs{"bexil-apps",    "bexil-files",      "bexil-clipboard", "bexil-emoji",
                                               "bexil-symbols", "bexil-calculator", "bexil-chat"};
    return tabs;
}

// Tells `owner` of every write of each value (the state's observers follow all its published fields at once).
template <class... Values>
std::vector<Observable::Subscription> tellEveryWrite(Observable& owner, const Values&... values) {
    // Makes one subscription per value. The callbacks hold `owner` by reference, so it has to
    // outlive them.
    std::vector<Observable::Subscription> watches;
    watches.reserve(sizeof...(values));
    (watches.push_back(values.observe([&owner] { owner.notify(); })), ...);
    return watches;
}

}  // namespace

std::uint64_t LauncherGeneration::value() { return generation; }
void LauncherGeneration::raise() { ++generation; }

std::string_view toString(AppState::Mode mode) {
    switch (mode) {
        case AppState::Mode::actions: return "actions";
        case AppState::Mode::files: return "files";
        case AppState::Mode::clipboard: return "clipboard";
        case AppState::Mode::characters: return "characters";
        case AppState::Mode::calculator: return "calculator";
        case AppState::Mode::chat: return "chat";
        case AppState::Mode::result: return "result";
        case AppState::Mode::error: return "error";
        case AppState::Mode::permission: return "permission";
        case AppState::Mode::nokey: return "nokey";
        case AppState::Mode::secure: return "secure";
    }
    // Reached only by a value outside the enumeration.
    return "actions";
}

// Construction takes two steps because weak_from_this() yields nothing inside the constructor;
// start() needs it for its callbacks and so runs once the shared pointer exists.
std::shared_ptr<AppState> AppState::create(Options options) {
    auto state = std::make_shared<AppState>(Token{}, std::move(options));
    state->start();
    return state;
}

// A missing loop becomes the main one, and a missing clock the chosen loop's clock. Without given
// defaults, the standard ones are held through a shared pointer that has no owner, so releasing it
// never deletes them.
AppState::AppState(Token, Options options)
    : config_(AppConfig::defaults()),
      selectedTab_("quick"),
      selectedIndex_(0),
      activeAction_(std::nullopt),
      result_(""),
      resultModelID_(""),
      retryModelID_(""),
      isSending_(false),
      errorText_(std::nullopt),
      snapshot_(CaptureSnapshot{}),
      launcherError_(std::nullopt),
      accountError_(std::nullopt),
      accountBusy_(false),
      selectedPayerID_(""),
      creditBalance_("—"),
      usageTotal_("—"),
      creditError_(std::nullopt),
      recoveryURL_(""),
      recovery_("retry"),
      libraryError_(std::nullopt),
      accessValidUntil_(kDistantPast),
      modelSpeed_(std::nullopt),
      speedError_(std::nullopt),
      sessionTick_(0),
      pinned_(false),
      loginItemStatus_(std::nullopt),
      loop_(options.loop != nullptr ? options.loop : &RunLoop::main()),
      clock_(options.clock != nullptr ? options.clock : &loop_->clock()),
      platform_(std::move(options.platform)),
      makeAccount_(std::move(options.makeAccount)),
      defaults_(options.defaults
                    ? std::move(options.defaults)
                    : std::shared_ptr<UserDefaults>(std::shared_ptr<UserDefaults>{}, &UserDefaults::standard())),
      pasteboard_(options.pasteboard),
      neighbours_(std::move(options.neighbours)),
      gateway_(std::move(options.gateway)),
      trustCheck_(std::move(options.accessibilityTrusted)),
      services_(options.services),
      openURL_(std::move(options.openURL)),
      loginItems_(std::move(options.loginItems)),
      libraryTransport_(std::move(options.libraryTransport)),
      environment_(options.environment),
      setAppearance_(std::move(options.setAppearance)),
      tasks_(*loop_) {
    // A published field has to be listed here for its writes to reach `changed_`; one left out
    // would change without telling the state's observers.
    publishedWrites_ = tellEveryWrite(changed_, config_, library_, selectedTab_, selectedIndex_, activeAction_, result_,
                                      resultModelID_, retryModelID_, isSending_, errorText_, snapshot_, launcherError_,
                                      fetchedModels_, modelsLoading_, modelsError_, accountError_, accountBusy_,
                                      payerAccounts_, selectedPayerID_, creditBalance_, usageTotal_, monthlyLimits_,
                                      creditError_, recoveryURL_, recovery_, libraryError_, accessValidUntil_,
                                      modelSpeed_, speedError_, sessionTick_, pinned_, loginItemStatus_);
    snapshot_.publish(CaptureSnapshot::empty(clock_->wallNow()));
    configStore_ = std::make_unique<ConfigStore>(*defaults_, [clock = clock_] { return clock->wallNow(); });
    // The gateway functions hold the platform weakly, so keeping one of them does not keep the
    // platform alive.
    std::weak_ptr<PlatformProvider> weakPlatform = platform_;
    // Each function is filled in only where the options left it empty, so a caller can replace one
    // and keep the rest.
    if (!gateway_.signedIn)
        gateway_.signedIn = [weakPlatform] {
            auto p = weakPlatform.lock();
            // A platform that is gone reads as signed out here, while the functions below throw
            // CancellationError.
            return p && p->signedIn();
        };
    if (!gateway_.listModels)
        gateway_.listModels = [weakPlatform](bool force) -> Task<std::vector<LLMModel>> {
            auto p = weakPlatform.lock();
            // Thrown by the call itself and not on awaiting the task, since this lambda returns a
            // task without being a coroutine.
            if (!p) throw CancellationError();
            return p->listModels(force);
        };
    if (!gateway_.stream)
        gateway_.stream = [weakPlatform](LLMRequest request, std::optional<std::string> actionID) {
            auto p = weakPlatform.lock();
            if (!p) throw CancellationError();
            return orvan::stream(p, std::move(request), std::move(actionID));
        };
    if (!gateway_.resume)
        gateway_.resume = [weakPlatform](PlatformRun run) {
            auto p = weakPlatform.lock();
            if (!p) throw CancellationError();
            return orvan::resume(p, std::move(run));
        };
    if (!gateway_.pendingRuns)
        gateway_.pendingRuns = [weakPlatform]() -> Task<std::vector<PlatformRun>> {
            auto p = weakPlatform.lock();
            if (!p) throw CancellationError();
            return p->pendingRuns();
        };
}

AppState::~AppState() {
    // A run still under way is cancelled along with the state that started it.
    if (currentRun_.valid()) currentRun_.cancel();
}

void AppState::start() {
    // The stored configuration (the same one configStore saves to), and the action list over it.
    ConfigStore loader(*defaults_, [clock = clock_] { return clock->wallNow(); });
    config_.publish(loader.load());
    // Needs the configuration published just above, whose overrides are merged over the built-in
    // actions.
    library_.publish(ActionLibraryClient::merge(ActionCatalog::actions(), config_->actionOverrides));
    // The state holds the platform and the account, and they hold these callbacks; a strong
    // pointer in them would form a cycle and the state would never be freed.
    std::weak_ptr<AppState> weak = weak_from_this();
    if (platform_) {
        recoveryURL_.publish(platform_->portalPage("credit").str());
        platform_->onAccountsChanged = [weak] {
            if (auto self = weak.lock()) self->accountsChanged();
        };
        tasks_.spawn(monitorAccess());
        platform_->onSessionInvalidated = [weak] {
            if (auto self = weak.lock()) self->setSignedIn(false);
        };
    }
    // This is where the account gets made, if it was not already; without a factory the pointer is
    // null and the whole block is skipped.
    if (const std::shared_ptr<OrvanAccount>& made = account()) {
        accountSubscription_ = made->observe([weak] {
            if (auto self = weak.lock()) self->accountChanged();
        });
        made->onDeviceTokenReplaced = [weak] {
            if (auto self = weak.lock()) self->handleDeviceTokenReplaced();
        };
        // Spawned once the observer and the token callback are in place, so changes made during
        // the restore are not missed.
        tasks_.spawn(restoreSession());
    }
    refreshAccessibilityTrust();
}

const std::shared_ptr<OrvanAccount>& AppState::account() {
    if (!accountMade_ && makeAccount_) {
        // Set before the factory is called, so the factory runs at most once, even if it returns
        // null or asks for the account again.
        accountMade_ = true;
        account_ = makeAccount_();
    }
    return account_;
}

// ---- fields with side effects -------------------------------------------------------------------------------

void AppState::setQuery(std::string text) {
    // Emptying the query also drops the typing state of the launcher code, so the next text starts
    // fresh.
    if (text.empty()) codeTyping_ = LauncherCode::Typing{};
    query_ = std::move(text);
    changed_.notify();
}

void AppState::setMode(Mode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    // `mode_` is already the new mode, so canPin() judges that one: a pinned result stays pinned
    // when it turns into an error and loses its pin on the way to the actions.
    if (pinned_.get() && !canPin()) pinned_.publish(false);
    changed_.notify();
}

void AppState::setSignedIn(bool signedIn) {
    if (signedIn == signedIn_) return;
    signedIn_ = signedIn;
    changed_.notify();
    // Runs between the two signals, so observers of `signedInChanged_` find the state's own
    // reaction already done, while those of `changed_` are told before it.
    signedInDidChange();
    signedInChanged_.notify();
}

// Only a result, an error or a chat with content can be pinned, and only while signed in.
bool AppState::canPin() const {
    if (!signedIn_) return false;
    switch (mode_) {
        case Mode::result:
        case Mode::error: return true;
        case Mode::chat: return neighbours_.chat != nullptr && !neighbours_.chat->isBlank();
        default: return false;
    }
}

std::vector<LLMModel> AppState::chatModels() const {
    std::vector<LLMModel> models;
    // Until this provider's models have been fetched there is no entry, and the list is empty.
    auto it = fetchedModels_->find("tallwick");
    if (it == fetchedModels_->end()) return models;
    for (const LLMModel& model : it->second) {
        if (model.kind == "chat" && model.callable && !model.hidden) models.push_back(model);
    }
    return models;
}

std::vector<LLMModel> AppState::retryModels() const {
    std::vector<LLMModel> models;
    if (!activeAction_.get()) return models;
    // Whether the snapshot has an image affects which models fit, so the same action can offer
    // different models after a new capture.
    const ActionModelUse use = modelUse(*activeAction_.get(), snapshot_->image.has_value());
    for (const LLMModel& model : chatModels()) {
        if (accepts(use, model)) models.push_back(model);
    }
    return models;
}

// ---- showing and stepping back ------------------------------------------------------------------------------

bool AppState::requireSignIn() {
    // More than a test: when signed out it also switches the panel to the sign-in mode, so callers
    // just return on false.
    if (signedIn_) return true;
    setMode(Mode::nokey);
    return false;
}

CaptureSnapshot AppState::freshSnapshot() {
    // Without a capture service the snapshot is empty but still carries the current time. Without
    // a panel, sampling gets no target application.
    if (neighbours_.capture == nullptr) return CaptureSnapshot::empty(clock_->wallNow());
    std::optional<RunningApplication> target = panel_ != nullptr ? panel_->targetApplication() : std::nullopt;
    return neighbours_.capture->sampleSelection(std::move(target));
}

void AppState::prepareForShow() {
    pinned_.publish(false);
    if (!requireSignIn()) return;
    refreshAccessibilityTrust();
    // A recovered result survives exactly one showing: the flag is cleared, the snapshot renewed,
    // and the reset below skipped. When signed out the method has already returned, so the flag
    // waits for a later showing.
    if (recoveredResult_) {
        recoveredResult_ = false;
        snapshot_.publish(freshSnapshot());
        nextSession();
        return;
    }
    // A chat that is still answering is kept; an idle one is replaced by a new chat.
    if (neighbours_.chat != nullptr && !neighbours_.chat->isRunning()) neighbours_.chat->newChat();
    if (neighbours_.refreshApplications) neighbours_.refreshApplications();
    if (neighbours_.files != nullptr) neighbours_.files->cancel();
    launcherError_.publish(std::nullopt);
    // The old run is stopped before the result, error and sending fields it belongs to are
    // cleared.
    cancelRun();
    snapshot_.publish(freshSnapshot());
    setQuery("");
    selectedIndex_.publish(0);
    activeAction_.publish(std::nullopt);
    result_.publish("");
    errorText_.publish(std::nullopt);
    lastRequest_.reset();
    retryModelID_.publish("");
    isSending_.publish(false);
    selectedTab_.publish("quick");
    setMode(Mode::actions);
    nextSession();
}

// The number only has to differ from the last one, so that each showing, focus or reset is a new
// write for observers.
void AppState::nextSession() { sessionTick_.publish(sessionTick_.get() + 1); }

void AppState::panelShown() { nextSession(); }

void AppState::panelFocused() { nextSession(); }

void AppState::panelHidden() {
    if (neighbours_.chat != nullptr) neighbours_.chat->panelHidden();
    panelHidden_.notify();
}

void AppState::useCapture(CaptureSnapshot snapshot) { snapshot_.publish(std::move(snapshot)); }

void AppState::applicationsClosed(bool sourceClosed) {
    if (sourceClosed) {
        CaptureSnapshot kept = snapshot_.get();
        kept.sourceApp.reset();
        kept.focus.reset();
        // Text picked up from the closed application's selection goes with it; text from another
        // source stays in the snapshot.
        if (kept.pickup && kept.pickup->fromSelection) {
            kept.selectedText.reset();
            kept.pickup.reset();
        }
        snapshot_.publish(std::move(kept));
    }
    // Sent whether or not the closed application was the snapshot's source, and after the snapshot
    // has been updated.
    applicationsClosed_.notify();
}

void AppState::useScreenArea(CaptureSnapshot context) {
    snapshot_.publish(std::move(context));
    // Unlike useCapture(), this also returns the highlight to the first row and begins a new
    // session.
    selectedIndex_.publish(0);
    nextSession();
}

void AppState::takeSelectedText(std::string text) {
    // Edits a copy and publishes it whole, so observers see a single write and the other parts of
    // the snapshot stay as they were.
    CaptureSnapshot snapshot = snapshot_.get();
    snapshot.selectedText = std::move(text);
    snapshot_.publish(std::move(snapshot));
}

void AppState::showLauncherMessage(std::optional<std::string> text) {
    if (panel_ != nullptr) panel_->show();
    if (mode_ != Mode::actions) backToActions();
    // Published last because prepareForShow() clears this field; a message set before a showing
    // that runs it would be lost.
    launcherError_.publish(std::move(text));
}

std::vector<std::string> AppState::visibleTabIDs() const {
    // The built-in catalogue: the Quick tab, then the tools (the configuration's action tabs are not tabs of
    // the strip: the Quick tab lists every enabled action).
    std::vector<std::string> ids;
    // With "quick" and "bexil-files" hidden, the list starts at "bexil-apps" and goes on with
    // "bexil-clipboard".
    if (!config_->hiddenUtilityTabs.contains("quick")) ids.emplace_back("quick");
    for (const std::string& id : toolTabs()) {
        if (!config_->hiddenUtilityTabs.contains(id)) ids.push_back(id);
    }
    return ids;
}

void AppState::backToActions() {
    pinned_.publish(false);
    LauncherGeneration::raise();
    if (neighbours_.files != nullptr) neighbours_.files->cancel();
    const std::vector<std::string> tabs = visibleTabIDs();
    // The first visible tab is selected, with "quick" as the fallback when every tab is hidden.
    selectedTab_.publish(tabs.empty() ? std::string("quick") : tabs.front());
    // The snapshot and `launcherError_` are left alone in this reset, which lets
    // showLauncherMessage() call it and the next action reuse the capture.
    cancelRun();
    setQuery("");
    selectedIndex_.publish(0);
    activeAction_.publish(std::nullopt);
    lastRequest_.reset();
    retryModelID_.publish("");
    errorText_.publish(std::nullopt);
    setMode(Mode::actions);
    nextSession();
}

void AppState::backToQuickTab() {
    backToActions();
    // Makes a difference only when "quick" is hidden: backToActions() would then have chosen the
    // first visible tool instead.
    selectedTab_.publish(std::string("quick"));
}

void AppState::escapePressed() {
    // In the actions mode the first Escape only clears a typed query; the next one hides the
    // panel. In other modes it hides at once.
    if (mode_ == Mode::actions && !query_.empty()) {
        setQuery("");
        return;
    }
    if (panel_ != nullptr) panel_->hideAndReturnFocus();
}

void AppState::togglePin() {
    // Pinning needs canPin(), but an existing pin can be taken off in any state.
    if (canPin() || pinned_.get()) pinned_.publish(!pinned_.get());
}

void AppState::unpin() { pinned_.publish(false); }

void AppState::highlight(int index) { selectedIndex_.publish(index); }

void AppState::refreshAccessibilityTrust() {
    if (trustCheck_) tasks_.spawn(checkTrust());
}

Task<void> AppState::checkTrust() { co_await recheckAccessibilityTrust(); }

Task<bool> AppState::recheckAccessibilityTrust() {
    // With no check to run, the last known answer is returned.
    if (!trustCheck_) co_return trusted_.load();
    // The coroutine keeps its own copy of the check, so the offloaded call does not depend on the
    // member.
    std::function<bool()> check = trustCheck_;
    const bool trusted = co_await offload(check);
    trusted_ = trusted;
    co_return trusted;
}

}  // namespace orvan
