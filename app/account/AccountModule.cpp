#include "app/shell/AccountShell.h"

#include <nlohmann/json.hpp>

#include "account/session/AccountGateway.h"
#include "account/session/DeviceTokenHolder.h"
#include "account/session/OrvanAccount.h"
#include "account/streams/EventStreams.h"
#include "account/streams/OrvanAccountLink.h"
#include "account/streams/StreamNeighbours.h"
#include "account/streams/StreamSetup.h"
#include "account/views/OrvanAccountViews.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "chat/answers/ModelPickerStore.h"
#include "core/jobs/CopyTable.h"
#include "core/platform/PlatformAccountAPI.h"
#include "core/service/HTTPTransport.h"
#include "core/service/PlatformClient.h"
#include "launcher/actions/AccountActionsStore.h"
#include "launcher/actions/LauncherActionsBridge.h"
#include "launcher/clipboard/CloudClipboard.h"
#include "launcher/gateway/PlatformProvider.h"
#include "os/webauth/WebAuthSession.h"

namespace orvan {

// Each stand-in names its store in the log the first time an event reaches it.
struct AccountShell::StandIns {
    struct Library final : LibraryEvents {
        ServiceGaps& gaps;
        explicit Library(ServiceGaps& g) : gaps(g) {}
        void refresh() override { gaps.name("library"); }
        Task<void> reloadDeleted() override {
            gaps.name("library");
            return finishedTask();
        }
    };
    struct Windows final : OpenWindows {
        bool showsRecentlyDeleted() const override { return false; }
    };
    struct Settings final : SettingsEvents {
        ServiceGaps& gaps;
        explicit Settings(ServiceGaps& g) : gaps(g) {}
        Task<void> reloadSettings() override {
            gaps.name("settings window");
            return finishedTask();
        }
    };
    // The launcher state once the app has plugged it in.
    struct Launcher final : LauncherEvents {
        ServiceGaps& gaps;
        LauncherEvents* target = nullptr;
        explicit Launcher(ServiceGaps& g) : gaps(g) {}
        Task<void> refreshActionLibrary() override {
            if (target != nullptr) return target->refreshActionLibrary();
            gaps.name("launcher state");
            return finishedTask();
        }
        Task<void> loadModels() override {
            if (target != nullptr) return target->loadModels();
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
    struct Activity final : ActivityEvents {
        ServiceGaps& gaps;
        explicit Activity(ServiceGaps& g) : gaps(g) {}
        void apply(const nlohmann::json&) override { gaps.name("activity list"); }
    };
    struct Notices final : NoticePoster {
        ServiceGaps& gaps;
        explicit Notices(ServiceGaps& g) : gaps(g) {}
        void post(std::string_view) override { gaps.name("meeting actions"); }
    };
    // The chat list, once the app's chats are made (they are made after the account and end before it).
    struct Chats final : ChatSessionEvents {
        ServiceGaps& gaps;
        ChatSessionEvents* target = nullptr;
        explicit Chats(ServiceGaps& g) : gaps(g) {}
        void sessionChanged(std::optional<std::string> id) override {
            if (target != nullptr) return target->sessionChanged(std::move(id));
            gaps.name("chat sessions");
        }
        Task<void> reload() override {
            if (target != nullptr) return target->reload();
            gaps.name("chat sessions");
            return finishedTask();
        }
        void publishChange(std::optional<std::string> id) override {
            if (target != nullptr) return target->publishChange(std::move(id));
            gaps.name("chat sessions");
        }
    };
    // The cloud clipboard once the app has made it.
    struct Clipboard final : CloudClipboardEvents {
        ServiceGaps& gaps;
        CloudClipboard* target = nullptr;
        explicit Clipboard(ServiceGaps& g) : gaps(g) {}
        void refresh() override {
            if (target != nullptr) return target->refresh();
            gaps.name("cloud clipboard");
        }
        void removeItem(std::string id) override {
            if (target != nullptr) return target->removeItem(id);
            gaps.name("cloud clipboard");
        }
        void clearItems(std::optional<std::string> device) override {
            if (target != nullptr) return target->removeDevice(device);
            gaps.name("cloud clipboard");
        }
    };

    explicit StandIns(ServiceGaps& g)
        : library(g), settings(g), launcher(g), folderWork(g), activity(g), notices(g), chats(g), clipboard(g) {}

    Library library;
    Windows windows;
    Settings settings;
    Launcher launcher;
    FolderWork folderWork;
    Activity activity;
    Notices notices;
    Chats chats;
    Clipboard clipboard;
};

namespace {

// "actions.changed" reloads the account's actions.
struct ActionsEvents final : AccountActionsEvents {
    AccountActionsStore& store;
    explicit ActionsEvents(AccountActionsStore& s) : store(s) {}
    Task<void> reloadActions() override { return store.reload(); }
};

Task<std::optional<std::string>> noDeviceToken() { co_return std::nullopt; }

// The store reads the account at the moment of use: its saved session, device token and backend client.
std::unique_ptr<AccountActionsStore> makeActionsStore(const std::shared_ptr<OrvanAccount>* account,
                                                      std::filesystem::path folder, AccountActionsLauncher* launcher,
                                                      RunLoop& loop) {
    AccountActionsStore::Account reads{
        .session = [account]() -> std::optional<AccountActionsStore::Session> {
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
std::unique_ptr<ModelPickerStore> makeModelPicker(const AccountShell::Options& options,
                                                  std::shared_ptr<PlatformProvider> provider,
                                                  LauncherEvents& launcher) {
    std::shared_ptr<HTTPTransport> http = options.network.platform ? options.network.platform : sharedTransport();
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

std::shared_ptr<PlatformProvider> makeProvider(const AccountShell::Options& options) {
    PlatformProvider::Options provider;
    provider.executor = &options.loop;
    provider.clock = options.clock;
    provider.transport = options.network.platform;
    provider.streamTransport = options.network.platformStreams;
    return PlatformProvider::create(std::move(provider));
}

}  // namespace

AccountShell::AccountShell(Options options)
    : gaps_(options.gaps),
      loop_(options.loop),
      standIns_(std::make_unique<StandIns>(options.gaps)),
      provider_(makeProvider(options)),
      modelPicker_(makeModelPicker(options, provider_, standIns_->launcher)),
      backend_(options.network.backend ? options.network.backend : sharedTransport()),
      actionsBridge_(std::make_unique<LauncherActionsBridge>()),
      actions_(makeActionsStore(&account_, options.actionsFolder, actionsBridge_.get(), options.loop)),
      actionsEvents_(std::make_unique<ActionsEvents>(*actions_)),
      wakeFolderWork_(std::move(options.wakeFolderWork)) {
    actionsBridge_->attachStore(*actions_);
    auto link = std::make_shared<OrvanAccountLink>();
    StandIns& s = *standIns_;
    StreamSetup setup = StreamSetup::standard();
    if (options.network.streams) setup.transport = options.network.streams;
    setup.clock = options.clock;
    setup.defaults = options.defaults;
    setup.executor = options.loop;
    streams_ = std::make_shared<EventStreams>(
        link,
        OrvanEvents::Neighbours{s.library, s.windows, s.settings, *actionsEvents_, s.launcher,
                                options.folderWork ? *options.folderWork : static_cast<FolderWorkEvents&>(s.folderWork),
                                s.activity, s.notices},
        PersonStream::Neighbours{s.chats, s.clipboard, *modelPicker_, s.launcher}, std::move(setup));
    OrvanAccount::Collaborators collaborators;
    collaborators.gateway = providerGateway(provider_);
    collaborators.webAuth = std::move(options.webAuth);
    collaborators.streams = streams_;
    collaborators.activateApp = std::move(options.activateApp);
    collaborators.clock = &options.clock;
    collaborators.main = &options.loop;
    collaborators.defaults = std::shared_ptr<UserDefaults>(std::shared_ptr<UserDefaults>{}, &options.defaults);
    collaborators.vault = std::move(options.vault);
    collaborators.backendURL = std::move(options.network.backendURL);
    collaborators.transport = std::move(options.network.backend);
    account_ = OrvanAccount::create(std::move(collaborators));
    link->attach(account_);
    views_ = std::make_unique<OrvanAccountViews>(account_);
    signedOut_ = account_->observe([this] {
        if (account_->phase() == AccountPhase::signedOut) {
            modelPicker_->reset();
            if (actions_->loaded()) actions_->reset();
        }
    });
}

AccountShell::~AccountShell() { signedOut_.reset(); }

void AccountShell::setChatSessions(ChatSessionEvents* sessions) { standIns_->chats.target = sessions; }

void AccountShell::start() { spawn(loop_, account_->restore()); }

void AccountShell::setLauncherEvents(LauncherEvents* launcher) { standIns_->launcher.target = launcher; }

Observable::Subscription AccountShell::onSignedIn(std::function<void()> signedIn) {
    auto was = std::make_shared<bool>(accountSignedIn());
    return account_->observe([this, was, signedIn = std::move(signedIn)] {
        const bool now = accountSignedIn();
        const bool became = now && !*was;
        *was = now;
        if (became) signedIn();
    });
}

bool AccountShell::accountSignedIn() const { return account_->phase() == AccountPhase::signedIn; }

void AccountShell::setGatewaySleeping(bool sleeping) { provider_->setSleeping(sleeping); }

void AccountShell::setAccountSleeping(bool sleeping) { spawn(loop_, account_->setSleeping(sleeping)); }

void AccountShell::stopPersonStream() { streams_->person().stop(); }

void AccountShell::startPersonStream() { streams_->person().start(); }

void AccountShell::connectAccountEvents() { streams_->events().connect(); }

void AccountShell::wakeFolderWork() {
    if (wakeFolderWork_) {
        wakeFolderWork_();
    } else {
        gaps_.name("folder work");
    }
}

Task<void> AccountShell::refreshActivity() {
    gaps_.name("activity list");
    return finishedTask();
}

void AccountShell::setCloudClipboard(CloudClipboard* cloud) { standIns_->clipboard.target = cloud; }

bool AccountShell::cloudClipboardEnabled() const {
    const CloudClipboard* cloud = standIns_->clipboard.target;
    return cloud != nullptr && cloud->enabled();
}

void AccountShell::refreshCloudClipboard() { standIns_->clipboard.refresh(); }

void AccountShell::sendPendingClipboard() {
    if (CloudClipboard* cloud = standIns_->clipboard.target) return cloud->sendPending();
    gaps_.name("cloud clipboard");
}

void AccountShell::prepareGatewayForQuit() { provider_->prepareForQuit(); }

std::optional<std::string> AccountShell::platformUserId() const { return provider_->userID(); }

std::optional<std::string> AccountShell::accountChangedText() const {
    static constexpr std::string_view key = "state.attention.account_changed";
    const CopyTable* table = CopyTable::shared();
    if (table == nullptr || !table->contains(key)) return std::nullopt;
    return table->words(key, {});
}

}  // namespace orvan
