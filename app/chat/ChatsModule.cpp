#include "app/chat/ChatsModule.h"

#include <QApplication>
#include <QDBusConnection>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <map>

#include "account/session/OrvanAccount.h"
#include "account/settings/AccountSettingsStore.h"
#include "app/account/AccountModule.h"
#include "app/chat/ChatTurnsModule.h"
#include "app/chat/InsertError.h"
#include "app/discover/DiscoverModule.h"
#include "app/launcher/LauncherModule.h"
#include "app/links/LinksModule.h"
#include "app/recordings/RecordingsChats.h"
#include "app/settings/SettingsModule.h"
#include "app/shortcuts/ShortcutsModule.h"
#include "app/windows/AppWindows.h"
#include "app/windows/WindowsModule.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "base/async/TaskScope.h"
#include "canvas/web/SandboxedPage.h"
#include "chat/answers/MadeFiles.h"
#include "chat/answers/MadeFilesWindows.h"
#include "chat/answers/ModelPickerStore.h"
#include "chat/answers/OrvanWoven.h"
#include "chat/documents/DocumentPreparation.h"
#include "chat/window/ChatFileReader.h"
#include "chat/window/ChatModel.h"
#include "chat/window/ChatSessions.h"
#include "chat/window/ChatTurns.h"
#include "chat/window/ChatView.h"
#include "chat/window/ChatWindowParts.h"
#include "chat/window/ContextPopover.h"
#include "chat/window/QtChatDesktop.h"
#include "core/jobs/AccountKey.h"
#include "core/jobs/CopyTable.h"
#include "core/platform/ChatFileDownloader.h"
#include "core/platform/PlatformChat.h"
#include "core/service/TimeSaved.h"
#include "launcher/chat/AppStateChatSignIn.h"
#include "launcher/chat/ContextOffers.h"
#include "launcher/chat/LauncherChatContext.h"
#include "launcher/chat/LauncherChatTabModel.h"
#include "launcher/gateway/PlatformProvider.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/InsertRoad.h"
#include "launcher/panel/PanelController.h"
#include "os/automation/AppAutomation.h"
#include "os/share/ShareServices.h"
#include "ui/design/AppearanceSettings.h"
#include "ui/keys/OrvanKeyMap.h"
#include "ui/qt/Browser.h"
#include "ui/qt/PortalScreenshot.h"
#include "ui/qt/QtSpokenAnnouncer.h"
#include "windows/scene/FrontApp.h"
#include "windows/scene/WindowModels.h"
#include "windows/scene/WindowScene.h"
#include "windows/views/SidebarServices.h"

namespace orvan {

namespace {

// The signed-in account as the chats see it.
class AppChatAccount final : public ChatAccount {
public:
    AppChatAccount(AccountModule& account, ChatTurnsModule& turns, SettingsModule& settings)
        : account_(account), turns_(turns), settings_(settings) {}

    std::optional<CachedSession> session() const override {
        if (!account_.accountSignedIn()) return std::nullopt;
        return account_.account()->session();
    }
    // Read from the keychain off the main loop when the account begins (see rememberDevice); a session always
    // names its device, so this stand-in is seldom asked for.
    std::string deviceIdentity() const override { return device_; }
    void rememberDevice(std::string device) { device_ = std::move(device); }
    std::shared_ptr<JobManager> jobs() const override { return account_.account()->jobs(); }
    std::optional<PlatformChat> makePlatformChat() const override { return turns_.makePlatformChat(); }
    std::optional<ChatTurnRunner> makeRunner() const override { return turns_.makeRunner(); }
    void recordTimeSaved(TimeSaved::Event event) override { settings_.recordTimeSaved(event); }

private:
    AccountModule& account_;
    ChatTurnsModule& turns_;
    SettingsModule& settings_;
    std::string device_;
};

// The account's model choices (the app's one store of the account settings) and the picker's store.
class AppChatChoices final : public ChatModelChoices {
public:
    AppChatChoices(AccountModule& account, SettingsModule& settings) : account_(account), settings_(settings) {}

    std::optional<OrvanBackend::Settings::ModelChoice> accountChoice(const std::string& feature) const override {
        return account_.settings().modelChoice(feature);
    }
    std::vector<ModelPicker::Entry> pickerEntries() const override { return account_.modelPicker().entries(); }
    Task<void> loadPicker(bool force) override { return account_.modelPicker().load(force); }
    Task<void> setShown(std::string modelID, bool shown) override {
        return account_.modelPicker().setShown(std::move(modelID), shown);
    }
    const Observable& pickerChanged() const override { return account_.modelPicker().changes(); }
    void openModelSettings() override { settings_.showSettings("models"); }

private:
    AccountModule& account_;
    SettingsModule& settings_;
};

Task<void> insertOnRoad(std::shared_ptr<InsertRoad> road, std::optional<RunningApplication> last, std::string text,
                        ChatTargetApp app, bool askedInLauncher);

// The last other app as the chats insert into it.
std::optional<RunningApplication> lastOtherApp() { return FrontApp::shared().last(); }

// What the window's chat needs of the launcher and the rest of the app. What the launcher does not offer the
// windows' chats yet (showing the panel or a message, attaching the selection) names itself once.
class AppChatLauncher final : public ChatLauncher {
public:
    AppChatLauncher(AccountModule& account, LauncherModule& launcher, WindowsModule& windows, LinksModule& links,
                    DiscoverModule& discover, ServiceGaps& gaps)
        : account_(account),
          launcher_(launcher),
          windows_(windows),
          links_(links),
          discover_(discover),
          gaps_(gaps),
          insert_(ChatsModule::insertThrough(launcher.insertRoad(), lastOtherApp)) {}

    bool signedIn() const override { return account_.accountSignedIn(); }
    bool requireSignIn() override {
        if (signedIn()) return true;
        windows_.windows().bringDefaultForward();
        return false;
    }
    void showPanel() override { gaps_.name("launcher panel"); }
    // The launcher's chat hides the panel before it inserts (the target then takes the focus) and keeps it
    // up while a file dialog of its own is open.
    void hidePanel() override { launcher_.controller().hide(); }
    void showMessage(std::string) override { gaps_.name("launcher panel"); }
    void raiseModalInteractions() override { launcher_.controller().beginModalInteraction(); }
    void lowerModalInteractions() override { launcher_.controller().endModalInteraction(); }
    Task<void> insert(std::string text, ChatTargetApp app, bool askedInLauncher) override {
        return insert_(std::move(text), std::move(app), askedInLauncher);
    }
    // The launcher state's model library (it loads it after a sign-in and when a saved session is restored).
    std::vector<LLMModel> models() const override { return launcher_.state().chatModels(); }
    std::optional<std::string> preferredModel(bool) const override { return std::nullopt; }
    void openChatWindow() override { windows_.windows().showChat(); }
    void attachCurrentSelection(ChatModel&) override { gaps_.name("launcher chat"); }
    void openLink(std::string link) override { links_.open({link}); }
    void noteUse(std::string feature) override { discover_.noteUse(feature); }

private:
    AccountModule& account_;
    LauncherModule& launcher_;
    WindowsModule& windows_;
    LinksModule& links_;
    DiscoverModule& discover_;
    ServiceGaps& gaps_;
    std::function<Task<void>(std::string, ChatTargetApp, bool)> insert_;
};

// A main window's chat: the scene owns it, and with it the window's chat model and that model as the context
// offers attach to it (they hold it weakly while they read).
class SceneChat final : public WindowChat {
public:
    explicit SceneChat(std::unique_ptr<ChatModel> model)
        : model_(std::move(model)), context_(std::make_shared<LauncherChatContext>(*model_)) {}

    std::optional<std::string> sessionID() const override { return model_->thread().sessionID; }
    std::string title() const override { return model_->thread().title; }
    void resume(const std::string& sessionID) override { model_->show(sessionID); }
    const Observable& changes() const override { return model_->changes(); }

    ChatModel& model() { return *model_; }
    const std::shared_ptr<LauncherChatContext>& context() const { return context_; }

private:
    std::unique_ptr<ChatModel> model_;
    std::shared_ptr<LauncherChatContext> context_;  // goes before the model
};

ContextOffer::Kind offerKind(ContextOffers::Kind kind) {
    switch (kind) {
        case ContextOffers::Kind::selection: return ContextOffer::Kind::selection;
        case ContextOffers::Kind::finder: return ContextOffer::Kind::finder;
        case ContextOffers::Kind::page: return ContextOffer::Kind::page;
        case ContextOffers::Kind::clipboard: return ContextOffer::Kind::clipboard;
        case ContextOffers::Kind::mail: return ContextOffer::Kind::mail;
    }
    return ContextOffer::Kind::selection;
}

ContextOffers::Kind offersKind(ContextOffer::Kind kind) {
    switch (kind) {
        case ContextOffer::Kind::selection: return ContextOffers::Kind::selection;
        case ContextOffer::Kind::finder: return ContextOffers::Kind::finder;
        case ContextOffer::Kind::page: return ContextOffers::Kind::page;
        case ContextOffer::Kind::clipboard: return ContextOffers::Kind::clipboard;
        case ContextOffer::Kind::mail: return ContextOffers::Kind::mail;
    }
    return ContextOffers::Kind::selection;
}

// The launcher's context offers as the windows' composers read them, looked at again for the last other app;
// none while the launcher's chat tab has not plugged them in.
class WindowContextOffers final : public ChatContextOffers {
public:
    // The chat model as the offers attach to it: its window's, else one held for the attach alone.
    using ContextOf = std::function<std::shared_ptr<ChatContextModel>(ChatModel&)>;
    explicit WindowContextOffers(ContextOf contextOf) : contextOf_(std::move(contextOf)) {}

    [[nodiscard]] Plug plug(ContextOffers& offers) {
        offers_ = &offers;
        watch_ = offers.observe([this] { changes_.notify(); });
        changes_.notify();
        return Plug([this] {
            offers_ = nullptr;
            watch_.reset();
            changes_.notify();
        });
    }

    std::vector<ContextOffer> nonClipboardOffers() const override {
        return offers_ ? converted(offers_->nonClipboardOffers()) : std::vector<ContextOffer>{};
    }
    std::vector<ContextOffer> allOffers() const override {
        return offers_ ? converted(offers_->offers()) : std::vector<ContextOffer>{};
    }
    void refresh() override {
        if (offers_) offers_->refresh(offerAppOf(FrontApp::shared().last()));
    }
    void attach(const ContextOffer& offer, ChatModel& chat) override {
        if (offers_) offers_->attach(offersKind(offer.kind), contextOf_(chat));
    }
    const Observable& changed() const override { return changes_; }

private:
    static std::vector<ContextOffer> converted(const std::vector<ContextOffers::Offer>& offers) {
        std::vector<ContextOffer> out;
        for (const ContextOffers::Offer& offer : offers)
            out.push_back({.kind = offerKind(offer.kind), .title = offer.title, .detail = offer.detail});
        return out;
    }

    ContextOf contextOf_;
    ContextOffers* offers_ = nullptr;
    Observable changes_;
    Observable::Subscription watch_;
};

// The window the chat inserts into: the last other app when it is that window, else the window the target
// names (the desktop's window number) with no process known.
RunningApplication insertTarget(const ChatTargetApp& app, const std::optional<RunningApplication>& last) {
    if (last && std::to_string(last->window) == app.id) return *last;
    RunningApplication target;
    target.name = app.name.value_or("");
    std::uint32_t window = 0;
    const auto [end, error] = std::from_chars(app.id.data(), app.id.data() + app.id.size(), window);
    if (error == std::errc{} && end == app.id.data() + app.id.size()) target.window = window;
    return target;
}

Task<void> insertOnRoad(std::shared_ptr<InsertRoad> road, std::optional<RunningApplication> last, std::string text,
                        ChatTargetApp app, bool askedInLauncher) {
    if (!road) throw InsertError(InsertError::Kind::noRoad);
    CaptureSnapshot snapshot;
    snapshot.sourceApp = insertTarget(app, last);
    // The road leaves the text on the clipboard when it cannot paste, and the chat learns that it failed: a
    // window's chat says so in its banner; the launcher's, hidden for the insert, where the panel was as well.
    InsertRoad::LeftToPaste tell = askedInLauncher ? road->launcherTells() : nullptr;
    if (!co_await road->insertAndTell(std::move(text), std::move(snapshot), std::move(tell)))
        throw InsertError(InsertError::Kind::notPasted);
}

// The windows' chat views' library: nothing is deleted while none is plugged in. Its changes are the plugged
// library's, and the plugging in and out.
class PluggedChatsLibrary final : public ChatsLibrary {
public:
    [[nodiscard]] Plug plug(ChatsLibrary& library) {
        library_ = &library;
        watch_ = library.changes().observe([this] { changes_.notify(); });
        changes_.notify();
        return Plug([this, &library] {
            if (library_ != &library) return;
            library_ = nullptr;
            watch_.reset();
            changes_.notify();
        });
    }

    bool deleted(const std::string& sessionID) const override { return library_ && library_->deleted(sessionID); }
    void fillMenu(const std::string& sessionID, WindowScene& scene, QMenu& menu) override {
        if (library_) library_->fillMenu(sessionID, scene, menu);
    }
    QWidget* makeDeletedBanner(const std::string& sessionID, WindowScene& scene, QWidget* parent) override {
        return library_ ? library_->makeDeletedBanner(sessionID, scene, parent) : nullptr;
    }
    const Observable& changes() const override { return changes_; }

private:
    ChatsLibrary* library_ = nullptr;
    Observable changes_;
    Observable::Subscription watch_;
};

}  // namespace

struct ChatsModule::Impl final : WindowChats, RecordingsChats {
    AccountModule& account;
    LauncherModule& launcher;
    DiscoverModule& discover;
    LinksModule& links;
    ShortcutsModule& shortcuts;
    AppearanceSettings& appearance;  // the reading text size of the windows' answers
    ChatsModule::Options options;
    AppChatAccount chatAccount;
    ChatSessions sessions;
    ChatTurns turns;
    AppChatChoices choices;
    AppChatLauncher chatLauncher;
    ui::PortalScreenshot screenshot{QDBusConnection::sessionBus()};
    QtChatDesktop desktop;
    ChatFileReading files{DocumentPreparation::shared()};
    MadeFilesWindows madeFilesWindows;
    // No canvas flow until the canvas host is built: a file that opens in a canvas shows it cannot.
    MadeFiles madeFiles;
    // Whether a program takes "mailto:" addresses: asked of the desktop off the main loop, once.
    std::shared_ptr<std::atomic<bool>> mailHandler = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<ShareServices> share =
        options.share ? options.share()
                      : makeSystemShareServices([handler = mailHandler] { return handler->load(); },
                                                [](const std::string& address) { return ui::openMailDraft(address); });
    // The windows' composers' offers; a chat model of no window gets a context of its own per attach.
    std::map<const ChatModel*, std::weak_ptr<LauncherChatContext>> contexts;
    WindowContextOffers offers{[this](ChatModel& chat) -> std::shared_ptr<ChatContextModel> {
        const auto found = contexts.find(&chat);
        if (found != contexts.end())
            if (auto held = found->second.lock()) return held;
        return std::make_shared<LauncherChatContext>(chat);
    }};
    std::unique_ptr<AppAutomation> automation = makeSystemAppAutomation();
    PluggedChatsLibrary library;
    // Beside a refusal that signing in cures, the windows' problem banners offer it.
    AppStateChatSignIn signIn{launcher.state(), [](const URL& page) { ui::openInBrowser(page); }};
    bool followed = false;
    std::optional<std::string> following;  // "issuer|subject" of the account the list belongs to
    Observable::Subscription watching;
    Plug sessionsPlug;
    Plug windowsPlug;
    Plug recordingsSharePlug;
    Plug recordingsChatsPlug;
    Plug section;                   // the main windows' chat section
    TaskScope tasks{options.loop};  // last: its tasks end before the parts they use

    Impl(AccountModule& a, ChatTurnsModule& t, ShortcutsModule& s, DiscoverModule& d, SettingsModule& settings,
         LauncherModule& l, WindowsModule& w, LinksModule& links, ChatsModule::Options o)
        : account(a),
          launcher(l),
          discover(d),
          links(links),
          shortcuts(s),
          appearance(settings.appearance()),
          options(std::move(o)),
          chatAccount(a, t, settings),
          sessions(chatAccount, options.loop),
          turns(t.hub(), chatAccount, sessions, options.loop),
          choices(a, settings),
          chatLauncher(a, l, w, links, d, options.gaps),
          desktop(QtChatDesktop::Parts{
              .accessibilityTrusted = [&state = l.state()] { return state.accessibilityTrusted(); },
              .recheckAccessibility = [&state = l.state()] { return state.recheckAccessibilityTrust(); },
              .screenshot = screenshot,
              .temporaryRoot = options.temporaryRoot,
              .window = [] { return QApplication::activeWindow(); },
              .openAccessibility = [&s] { s.openAccessibilitySettings(); }}),
          madeFilesWindows(MadeFilesWindows::Options{.clock = &options.clock,
                                                     .loop = &options.loop,
                                                     .modalInteractions =
                                                         [&l](int delta) {
                                                             if (delta > 0) l.controller().beginModalInteraction();
                                                             if (delta < 0) l.controller().endModalInteraction();
                                                         },
                                                     .hideLauncherPanel = [&l] { l.controller().hide(); },
                                                     .page = makeSandboxedView}),
          madeFiles(MadeFiles::Options{.folder = options.madeFilesFolder,
                                       .makeChat = [&t] { return t.makePlatformChat(); },
                                       .downloader = URLSessionFileDownloader::shared(),
                                       .desktop = &madeFilesWindows,
                                       .createCanvas = {},
                                       .showCanvas = {},
                                       .clock = &options.clock,
                                       .loop = &options.loop}) {}

    ChatModel::Services services() {
        return ChatModel::Services{turns,
                                   sessions,
                                   chatAccount,
                                   chatLauncher,
                                   choices,
                                   desktop,
                                   files,
                                   options.defaults,
                                   options.loop,
                                   options.clock,
                                   [] { return CopyTable::sharedIfLoaded(); }};
    }

    // The list follows the signed-in account's platform session: loaded when one begins, emptied when it ends
    // or another begins.
    void follow() {
        const auto& platform = account.provider().platform();
        std::optional<std::string> now;
        if (account.accountSignedIn() && platform) now = accountKeyText(platform->issuer, platform->subject);
        if (followed && now == following) return;
        followed = true;
        if (following) {
            sessions.clear();
            madeFiles.reset();  // downloads end, viewers close, the copies go
        }
        following = now;
        if (!now) return;
        sessions.refresh();
        tasks.spawn(readDevice());
    }

    Task<void> readDevice() {
        auto device = co_await offload([owner = account.account()] { return owner->deviceIdentity(); });
        chatAccount.rememberDevice(device.id.lowercase());
    }

    static ChatModel& modelOf(WindowScene& scene) { return dynamic_cast<SceneChat&>(scene.chat()).model(); }

    // WindowChats: the windows' chat models.
    std::unique_ptr<WindowChat> makeChat() override {
        auto chat = std::make_unique<SceneChat>(std::make_unique<ChatModel>(services()));
        std::erase_if(contexts, [](const auto& entry) { return entry.second.expired(); });
        contexts[&chat->model()] = chat->context();
        return chat;
    }
    // The windows' chat section.
    QWidget* makeView(WindowScene& scene, QWidget* parent) {
        ChatModel& chat = modelOf(scene);
        ChatWindowEnvironment environment{.keys = OrvanKeyMap::shared(),
                                          .lastApp = []() -> std::optional<ChatTargetApp> {
                                              const auto& last = FrontApp::shared().last();
                                              if (!last) return std::nullopt;
                                              return ChatTargetApp::of(*last, false);
                                          }};
        environment.share = share.get();
        // An empty chat greets with its own woven character.
        environment.character = [](const UUID& id, QWidget* landing) -> QWidget* {
            return new OrvanNewChatCharacter(id.lowercase(), OrvanNewChatCharacter::shared(), {}, landing);
        };
        environment.copy = CopyTable::sharedIfLoaded();
        environment.offers = &offers;
        environment.madeFiles = &madeFiles;
        environment.appearance = &appearance;
        // A chat in Recently deleted is read only, under its strip.
        environment.deleted = [this, &chat] {
            const auto& session = chat.thread().sessionID;
            return session && library.deleted(*session);
        };
        environment.deletedBanner = [this, &chat, weak = scene.weak_from_this()](QWidget* parent) -> QWidget* {
            const auto& session = chat.thread().sessionID;
            const std::shared_ptr<WindowScene> still = weak.lock();
            if (!session || !still) return nullptr;
            return library.makeDeletedBanner(*session, *still, parent);
        };
        environment.deletedChanges = &library.changes();
        // A listed chat's header offers its sidebar row's menu, under its title and behind "More".
        environment.listed = [this, &chat] {
            const auto& session = chat.thread().sessionID;
            return session && std::ranges::any_of(sessions.sessions(),
                                                  [&](const ChatSessionInfo& listed) { return listed.id == *session; });
        };
        environment.menu = [this, &chat, weak = scene.weak_from_this()](QMenu& menu) {
            const auto& session = chat.thread().sessionID;
            const std::shared_ptr<WindowScene> still = weak.lock();
            if (session && still) library.fillMenu(*session, *still, menu);
        };
        environment.contextPopover = [this](ChatModel& model, std::function<void()> close) -> QWidget* {
            return new ContextPopover(
                model,
                ContextPopover::Services{.offers = offers,
                                         .automation = *automation,
                                         .defaults = options.defaults,
                                         .main = options.loop,
                                         .openLink = [this](std::string link) { links.open({link}); },
                                         .openAutomationSettings = [] {}},
                std::move(close));
        };
        ChatView::Parts parts = chatWindowParts(chat, std::move(environment));
        parts.tips = &discover.chatTips();
        parts.signIn = &signIn;
        // Streamed answers are read aloud from the view to a screen reader; the voice goes with the view.
        auto* spoken = new ui::QtSpokenAnnouncer(nullptr);
        parts.spoken = spoken;
        auto* view = new ChatView(chat, options.defaults, std::move(parts), parent);
        spoken->setHost(view);
        QObject::connect(view, &QObject::destroyed, [spoken] { delete spoken; });
        return view;
    }
    // Binds the scene's chat model to the account (the main layout came into view).
    void connect(WindowScene& scene) override { modelOf(scene).connect(); }
    // SidebarChats.
    void newChat(WindowScene& scene) override {
        scene.navigation().show(MainNavigation::Section::chat);
        modelOf(scene).newChat();
    }
    void openChat(WindowScene& scene, const std::string& id) override {
        scene.navigation().show(MainNavigation::Section::chat);
        modelOf(scene).open(id);
    }
    void shareWhenLoaded(WindowScene& scene) override { modelOf(scene).setShareWhenLoaded(true); }
    Task<void> reloadSessions() override { return sessions.reload(); }
    // RecordingsChats
    std::vector<ChatSessionInfo> recentChats() const override { return sessions.sessions(); }
};

ChatsModule::ChatsModule(AccountModule& account, ChatTurnsModule& turns, ShortcutsModule& shortcuts,
                         DiscoverModule& discover, SettingsModule& settings, LauncherModule& launcher,
                         WindowsModule& windows, LinksModule& links, Socket<ShareServices>& recordingsShare,
                         Socket<RecordingsChats>& recordingsChats, Options options)
    : impl_(std::make_unique<Impl>(account, turns, shortcuts, discover, settings, launcher, windows, links,
                                   std::move(options))) {
    Impl& impl = *impl_;
    impl.sessionsPlug = account.chatSessions().plug(impl.sessions);
    impl.windowsPlug = windows.chats().plug(impl);
    impl.recordingsSharePlug = recordingsShare.plug(*impl.share);
    impl.recordingsChatsPlug = recordingsChats.plug(impl);
    impl.section = impl.options.sections.add(
        MainNavigation::Section::chat,
        [&impl](WindowScene& scene, QWidget* parent) { return impl.makeView(scene, parent); });
    impl.watching = account.account()->observe([&impl] { impl.follow(); });
    impl.follow();
    // The status texts' table is read from the resources once, off the main loop; so is the mail program.
    spawn(impl.options.loop, CopyTable::warmShared());
    impl.tasks.spawn([](std::shared_ptr<std::atomic<bool>> handler) -> Task<void> {
        handler->store(co_await offload([] { return desktopHandlesMail(); }));
    }(impl.mailHandler));
}

ChatsModule::~ChatsModule() = default;

void ChatsModule::windDown() {
    impl_->watching.reset();
    impl_->tasks.close();
}

ChatSessions& ChatsModule::sessions() { return impl_->sessions; }

ShareServices& ChatsModule::shareServices() { return *impl_->share; }

MadeFiles& ChatsModule::madeFiles() { return impl_->madeFiles; }

ChatModel& ChatsModule::model(WindowScene& scene) { return Impl::modelOf(scene); }

std::unique_ptr<ChatModel> ChatsModule::makeLauncherModel() {
    return std::make_unique<ChatModel>(impl_->services(), true);
}

Plug ChatsModule::plugContextOffers(ContextOffers& offers) { return impl_->offers.plug(offers); }

Plug ChatsModule::plugLibrary(ChatsLibrary& library) { return impl_->library.plug(library); }

std::function<Task<void>(std::string, ChatTargetApp, bool)> ChatsModule::insertThrough(
    std::shared_ptr<InsertRoad> road, std::function<std::optional<RunningApplication>()> lastApp) {
    return [road = std::move(road), lastApp = std::move(lastApp)](std::string text, ChatTargetApp app,
                                                                  bool askedInLauncher) {
        return insertOnRoad(road, lastApp ? lastApp() : std::nullopt, std::move(text), std::move(app), askedInLauncher);
    };
}

}  // namespace orvan
