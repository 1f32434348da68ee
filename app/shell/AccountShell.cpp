#include "app/shell/AccountShell.h"

#include <nlohmann/json.hpp>

#include "account/session/AccountGateway.h"
#include "account/session/OrvanAccount.h"
#include "account/streams/EventStreams.h"
#include "account/streams/OrvanAccountLink.h"
#include "account/streams/StreamNeighbours.h"
#include "account/streams/StreamSetup.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "launcher/gateway/PlatformProvider.h"
#include "os/webauth/WebAuthSession.h"

namespace orvan {

// Each stand-in names its store in the log the first time an event reaches it.
struct AccountShell::StandIns {
    struct Library final : LibraryEvents {
        UnavailableServices& missing;
        explicit Library(UnavailableServices& m) : missing(m) {}
        void refresh() override { missing.missing("library"); }
        Task<void> reloadDeleted() override {
            missing.missing("library");
            return finishedTask();
        }
    };
    // Reports nothing, unlike its siblings: the question has a plain answer, since no window here
    // shows recently deleted items.
    struct Windows final : OpenWindows {
        bool showsRecentlyDeleted() const override { return false; }
    };
    struct Settings final : SettingsEvents {
        UnavailableServices& missing;
        explicit Settings(UnavailableServices& m) : missing(m) {}
        Task<void> reloadSettings() override {
            missing.missing("settings window");
            return finishedTask();
        }
    };
    struct Actions final : AccountActionsEvents {
        UnavailableServices& missing;
        explicit Actions(UnavailableServices& m) : missing(m) {}
        Task<void> reloadActions() override {
            missing.missing("account actions");
            return finishedTask();
        }
    };
    // One object serves both stream groups, so a library refresh and a model load share the name
    // "launcher state".
    struct Launcher final : LauncherEvents {
        UnavailableServices& missing;
        explicit Launcher(UnavailableServices& m) : missing(m) {}
        Task<void> refreshActionLibrary() override {
            missing.missing("launcher state");
            return finishedTask();
        }
        Task<void> loadModels() override {
            missing.missing("launcher state");
            return finishedTask();
        }
    };
    struct FolderWork final : FolderWorkEvents {
        UnavailableServices& missing;
        explicit FolderWork(UnavailableServices& m) : missing(m) {}
        Task<void> claimNow() override {
            missing.missing("folder work");
            return finishedTask();
        }
    };
    struct Activity final : ActivityEvents {
        UnavailableServices& missing;
        explicit Activity(UnavailableServices& m) : missing(m) {}
        // The event's JSON is dropped unread.
        void apply(const nlohmann::json&) override { missing.missing("activity list"); }
    };
    // Reports as "meeting actions", so that is the name to look for in the log when a notice is
    // dropped.
    struct Notices final : NoticePoster {
        UnavailableServices& missing;
        explicit Notices(UnavailableServices& m) : missing(m) {}
        void post(std::string_view) override { missing.missing("meeting actions"); }
    };
    struct Chats final : ChatSessionEvents {
        UnavailableServices& missing;
        explicit Chats(UnavailableServices& m) : missing(m) {}
        void sessionChanged(std::optional<std::string>) override { missing.missing("chat sessions"); }
        Task<void> reload() override {
            missing.missing("chat sessions");
            return finishedTask();
        }
        void publishChange(std::optional<std::string>) override { missing.missing("chat sessions"); }
    };
    struct Clipboard final : CloudClipboardEvents {
        UnavailableServices& missing;
        explicit Clipboard(UnavailableServices& m) : missing(m) {}
        void refresh() override { missing.missing("cloud clipboard"); }
        void removeItem(std::string) override { missing.missing("cloud clipboard"); }
        void clearItems(std::optional<std::string>) override { missing.missing("cloud clipboard"); }
    };
    struct Models final : ModelPickerEvents {
        UnavailableServices& missing;
        explicit Models(UnavailableServices& m) : missing(m) {}
        Task<void> forceLoad() override {
            missing.missing("model picker");
            return finishedTask();
        }
    };

    // `windows` is absent from the list because it takes no argument and is default-constructed.
    explicit StandIns(UnavailableServices& m)
        : library(m),
          settings(m),
          actions(m),
          launcher(m),
          folderWork(m),
          activity(m),
          notices(m),
          chats(m),
          clipboard(m),
          models(m) {}

    Library library;
    Windows windows;
    Settings settings;
    Actions actions;
    Launcher launcher;
    FolderWork folderWork;
    Activity activity;
    Notices notices;
    Chats chats;
    Clipboard clipboard;
    Models models;
};

AccountShell::AccountShell(Options options)
    : missing_(options.missing),
      standIns_(std::make_unique<StandIns>(options.missing)),
      provider_(PlatformProvider::create()) {
    // Has no account until `attach` at the end of this constructor.
    auto link = std::make_shared<OrvanAccountLink>();
    StandIns& s = *standIns_;
    streams_ = std::make_shared<EventStreams>(link,
                                              OrvanEvents::Neighbours{s.library, s.windows, s.settings, s.actions,
                                                                      s.launcher, s.folderWork, s.activity, s.notices},
                                              PersonStream::Neighbours{s.chats, s.clipboard, s.models, s.launcher},
                                              StreamSetup::standard());
    OrvanAccount::Collaborators collaborators;
    collaborators.gateway = providerGateway(provider_);
    collaborators.webAuth = std::move(options.webAuth);
    // Copied, not moved: the shell still calls `streams_` itself later.
    collaborators.streams = streams_;
    collaborators.activateApp = std::move(options.activateApp);
    account_ = OrvanAccount::create(std::move(collaborators));
    // Must come after `create`; any earlier, `account_` would still be null.
    link->attach(account_);
}

// Defined here because deleting the `unique_ptr<StandIns>` needs the complete type, which the
// header only declares.
AccountShell::~AccountShell() = default;

// Returns without waiting for the restore, so `accountSignedIn` may still be false right
// afterwards.
void AccountShell::start() { spawn(RunLoop::main(), account_->restore()); }

bool AccountShell::accountSignedIn() const { return account_->phase() == AccountPhase::signedIn; }

void AccountShell::setGatewaySleeping(bool sleeping) { provider_->setSleeping(sleeping); }

void AccountShell::setAccountSleeping(bool sleeping) { spawn(RunLoop::main(), account_->setSleeping(sleeping)); }

// Leaves the other stream, reached through `events()`, as it is.
void AccountShell::stopPersonStream() { streams_->person().stop(); }

void AccountShell::startPersonStream() { streams_->person().start(); }

void AccountShell::connectAccountEvents() { streams_->events().connect(); }

void AccountShell::wakeFolderWork() { missing_.missing("folder work"); }

// Hands the task to the caller instead of spawning it, unlike `start`.
Task<void> AccountShell::refreshActivity() { return missing_.refreshActivity(); }

// Constant, whatever the account's state. The two calls below don't check it: they report "cloud
// clipboard" whenever they are called.
bool AccountShell::cloudClipboardEnabled() const { return false; }

void AccountShell::refreshCloudClipboard() { missing_.missing("cloud clipboard"); }

void AccountShell::sendPendingClipboard() { missing_.missing("cloud clipboard"); }

}  // namespace orvan
