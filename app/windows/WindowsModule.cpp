#include "app/windows/WindowsModule.h"

#include "account/session/OrvanAccount.h"
#include "account/views/AccountViewDesktop.h"
#include "account/views/SignInGateModel.h"
#include "app/account/AccountModule.h"
#include "app/discover/DiscoverModule.h"
#include "app/launch/BuildTime.h"
#include "app/launch/WindowSections.h"
#include "app/launcher/LauncherModule.h"
#include "app/recordings/MainWindowRecordings.h"
#include "app/recordings/RecordingsWindows.h"
#include "app/settings/SettingsModule.h"
#include "app/updates/UpdatesModule.h"
#include "app/windows/AppWindows.h"
#include "core/jobs/JobManager.h"
#include "launcher/foundation/OrvanEnvironment.h"
#include "launcher/panel/AppState.h"
#include "os/pasteboard/Pasteboard.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/WindowModels.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/scene/WindowScene.h"
#include "windows/settings/SettingsWindowController.h"

namespace orvan {

namespace {

// Hands each map of the jobs by item that the job manager publishes to `update`, until its stream ends.
Task<void> followJobGroups(std::shared_ptr<JobManager> jobs, std::function<void(const JobGroups&)> update) {
    if (!jobs) co_return;
    AsyncStream<JobGroupsSnapshot> groups = co_await jobs->activities();
    while (std::optional<JobGroupsSnapshot> snapshot = co_await groups.next())
        if (*snapshot) update(**snapshot);
}

}  // namespace

// The windows' chats before the chats' module plugs in: draft chats, no chat view, each use named once.
struct WindowsModule::Unplugged final : WindowChats {
    ServiceGaps& gaps;
    explicit Unplugged(ServiceGaps& g) : gaps(g) {}
    std::unique_ptr<WindowChat> makeChat() override { return std::make_unique<DraftChat>(); }
    void connect(WindowScene&) override {}
    void newChat(WindowScene& scene) override {
        scene.navigation().show(MainNavigation::Section::chat);
        gaps.name("chat window");
    }
    void openChat(WindowScene& scene, const std::string&) override { newChat(scene); }
    void shareWhenLoaded(WindowScene&) override { gaps.name("chat window"); }
    Task<void> reloadSessions() override {
        gaps.name("chat sessions");
        return finishedTask();
    }
};

// The sign-in gate's reading of the launcher state: whether it is busy checking the account, whether it is
// signed in, and whether the selected payer is an organization (the portal's apps page is then the team's).
struct WindowsModule::GateLauncher final : SignInGateLauncher {
    AppState& state;
    Observable relay;
    Observable::Subscription following;
    explicit GateLauncher(AppState& s) : state(s) {
        following = state.changes().observe([this] { relay.notify(); });
    }
    bool busy() const override { return state.accountBusy(); }
    bool signedIn() const override { return state.signedIn(); }
    void signIn() override { state.signIn(false); }
    bool teamPayer() const override {
        const std::optional<PlatformAccessAccount> payer = state.selectedPayer();
        return payer && payer->kind == "organization";
    }
    Observable::Subscription observe(std::function<void()> callback) override {
        return relay.observe(std::move(callback));
    }
};

// Before the links module plugs in, a page's link goes nowhere.
struct WindowsModule::UnpluggedLinks final : WindowLinks {
    void openAppLink(const std::string&) override {}
};

// Before the canvas host plugs in, a window's canvas keeps its route.
struct WindowsModule::UnpluggedCanvases final : WindowCanvases {
    UserDefaults& defaults;
    explicit UnpluggedCanvases(UserDefaults& d) : defaults(d) {}
    std::unique_ptr<WindowCanvas> makeCanvas(const std::optional<std::string>& route) override {
        return std::make_unique<RouteCanvas>(route, defaults, OrvanEnvironment::current().defaults().canvasRoute);
    }
};

// The library before its module plugs in: nothing listed, each use named once.
struct WindowsModule::UnpluggedLibrary final : WindowLibrary {
    ServiceGaps& gaps;
    Observable changed;
    explicit UnpluggedLibrary(ServiceGaps& g) : gaps(g) {}
    LibrarySections sections(std::string_view, const LibraryFilter&) const override { return {}; }
    int count(LibraryFilter::Status, const LibraryFilter&) const override { return 0; }
    Task<void> reload() override { return named(); }
    Task<void> reloadArchivedChats() override { return named(); }
    Task<void> setPinned(LibraryItem, bool) override { return named(); }
    Task<void> archive(LibraryItem, bool) override { return named(); }
    Task<void> rename(LibraryItem, std::string) override { return named(); }
    Task<std::optional<std::string>> duplicateCanvas(LibraryItem) override {
        gaps.name("library");
        co_return std::nullopt;
    }
    const Observable& changes() const override { return changed; }
    QDialog* makeDeleteDialog(const DeleteRequest&, WindowScene&, QWidget*) override { return nullptr; }
    std::optional<std::string> canvasTitle(const std::string&) const override { return std::nullopt; }
    Task<void> named() {
        gaps.name("library");
        return finishedTask();
    }
};

// The sidebars hold their library for good: each call goes on to the library plugged in now, and its changes
// are told to them through one relay that follows the library plugged in.
struct WindowsModule::LibraryForward final : SidebarLibrary {
    Socket<WindowLibrary>& to;
    Observable relay;
    Observable::Subscription following;
    explicit LibraryForward(Socket<WindowLibrary>& s) : to(s) { follow(); }
    // Follows the changes of the library plugged in now, and tells the sidebars the list may have changed.
    void follow() {
        following = to->changes().observe([this] { relay.notify(); });
        relay.notify();
    }
    LibrarySections sections(std::string_view search, const LibraryFilter& filter) const override {
        return to->sections(search, filter);
    }
    int count(LibraryFilter::Status status, const LibraryFilter& filter) const override {
        return to->count(status, filter);
    }
    Task<void> reload() override { return to->reload(); }
    Task<void> reloadArchivedChats() override { return to->reloadArchivedChats(); }
    Task<void> setPinned(LibraryItem item, bool pinned) override { return to->setPinned(std::move(item), pinned); }
    Task<void> archive(LibraryItem item, bool archived) override { return to->archive(std::move(item), archived); }
    Task<void> rename(LibraryItem item, std::string title) override {
        return to->rename(std::move(item), std::move(title));
    }
    Task<std::optional<std::string>> duplicateCanvas(LibraryItem item) override {
        return to->duplicateCanvas(std::move(item));
    }
    const Observable& changes() const override { return relay; }
};

// The sidebars hold their chat operations for good: these go on to the chats plugged in now.
struct WindowsModule::SidebarForward final : SidebarChats {
    Socket<WindowChats>& to;
    explicit SidebarForward(Socket<WindowChats>& s) : to(s) {}
    void newChat(WindowScene& scene) override { to->newChat(scene); }
    void openChat(WindowScene& scene, const std::string& id) override { to->openChat(scene, id); }
    void shareWhenLoaded(WindowScene& scene) override { to->shareWhenLoaded(scene); }
    Task<void> reloadSessions() override { return to->reloadSessions(); }
};

// The windows as a recording's page reaches them.
struct WindowsModule::RecordingPages final : RecordingsWindows {
    AppWindows& windows;
    explicit RecordingPages(AppWindows& w) : windows(w) {}
    void offerHandoff(WindowScene& scene) override { windows.registry().offerHandoff(scene); }
    void fillRowMenu(const LibraryItem& item, WindowScene& scene, QMenu& menu) override {
        windows.fillRowMenu(item, scene, menu);
    }
    void showChatSession(WindowScene& scene, const std::string& sessionID) override {
        windows.showChatSession(scene, sessionID);
    }
};

// What the windows show beyond their sidebars' lists and sections, over the sockets of the modules made later,
// the commands they carry (the settings, the updates, the quit decision) and the sign-in gate's desktop.
struct WindowsModule::Parts final : MainWindowContent, MainWindowCommands, SignInGateDesktop {
    WindowsModule& module;
    AccountModule& account;
    SettingsModule& settings;
    UpdatesModule& updates;
    MainWindowRecordings& recordings;
    Parts(WindowsModule& m, AccountModule& a, SettingsModule& s, UpdatesModule& u, MainWindowRecordings& r)
        : module(m), account(a), settings(s), updates(u), recordings(r) {}

    // MainWindowContent
    std::unique_ptr<WindowChat> makeChat() override { return module.chats_->makeChat(); }
    std::unique_ptr<WindowCanvas> makeCanvas(const std::optional<std::string>& route) override {
        return module.canvases_->makeCanvas(route);
    }
    std::optional<std::string> recordingTitle(const UUID& id) const override { return recordings.titleOf(id); }
    std::optional<std::string> canvasTitle(const std::string& canvasID) const override {
        return module.library_->canvasTitle(canvasID);
    }
    void connectChat(WindowScene& scene) override { module.chats_->connect(scene); }
    QDialog* deleteDialog(const DeleteRequest& request, WindowScene& scene, QWidget* parent) override {
        return module.library_->makeDeleteDialog(request, scene, parent);
    }
    Task<void> followJobs(std::function<void(const JobGroups&)> update) override {
        return followJobGroups(account.account()->jobs(), std::move(update));
    }

    // MainWindowCommands
    void showSettings(const std::optional<std::string>& pane) override { settings.showSettings(pane); }
    // Without a feed there is nothing to check: no command.
    bool offersUpdateCheck() const override { return updates.controller().hasFeed(); }
    bool canCheckForUpdates() const override { return updates.controller().canCheckForUpdates(); }
    void checkForUpdates() override { updates.controller().checkForUpdates(); }
    const Observable& updateChanges() const override { return updates.controller().changes(); }
    void quit() override { module.quitAsked_.notify(); }
    std::string buildLine() const override { return currentBuildLine(); }
    void record() override { recordings.record(); }

    // SignInGateDesktop
    void openURL(const URL& url) override { module.options_.openURL(url); }
    std::optional<std::string> unopenedSignInPage() const override {
        if (const std::optional<URL> page = account.unopenedSignInPage()) return page->str();
        return std::nullopt;
    }
    const Observable& signInPageChanges() const override { return account.signInPageChanges(); }
    void copyText(const std::string& text) override { module.options_.pasteboard.setString(text); }
    std::optional<std::string> recordingNote() const override { return recordings.signInNote(); }
    const Observable& recordingNoteChanges() const override { return noteChanges; }

    Observable noteChanges;  // told of every change of the recordings
    Observable::Subscription followingRecordings = recordings.observeRecordings([this] { noteChanges.notify(); });
};

WindowsModule::WindowsModule(AccountModule& account, LauncherModule& launcher, DiscoverModule& discover,
                             SettingsModule& settings, UpdatesModule& updates, MainWindowRecordings& recordings,
                             Socket<RecordingsWindows>& recordingPages, Options options)
    : options_(std::move(options)),
      gateLauncher_(std::make_unique<GateLauncher>(launcher.state())),
      unplugged_(std::make_unique<Unplugged>(options_.gaps)),
      unpluggedLibrary_(std::make_unique<UnpluggedLibrary>(options_.gaps)),
      chats_(*unplugged_),
      library_(*unpluggedLibrary_),
      unpluggedLinks_(std::make_unique<UnpluggedLinks>()),
      links_(*unpluggedLinks_),
      unpluggedCanvases_(std::make_unique<UnpluggedCanvases>(options_.defaults)),
      canvases_(*unpluggedCanvases_),
      sidebar_(std::make_unique<SidebarForward>(chats_)),
      libraryForward_(std::make_unique<LibraryForward>(library_)),
      handoff_(publisher_, [&account] { return account.platformUserId(); }),
      parts_(std::make_unique<Parts>(*this, account, settings, updates, recordings)) {
    windows_ = std::make_unique<AppWindows>(AppWindows::Options{.account = account.views(),
                                                                .portal = AccountPortalLinks::of(account.provider()),
                                                                .launcher = *gateLauncher_,
                                                                .desktop = *parts_,
                                                                .library = *libraryForward_,
                                                                .chats = *sidebar_,
                                                                .recordings = recordings.sidebar(),
                                                                .discover = discover.sidebar(),
                                                                .sections = options_.sections,
                                                                .content = *parts_,
                                                                .commands = *parts_,
                                                                .handoff = handoff_,
                                                                .loop = options_.loop,
                                                                .defaults = options_.defaults});
    signInAsked_ = account.signInAsked().observe([this] { windows_->bringDefaultForward(); });
    // A window names the canvas or recording it shows: it follows their titles as they load and change.
    retitleOnLibrary_ = libraryForward_->relay.observe([this] {
        if (windows_) windows_->retitle();
    });
    retitleOnRecordings_ = recordings.observeRecordings([this] {
        if (windows_) windows_->retitle();
    });
    recordingPages_ = std::make_unique<RecordingPages>(*windows_);
    recordingsPlugged_ = recordingPages.plug(*recordingPages_);
    // The settings window answers the app's keys (Ctrl+Q, Ctrl+, …) as the main windows do.
    settings.settingsWindow().whenMade([this](QWidget& window) {
        if (windows_) windows_->carryAppCommands(window);
    });
}

WindowsModule::~WindowsModule() = default;

void WindowsModule::windDown() {
    signInAsked_.reset();
    retitleOnLibrary_.reset();
    retitleOnRecordings_.reset();
    recordingsPlugged_.reset();
    parts_->settings.settingsWindow().whenMade(nullptr);
    if (!windows_) return;
    // As when the app quits: the roster is stored as it is, and the windows closing now do not change it.
    windows_->quit();
    windows_.reset();
}

Plug WindowsModule::plugLibrary(WindowLibrary& library) {
    auto plugged = std::make_shared<Plug>(library_.plug(library));
    libraryForward_->follow();
    return Plug([this, plugged] {
        plugged->reset();
        libraryForward_->follow();
    });
}

void WindowsModule::startWatch() {
    if (options_.watchFrontApp) options_.watchFrontApp();
}

}  // namespace orvan
