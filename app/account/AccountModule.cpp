#include "app/account/AccountModule.h"

#include <nlohmann/json.hpp>

#include "account/session/AccountGateway.h"
#include "account/session/DeviceTokenHolder.h"
#include "account/session/OrvanAccount.h"
#include "account/settings/AccountSettingsStore.h"
#include "account/streams/EventStreams.h"
#include "account/streams/OrvanAccountLink.h"
#include "account/streams/StreamSetup.h"
#include "account/usage/OrvanAccountUsage.h"
#include "account/views/OrvanAccountViews.h"
#include "app/activation/ActivationModule.h"
#include "base/async/Attempt.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "chat/answers/ModelPickerStore.h"
#include "core/jobs/CopyTable.h"
#include "core/jobs/JobManager.h"
#include "core/platform/PlatformAccountAPI.h"
#include "core/service/HTTPTransport.h"
#include "core/service/LoopbackBackendCheck.h"
#include "core/service/PlatformClient.h"
#include "core/service/StreamTransport.h"
#include "launcher/actions/AccountActionsStore.h"
#include "launcher/actions/LauncherActionsBridge.h"
#include "launcher/foundation/OrvanEnvironment.h"
#include "launcher/gateway/PlatformProvider.h"
#include "os/webauth/SystemBrowserWebAuthSession.h"

namespace orvan {

// What the streams reach while no module is plugged into a socket (before the app has made it, or after it is
// gone): each names its service in the log the first time an event reaches it.
struct AccountModule::Unplugged {
    struct Launcher final : LauncherEvents {
        ServiceGaps& gaps;
        explicit Launcher(ServiceGaps& g) : gaps(g) {}
        Task<void> refreshActionLibrary() override { return named(); }
        Task<void> loadModels() override { return named(); }
        Task<void> named() {
            gaps.name("launcher state");
            return finishedTask();
        }
    };
    struct FolderWork final : FolderWorkEvents {
        ServiceGaps& gaps;
        explicit FolderWork(ServiceGaps& g) : gaps(g) {}
        Task<void> claimNow() override {
            gaps.name("folder work");
            return finishedTask();
        }
    };
    struct Chats final : ChatSessionEvents {
        ServiceGaps& gaps;
        explicit Chats(ServiceGaps& g) : gaps(g) {}
        void sessionChanged(std::optional<std::string>) override { gaps.name("chat sessions"); }
        Task<void> reload() override {
            gaps.name("chat sessions");
            return finishedTask();
        }
        void publishChange(std::optional<std::string>) override { gaps.name("chat sessions"); }
    };
    struct Clipboard final : CloudClipboardEvents {
        ServiceGaps& gaps;
        explicit Clipboard(ServiceGaps& g) : gaps(g) {}
        void refresh() override { gaps.name("cloud clipboard"); }
        void removeItem(std::string) override { gaps.name("cloud clipboard"); }
        void clearItems(std::optional<std::string>) override { gaps.name("cloud clipboard"); }
    };

    struct Library final : AccountLibrary {
        ServiceGaps& gaps;
        explicit Library(ServiceGaps& g) : gaps(g) {}
        void refresh() override { gaps.name("library"); }
        Task<void> reloadDeleted() override {
            gaps.name("library");
            return finishedTask();
        }
        // Answers without logging, since this is a question about what is on screen and not an
        // event that got lost; with no library there is no such list showing.
        bool showsRecentlyDeleted() const override { return false; }
    };

    struct Activity final : AccountActivity {
        ServiceGaps& gaps;
        explicit Activity(ServiceGaps& g) : gaps(g) {}
        void apply(const nlohmann::json&) override { gaps.name("activity list"); }
        Task<void> refresh() override {
            gaps.name("activity list");
            return finishedTask();
        }
    };

    struct Settings final : SettingsEvents {
        ServiceGaps& gaps;
        explicit Settings(ServiceGaps& g) : gaps(g) {}
        Task<void> reloadSettings() override {
            gaps.name("settings window");
            return finishedTask();
        }
    };

    explicit Unplugged(ServiceGaps& g)
        : launcher(g), folderWork(g), chats(g), clipboard(g), library(g), activity(g), settings(g) {}
    Launcher launcher;
    FolderWork folderWork;
    Chats chats;
    Clipboard clipboard;
    Library library;
    Activity activity;
    Settings settings;
};

// The streams hold their neighbours for good: these pass each event on to what is plugged in now.
struct AccountModule::Forwarders {
    // The socket is dereferenced inside each call and its target is never kept, so a module
    // plugged in or taken out between two events is respected from the next event on.
    struct Launcher final : LauncherEvents {
        Socket<LauncherEvents>& to;
        explicit Launcher(Socket<LauncherEvents>& s) : to(s) {}
        Task<void> refreshActionLibrary() override { return to->refreshActionLibrary(); }
        Task<void> loadModels() override { return to->loadModels(); }
    };
    struct FolderWork final : FolderWorkEvents {
        Socket<FolderWorkEvents>& to;
        explicit FolderWork(Socket<FolderWorkEvents>& s) : to(s) {}
        Task<void> claimNow() override { return to->claimNow(); }
    };
    struct Chats final : ChatSessionEvents {
        Socket<ChatSessionEvents>& to;
        explicit Chats(Socket<ChatSessionEvents>& s) : to(s) {}
        void sessionChanged(std::optional<std::string> id) override { to->sessionChanged(std::move(id)); }
        Task<void> reload() override { return to->reload(); }
        void publishChange(std::optional<std::string> id) override { to->publishChange(std::move(id)); }
    };
    struct Clipboard final : CloudClipboardEvents {
        Socket<CloudClipboardEvents>& to;
        explicit Clipboard(Socket<CloudClipboardEvents>& s) : to(s) {}
        void refresh() override { to->refresh(); }
        void removeItem(std::string id) override { to->removeItem(std::move(id)); }
        void clearItems(std::optional<std::string> device) override { to->clearItems(std::move(device)); }
    };

    struct Library final : AccountLibrary {
        Socket<AccountLibrary>& to;
        explicit Library(Socket<AccountLibrary>& s) : to(s) {}
        void refresh() override { to->refresh(); }
        Task<void> reloadDeleted() override { return to->reloadDeleted(); }
        bool showsRecentlyDeleted() const override { return to->showsRecentlyDeleted(); }
    };

    // Narrower than its socket: the streams get only apply() through ActivityEvents, while
    // refresh() of AccountActivity stays reachable through the socket itself.
    struct Activity final : ActivityEvents {
        Socket<AccountActivity>& to;
        explicit Activity(Socket<AccountActivity>& s) : to(s) {}
        void apply(const nlohmann::json& event) override { to->apply(event); }
    };

    struct Settings final : SettingsEvents {
        Socket<SettingsEvents>& to;
        explicit Settings(Socket<SettingsEvents>& s) : to(s) {}
        Task<void> reloadSettings() override { return to->reloadSettings(); }
    };

    // Holds references to the sockets, which must therefore exist before this struct and outlive
    // it.
    Forwarders(Socket<LauncherEvents>& l, Socket<FolderWorkEvents>& f, Socket<ChatSessionEvents>& c,
               Socket<CloudClipboardEvents>& b, Socket<AccountLibrary>& y, Socket<AccountActivity>& a,
               Socket<SettingsEvents>& s)
        : launcher(l), folderWork(f), chats(c), clipboard(b), library(y), activity(a), settings(s) {}
    Launcher launcher;
    FolderWork folderWork;
    Chats chats;
    Clipboard clipboard;
    Library library;
    Activity activity;
    Settings settings;
};

namespace {

// "actions.changed" reloads the account's actions.
struct ActionsEvents final : AccountActionsEvents {
    AccountActionsStore& store;
    explicit ActionsEvents(AccountActionsStore& s) : store(s) {}
    Task<void> reloadActions() override { return store.reload(); }
};

// A coroutine of its own so that the deviceToken reader below can stay a plain lambda. A lambda
// that is itself a coroutine reads its captures through the closure object, which may be gone when
// it resumes.
Task<std::optional<std::string>> noDeviceToken() { co_return std::nullopt; }

// The store reads the account at the moment of use: its saved session, device token and backend client.
std::unique_ptr<AccountActionsStore> makeActionsStore(const std::shared_ptr<OrvanAccount>* account,
                                                      std::filesystem::path folder, AccountActionsLauncher* launcher,
                                                      RunLoop& loop) {
    // The readers capture the address of the module's account pointer, not its value: the store is
    // built while that pointer is still null, and they see the account as soon as the constructor
    // sets it. The pointer's owner must outlive the store.
    AccountActionsStore::Account reads{
        .session = [account]() -> std::optional<AccountActionsStore::Session> {
            // Two separate cases give no session: the account doesn't exist yet, or it exists and
            // has none saved.
            if (!*account) return std::nullopt;
            const std::optional<CachedSession>& session = (*account)->session();
            if (!session) return std::nullopt;
            return AccountActionsStore::Session{session->issuer, session->subject, session->deviceID};
        },
        .deviceToken = [account]() -> Task<std::optional<std::string>> {
            if (!*account) return noDeviceToken();
            return (*account)->holder()->deviceToken();
        },
        .backend = [account]() -> std::optional<OrvanBackend> {
            if (!*account) return std::nullopt;
            return (*account)->backend();
        },
    };
    return std::make_unique<AccountActionsStore>(std::move(reads), std::move(folder), launcher, loop);
}

// The picker's models come from the platform of the account the gateway is connected to.
std::unique_ptr<ModelPickerStore> makeModelPicker(const AccountModule::Options& options,
                                                  std::shared_ptr<PlatformProvider> provider,
                                                  LauncherEvents& launcher) {
    std::shared_ptr<HTTPTransport> http = options.network.platform ? options.network.platform : sharedTransport();
    // Builds a fresh client for each request from the provider's current platform, so a change of
    // account is picked up without rebuilding the picker. Before the gateway has a platform the
    // result is empty.
    auto client = [provider = std::move(provider), http]() -> std::optional<PlatformAccountAPI> {
        const std::optional<PlatformSession>& platform = provider->platform();
        if (!platform) return std::nullopt;
        return PlatformAccountAPI(PlatformClient(platform->api, platform->tokens, http));
    };
    // The launcher's own model list follows.
    auto reloadLauncherModels = [&launcher]() -> Task<void> { return launcher.loadModels(); };
    return std::make_unique<ModelPickerStore>(options.clock, std::move(client), std::move(reloadLauncherModels),
                                              options.loop);
}

// The sign-in pages' opener: where the desktop could not even start its opener, it could not open the page
// either, and says so as it would have later.
SystemBrowserWebAuthProvider::Opener signInOpener(const AccountModule::Options& options) {
    // Without a dedicated sign-in opener the general one is used. It can't report a late failure,
    // so the notOpened callback is dropped, and an unset openURL counts as not opened.
    if (!options.openSignInPage) {
        return [open = options.openURL](const URL& page, std::function<void()>) { return open && open(page); };
    }
    return [open = options.openSignInPage, &loop = options.loop](const URL& page, std::function<void()> notOpened) {
        // Passes a copy of notOpened, because the original is still needed below when the opener
        // refuses.
        if (open(page, notOpened)) return true;
        if (page.scheme() != "https" && page.scheme() != "http") return false;
        // For a web page the failure is reported later through the loop and the call itself
        // returns true, so the caller handles one kind of failure and isn't called back while
        // still inside this call. An address with another scheme is refused outright: "https" that
        // fails to open gives true and then notOpened, "file" gives false and no callback.
        loop.post(std::move(notOpened));
        return true;
    };
}

// A sign-in's browser session whose page carries the local backend's key as it is when the hand-off starts: each run
// of the backend makes a new key, so it is read then (off the loop), never kept from an earlier sign-in.
class KeyedSession final : public WebAuthSession, public std::enable_shared_from_this<KeyedSession> {
public:
    using KeyReader = std::function<std::optional<std::string>()>;

    KeyedSession(std::shared_ptr<WebAuthSessionProvider> inner, URL backend, KeyReader key, WebAuthRequest request,
                 Completion completion, RunLoop& loop)
        : inner_(std::move(inner)),
          backend_(std::move(backend)),
          key_(std::move(key)),
          request_(std::move(request)),
          completion_(std::move(completion)),
          loop_(loop) {}

    // Works once per session; a second call returns false and starts nothing. The object must be
    // owned by a shared_ptr, since the spawned task takes a share of it to stay alive while the
    // key is being read.
    bool start() override {
        if (started_) return false;
        started_ = true;
        spawn(loop_, open(shared_from_this()));
        return true;
    }

    // Before the inner session exists there is nothing to pass the cancel to, so the completion is
    // called here, and open() finds it empty when the key arrives. Afterwards the inner session is
    // cancelled and its own completion brings the result back through end().
    void cancel() override {
        if (session_) {
            session_->cancel();
        } else {
            end(std::nullopt, WebAuthError(WebAuthError::Code::canceledLogin));
        }
    }

private:
    // Static with an explicit self, so that the coroutine's frame owns the session across the
    // wait. Reading the key happens off the loop; everything after the co_await deals with the
    // session's own fields.
    static Task<void> open(std::shared_ptr<KeyedSession> self) {
        const std::optional<std::string> key = co_await offload(self->key_);
        if (!self->completion_) co_return;  // cancelled meanwhile
        WebAuthRequest request = self->request_;
        // Without a key the page is opened unchanged, so a failed read doesn't stop the sign-in
        // here. The key goes into the local copy and not into request_.
        if (key) request.page = LoopbackBackendCheck::withLocalBackendKey(request.page, self->backend_, *key);
        // The inner session is owned by this object and holds the callback; a strong reference in
        // it would form a cycle that keeps both alive.
        std::weak_ptr<KeyedSession> weak = self;
        self->session_ = self->inner_->makeSession(
            std::move(request), [weak](std::optional<std::string> url, std::optional<WebAuthError> error) {
                if (auto held = weak.lock()) held->end(std::move(url), std::move(error));
            });
        // A session that can't be made and one that won't start are reported alike. If the inner
        // session already called back during start(), the completion is spent and this end() does
        // nothing.
        if (!self->session_ || !self->session_->start()) {
            self->session_.reset();
            self->end(std::nullopt, WebAuthError(WebAuthError::Code::failed, "the browser could not be opened"));
        }
    }

    void end(std::optional<std::string> url, std::optional<WebAuthError> error) {
        // Emptying the field before the call ensures the completion runs at most once, even if it
        // calls cancel() on this session from within. The empty field is also what tells open()
        // that the sign-in was cancelled.
        Completion completion = std::exchange(completion_, nullptr);
        if (completion) completion(std::move(url), std::move(error));
    }

    std::shared_ptr<WebAuthSessionProvider> inner_;
    URL backend_;
    KeyReader key_;
    WebAuthRequest request_;
    Completion completion_;
    RunLoop& loop_;
    bool started_ = false;
    std::shared_ptr<WebAuthSession> session_;
};

class KeyedSignInPages final : public WebAuthSessionProvider {
public:
    KeyedSignInPages(std::shared_ptr<WebAuthSessionProvider> inner, URL backend, KeyedSession::KeyReader key,
                     RunLoop& loop)
        : inner_(std::move(inner)), backend_(std::move(backend)), key_(std::move(key)), loop_(loop) {}
    std::shared_ptr<WebAuthSession> makeSession(WebAuthRequest request,
                                                WebAuthSession::Completion completion) override {
        // Passes the reader and not a key, so each session reads the key for itself.
        return std::make_shared<KeyedSession>(inner_, backend_, key_, std::move(request), std::move(completion), loop_);
    }

private:
    std::shared_ptr<WebAuthSessionProvider> inner_;
    URL backend_;
    KeyedSession::KeyReader key_;
    RunLoop& loop_;
};

std::shared_ptr<WebAuthSessionProvider> signInSessions(std::shared_ptr<WebAuthSessionProvider> browser,
                                                       const AccountModule::Options& options) {
    const std::optional<URL> backend = AccountModule::backendOf(options.network);
    // The browser sessions are wrapped only when there is both a key reader and a usable backend
    // address; otherwise the plain provider is used as it is.
    if (!options.localBackendKey || !backend) return browser;
    return std::make_shared<KeyedSignInPages>(std::move(browser), *backend, options.localBackendKey, options.loop);
}

// A sign-in page of a backend on this computer that the browser did not show: asked whether the page itself refused
// (the local backend answers a page whose key is not its run's with 403), so that the person is told that rather than
// that the browser did not open. Asked with HEAD, which signs nobody in.
Task<std::optional<std::string>> pageRefusal(std::shared_ptr<HTTPTransport> transport, URL backend, URL page) {
    // Scheme, host and port must all match the backend's, so a page on another origin is never
    // requested: for a backend at port 8000, a page on the same host at port 9000 gives no answer.
    if (page.scheme() != backend.scheme() || page.host() != backend.host() || page.port() != backend.port())
        co_return std::nullopt;
    HTTPRequest request;
    request.method = "HEAD";
    request.url = page.str();
    request.timeoutSeconds = 10;
    Attempt<std::pair<Bytes, HTTPResponse>> answer =
        co_await attemptUnlessCancelled(transport->send(std::move(request)));
    // Only an actual answer of 400 or above counts as a refusal. A 403 gives "the backend answered
    // its page with HTTP 403"; a 200, a redirect status or a failed request gives nothing, which
    // leaves the browser as the explanation.
    if (!answer.succeeded() || answer.value->second.status < 400) co_return std::nullopt;
    co_return "the backend answered its page with HTTP " + std::to_string(answer.value->second.status);
}

SystemBrowserWebAuthProvider::PageCheck signInPageCheck(const AccountModule::Options& options) {
    const std::optional<URL> backend = AccountModule::backendOf(options.network);
    // An empty function means no check at all. It is returned when there is no backend address or
    // when placeOf doesn't recognise it as one on this computer.
    if (!backend || !LoopbackBackendCheck::placeOf(*backend)) return {};
    std::shared_ptr<HTTPTransport> transport = options.network.backend ? options.network.backend : sharedTransport();
    return [transport, backend = *backend](URL page) { return pageRefusal(transport, backend, std::move(page)); };
}

// The transports are handed over as given, even when null, unlike the other helpers here, which
// put the shared transport in place of a missing one.
std::shared_ptr<PlatformProvider> makeProvider(const AccountModule::Options& options) {
    PlatformProvider::Options provider;
    provider.executor = &options.loop;
    provider.clock = options.clock;
    provider.transport = options.network.platform;
    provider.streamTransport = options.network.platformStreams;
    return PlatformProvider::create(std::move(provider));
}

}  // namespace

AccountModule::AccountModule(ActivationModule& activation, Options options)
    : gaps_(options.gaps),
      loop_(options.loop),
      unplugged_(std::make_unique<Unplugged>(options.gaps)),
      launcher_(unplugged_->launcher),
      folderWork_(unplugged_->folderWork),
      chats_(unplugged_->chats),
      clipboard_(unplugged_->clipboard),
      library_(unplugged_->library),
      activity_(unplugged_->activity),
      settingsEvents_(unplugged_->settings),
      forwarders_(std::make_unique<Forwarders>(launcher_, folderWork_, chats_, clipboard_, library_, activity_,
                                               settingsEvents_)),
      webSignIn_(std::make_shared<SystemBrowserWebAuthProvider>(signInOpener(options), options.loop,
                                                                signInPageCheck(options))),
      provider_(makeProvider(options)),
      modelPicker_(makeModelPicker(options, provider_, forwarders_->launcher)),
      backend_(options.network.backend ? options.network.backend : sharedTransport()),
      backendStreams_(options.network.streams ? options.network.streams : sharedStreamTransport()),
      actionsBridge_(std::make_unique<LauncherActionsBridge>()),
      actions_(makeActionsStore(&account_, options.actionsFolder, actionsBridge_.get(), options.loop)),
      actionsEvents_(std::make_unique<ActionsEvents>(*actions_)),
      tasks_(options.loop) {
    // Closes a circle: the store was given the bridge when it was made, and only now can the
    // bridge be given the store.
    actionsBridge_->attachStore(*actions_);
    // Stands in for the account while the streams are being built. It stays unattached until the
    // account exists, further down.
    auto link = std::make_shared<OrvanAccountLink>();
    Forwarders& f = *forwarders_;
    StreamSetup setup = StreamSetup::standard();
    setup.transport = backendStreams_;
    setup.clock = options.clock;
    setup.defaults = options.defaults;
    setup.executor = options.loop;
    // The neighbours are forwarders wherever a pluggable module is meant, so the streams can keep
    // these references for good. The actions and the model picker belong to this module and are
    // passed directly.
    streams_ = std::make_shared<EventStreams>(
        link,
        OrvanEvents::Neighbours{f.library, f.library, f.settings, *actionsEvents_, f.launcher, f.folderWork, f.activity,
                                meetingActions_},
        PersonStream::Neighbours{f.chats, f.clipboard, *modelPicker_, f.launcher}, std::move(setup));
    OrvanAccount::Collaborators collaborators;
    collaborators.gateway = providerGateway(provider_);
    // Reads options.network, so it has to come before the moves below that take the backend
    // address out of it.
    collaborators.webAuth = signInSessions(webSignIn_, options);
    collaborators.streams = streams_;
    collaborators.activateApp = [&activation] { activation.activateApp(); };
    collaborators.clock = &options.clock;
    collaborators.main = &options.loop;
    // A shared_ptr built on an empty owner only points at the defaults: it never deletes them and
    // doesn't keep them alive, so the caller's object must outlast the account.
    collaborators.defaults = std::shared_ptr<UserDefaults>(std::shared_ptr<UserDefaults>{}, &options.defaults);
    collaborators.vault = std::move(options.vault);
    collaborators.backendURL = std::move(options.network.backendURL);
    collaborators.transport = std::move(options.network.backend);
    // From here on the readers given to the actions store find an account, because they look at
    // this very member.
    account_ = OrvanAccount::create(std::move(collaborators));
    // Must follow create(): until this call the streams' link has no account behind it.
    link->attach(account_);
    views_ = std::make_unique<OrvanAccountViews>(account_);
    usage_ = std::make_unique<OrvanAccountUsage>(account_);
    settings_ =
        std::make_unique<AccountSettingsStore>(AccountSettingsStore::Options{.account = *usage_, .changes = *views_});
    // Runs on each change the account announces, so the resets may repeat while it stays signed
    // out. They clear what belonged to the previous account, and a store that never loaded is left
    // alone.
    signedOut_ = account_->observe([this] {
        if (account_->phase() == AccountPhase::signedOut) {
            modelPicker_->reset();
            if (actions_->loaded()) actions_->reset();
        }
    });
}

// Dropped before any member is destroyed, because the callback uses the account, the model picker
// and the actions store.
AccountModule::~AccountModule() { signedOut_.reset(); }

void AccountModule::windDown() {
    // The restore first: an answer coming after the wind-down would still be taken (the session set and saved, the
    // gateway attached) with the streams and the job manager ended.
    tasks_.close();
    account_->windDown();
    streams_->close();
    // The job manager's own tasks (a badge flush waiting for its delay) end now, while every module lives.
    if (const std::shared_ptr<JobManager>& jobs = account_->jobs()) jobs->windDown();
}

// The restore runs inside tasks_ so that windDown() can end it; this call returns without waiting
// for its result.
void AccountModule::start() { tasks_.spawn(account_->restore()); }

// Reports only the step from signed out to signed in. If the account is signed in already when
// this is called, nothing fires until it has left that state and come back: the states in, in,
// out, in give one call, at the last. The callback captures this module, so the subscription
// mustn't outlive it.
Observable::Subscription AccountModule::onSignedIn(std::function<void()> signedIn) {
    auto was = std::make_shared<bool>(accountSignedIn());
    return account_->observe([this, was, signedIn = std::move(signedIn)] {
        const bool now = accountSignedIn();
        const bool became = now && !*was;
        *was = now;
        // The stored state is updated before this call, so a further change announced from within
        // signedIn() doesn't count as a second sign-in.
        if (became) signedIn();
    });
}

std::optional<URL> AccountModule::backendOf(const Network& network) {
    // A given address that doesn't parse yields nothing; the environment's backend is used only
    // when no address was given.
    return network.backendURL ? URL::parse(*network.backendURL) : std::optional(OrvanEnvironment::current().backend());
}

// Goes to the browser provider itself and not to the wrapper that adds the key. The result still
// gets there, since the wrapped session's inner session comes from this same provider.
void AccountModule::deliverSignIn(const std::string& link) { webSignIn_->deliver(link); }

std::optional<URL> AccountModule::unopenedSignInPage() const { return webSignIn_->unopenedPage(); }

const Observable& AccountModule::signInPageChanges() const { return webSignIn_->changes(); }

// Made anew on each call from the current platform, with the provider's own session for transport,
// so callers should ask again after a change of account and not keep the result. Empty while there
// is no platform.
std::optional<PlatformAccountAPI> AccountModule::platformAccount() {
    const std::optional<PlatformSession>& platform = provider_->platform();
    if (!platform) return std::nullopt;
    return PlatformAccountAPI(PlatformClient(platform->api, platform->tokens, provider_->session()));
}

bool AccountModule::accountSignedIn() const { return account_->phase() == AccountPhase::signedIn; }

void AccountModule::setGatewaySleeping(bool sleeping) { provider_->setSleeping(sleeping); }

// setSleeping is a task, so it is spawned on the loop and may still be running when this returns.
void AccountModule::setAccountSleeping(bool sleeping) { spawn(loop_, account_->setSleeping(sleeping)); }

// Touches the person stream alone; the account's event stream has its own call,
// connectAccountEvents().
void AccountModule::stopPersonStream() { streams_->person().stop(); }

void AccountModule::startPersonStream() { streams_->person().start(); }

void AccountModule::connectAccountEvents() { streams_->events().connect(); }

void AccountModule::prepareGatewayForQuit() { provider_->prepareForQuit(); }

std::optional<std::string> AccountModule::platformUserId() const { return provider_->userID(); }

std::optional<std::string> AccountModule::accountChangedText() const {
    static constexpr std::string_view key = "state.attention.account_changed";
    const CopyTable* table = CopyTable::shared();
    // A missing table or key gives an empty result, so the caller can leave the message out and
    // never shows a bare key.
    if (table == nullptr || !table->contains(key)) return std::nullopt;
    return table->words(key, {});
}

}  // namespace orvan
