#include "app/shell/ChatShell.h"

#include <QApplication>
#include <QDBusConnection>

#include <atomic>
#include <charconv>
#include <map>
#include <stdexcept>

#include "account/session/OrvanAccount.h"
#include "account/usage/OrvanAccountUsage.h"
#include "app/launch/NotYetBuilt.h"
#include "app/shell/AccountShell.h"
#include "app/shell/ChatTurnsModule.h"
#include "base/async/Offload.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "base/async/TaskScope.h"
#include "chat/answers/AccountModelSettings.h"
#include "chat/answers/MadeFiles.h"
#include "chat/answers/MadeFilesWindows.h"
#include "chat/answers/ModelPickerStore.h"
#include "chat/answers/ModelsPane.h"
#include "chat/documents/DocumentPreparation.h"
#include "chat/window/ChatFileReader.h"
#include "chat/window/ChatModel.h"
#include "chat/window/ChatPane.h"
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
#include "core/service/HTTPTransport.h"
#include "core/service/PlatformClient.h"
#include "core/service/TimeSaved.h"
#include "launcher/chat/ContextOffers.h"
#include "launcher/chat/LauncherChatContext.h"
#include "launcher/chat/LauncherChatTabModel.h"
#include "launcher/gateway/PlatformProvider.h"
#include "launcher/panel/InsertRoad.h"
#include "os/automation/AppAutomation.h"
#include "os/share/ShareServices.h"
#include "ui/keys/OrvanKeyMap.h"
#include "ui/qt/Browser.h"
#include "ui/qt/PortalScreenshot.h"
#include "windows/scene/FrontApp.h"
#include "windows/scene/WindowModels.h"
#include "windows/scene/WindowScene.h"
#include "windows/views/SidebarServices.h"

namespace orvan {

namespace {

// The signed-in account as the chats see it.
class AppChatAccount final : public ChatAccount {
public:
    AppChatAccount(AccountShell& account, ChatTurnsModule& turns, std::function<void(TimeSaved::Event)> record)
        : account_(account), turns_(turns), record_(std::move(record)) {}

    std::optional<CachedSession> session() const override {
        if (!account_.accountSignedIn()) return std::nullopt;
        return account_.account()->session();
    }
    // Read from the keychain off the main loop when the account begins (see remember); a session always names
    // its device, so this stand-in is seldom asked for.
    std::string deviceIdentity() const override { return device_; }
    void rememberDevice(std::string device) { device_ = std::move(device); }
    std::shared_ptr<JobManager> jobs() const override { return account_.account()->jobs(); }
    std::optional<PlatformChat> makePlatformChat() const override { return turns_.makePlatformChat(); }
    std::optional<ChatTurnRunner> makeRunner() const override { return turns_.makeRunner(); }
    void recordTimeSaved(TimeSaved::Event event) override {
        if (record_) record_(std::move(event));
    }

private:
    AccountShell& account_;
    ChatTurnsModule& turns_;
    std::function<void(TimeSaved::Event)> record_;
    std::string device_;
};

// The account's model choices and the picker's store. The choices are the settings panes' (the newest the
// person made here) once they hold the account's settings, else the account window's.
class AppChatChoices final : public ChatModelChoices {
public:
    AppChatChoices(ModelPickerStore& store, const ModelSettings& settings, const ChatShell::Options& options)
        : store_(store),
          settings_(settings),
          accountChoice_(options.accountChoice),
          showSettings_(options.showSettings) {}

    std::optional<OrvanBackend::Settings::ModelChoice> accountChoice(const std::string& feature) const override {
        if (const auto& held = settings_.settings()) {
            const auto found = held->models.find(feature);
            if (found == held->models.end()) return std::nullopt;
            return found->second;
        }
        return accountChoice_ ? accountChoice_(feature) : std::nullopt;
    }
    std::vector<ModelPicker::Entry> pickerEntries() const override { return store_.entries(); }
    Task<void> loadPicker(bool force) override { return store_.load(force); }
    Task<void> setShown(std::string modelID, bool shown) override { return store_.setShown(std::move(modelID), shown); }
    Observable& pickerChanged() override { return store_.changes(); }
    void openModelSettings() override {
        if (showSettings_) showSettings_("models");
    }

private:
    ModelPickerStore& store_;
    const ModelSettings& settings_;
    std::function<std::optional<OrvanBackend::Settings::ModelChoice>(const std::string&)> accountChoice_;
    std::function<void(const std::optional<std::string>&)> showSettings_;
};

// What the window's chat needs of the launcher, with the launcher's gaps named while it is not plugged in.
class AppChatLauncher final : public ChatLauncher {
public:
    AppChatLauncher(AccountShell& account, const ChatShell::Options& options)
        : account_(account),
          gaps_(options.gaps),
          models_(options.models),
          preferred_(options.preferredModel),
          insert_(options.insert),
          openChatWindow_(options.openChatWindow),
          modalInteractions_(options.modalInteractions),
          hidePanel_(options.hideLauncherPanel),
          noteUse_(options.noteUse),
          showSignIn_(options.showSignIn),
          openLink_(options.openLink) {}

    bool signedIn() const override { return account_.accountSignedIn(); }
    bool requireSignIn() override {
        if (signedIn()) return true;
        if (showSignIn_) showSignIn_();
        return false;
    }
    void showPanel() override { gaps_.name("launcher panel"); }
    // The launcher's chat hides the panel before it inserts (the target then takes the focus) and keeps it
    // up while a file dialog of its own is open.
    void hidePanel() override {
        if (hidePanel_) hidePanel_();
    }
    void showMessage(std::string) override { gaps_.name("launcher panel"); }
    void raiseModalInteractions() override {
        if (modalInteractions_) modalInteractions_(1);
    }
    void lowerModalInteractions() override {
        if (modalInteractions_) modalInteractions_(-1);
    }
    Task<void> insert(std::string text, ChatTargetApp app) override {
        if (insert_) return insert_(std::move(text), std::move(app));
        gaps_.name("launcher panel");
        return refuseInsert();
    }
    std::vector<LLMModel> models() const override { return models_ ? models_() : std::vector<LLMModel>{}; }
    std::optional<std::string> preferredModel(bool vision) const override {
        return preferred_ ? preferred_(vision) : std::nullopt;
    }
    void openChatWindow() override {
        if (openChatWindow_) openChatWindow_();
    }
    void attachCurrentSelection(ChatModel&) override { gaps_.name("launcher chat"); }
    void openLink(std::string link) override {
        if (openLink_) openLink_(link);
    }
    void noteUse(std::string feature) override {
        if (noteUse_) noteUse_(feature);
    }

private:
    static Task<void> refuseInsert() {
        throw std::runtime_error("Inserting needs the launcher panel.");
        co_return;
    }

    AccountShell& account_;
    ServiceGaps& gaps_;
    std::function<std::vector<LLMModel>()> models_;
    std::function<std::optional<std::string>(bool)> preferred_;
    std::function<Task<void>(std::string, ChatTargetApp)> insert_;
    std::function<void()> openChatWindow_;
    std::function<void(int)> modalInteractions_;
    std::function<void()> hidePanel_;
    std::function<void(const std::string&)> noteUse_;
    std::function<void()> showSignIn_;
    std::function<void(const std::string&)> openLink_;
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
    Observable& changes() override { return model_->changes(); }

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
// none while the launcher's are not plugged in.
class WindowContextOffers final : public ChatContextOffers {
public:
    // The chat model as the offers attach to it: its window's, else one held for the attach alone.
    using ContextOf = std::function<std::shared_ptr<ChatContextModel>(ChatModel&)>;
    explicit WindowContextOffers(ContextOf contextOf) : contextOf_(std::move(contextOf)) {}

    void plug(ContextOffers* offers) {
        offers_ = offers;
        watch_ = offers_ ? offers_->observe([this] { changes_.notify(); }) : Observable::Subscription{};
        changes_.notify();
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
    Observable& changed() override { return changes_; }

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
                        ChatTargetApp app) {
    if (!road) throw std::runtime_error("Inserting needs the launcher panel.");
    CaptureSnapshot snapshot;
    snapshot.sourceApp = insertTarget(app, last);
    // The road leaves the text on the clipboard when it cannot paste; the chat still learns that it failed.
    if (!co_await road->insertChain(std::move(text), std::move(snapshot)))
        throw std::runtime_error("The text was not pasted into the target window.");
}

}  // namespace

struct ChatShell::Parts final : SidebarChats {
    Options options;
    AppChatAccount account;
    ChatSessions sessions;
    ChatTurns turns;
    OrvanAccountUsage usage{options.account.account()};
    AccountModelSettings modelSettings;
    AppChatChoices choices;
    AppChatLauncher launcher;
    ui::PortalScreenshot screenshot{QDBusConnection::sessionBus()};
    QtChatDesktop desktop;
    ChatFileReading files{DocumentPreparation::shared()};
    MadeFilesWindows madeFilesWindows{MadeFilesWindows::Options{.clock = &options.clock,
                                                                .loop = &options.loop,
                                                                .modalInteractions = options.modalInteractions,
                                                                .hideLauncherPanel = options.hideLauncherPanel}};
    // No canvas flow until the canvas host is built: a file that opens in a canvas shows it cannot.
    MadeFiles madeFiles{MadeFiles::Options{.folder = options.madeFilesFolder,
                                           .makeChat = [&turns = options.turns] { return turns.makePlatformChat(); },
                                           .downloader = URLSessionFileDownloader::shared(),
                                           .desktop = &madeFilesWindows,
                                           .createCanvas = {},
                                           .showCanvas = {},
                                           .clock = &options.clock,
                                           .loop = &options.loop}};
    // Whether a program takes "mailto:" addresses: asked of the desktop off the main loop, once.
    std::shared_ptr<std::atomic<bool>> mailHandler = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<ShareServices> share =
        makeSystemShareServices([handler = mailHandler] { return handler->load(); },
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
    // The models pane hears of a new speed table only (the launcher state tells of every change).
    Observable speedsChanged;
    std::optional<PlatformModelSpeed> speedsShown;
    Observable::Subscription watchingLauncher;
    bool followed = false;
    std::optional<std::string> following;  // "issuer|subject" of the account the list belongs to
    Observable::Subscription watching;
    TaskScope tasks{options.loop};  // last: its tasks end before the parts they use

    explicit Parts(Options o)
        : options(std::move(o)),
          account(options.account, options.turns, options.recordTimeSaved),
          sessions(account, options.loop),
          turns(options.turns.hub(), account, sessions, options.loop),
          modelSettings(AccountModelSettings::Environment{
              .account = usage,
              .changes = options.account.views(),
              .platform = options.platformAccount,
              .reloadPicker = [&picker = options.account.modelPicker()] { return picker.load(true); }}),
          choices(options.account.modelPicker(), modelSettings, options),
          launcher(options.account, options),
          desktop(QtChatDesktop::Parts{.accessibilityTrusted = options.accessibilityTrusted,
                                       .recheckAccessibility = options.recheckAccessibilityTrust,
                                       .screenshot = screenshot,
                                       .temporaryRoot = options.temporaryRoot,
                                       .window = [] { return QApplication::activeWindow(); },
                                       .openAccessibility = options.openAccessibilitySettings}) {}

    ChatModel::Services services() {
        return ChatModel::Services{turns,
                                   sessions,
                                   account,
                                   launcher,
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
        const auto& platform = options.account.provider().platform();
        std::optional<std::string> now;
        if (options.account.accountSignedIn() && platform) now = accountKeyText(platform->issuer, platform->subject);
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
        auto device = co_await offload([owner = options.account.account()] { return owner->deviceIdentity(); });
        account.rememberDevice(device.id.lowercase());
    }

    static ChatModel& modelOf(WindowScene& scene) { return dynamic_cast<SceneChat&>(scene.chat()).model(); }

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
};

ChatShell::ChatShell(Options options) : parts_(std::make_unique<Parts>(std::move(options))) {
    Parts& parts = *parts_;
    parts.options.account.setChatSessions(&parts.sessions);
    parts.watching = parts.options.account.account()->observe([&parts] { parts.follow(); });
    parts.follow();
    if (parts.options.launcherChanged) {
        parts.watchingLauncher = parts.options.launcherChanged->observe([&parts] {
            std::optional<PlatformModelSpeed> now = parts.options.speeds ? parts.options.speeds() : std::nullopt;
            if (now == parts.speedsShown) return;
            parts.speedsShown = std::move(now);
            parts.speedsChanged.notify();
        });
    }
    // The status texts' table is read from the resources once, off the main loop; so is the mail program.
    spawn(parts.options.loop, CopyTable::warmShared());
    parts.tasks.spawn([](std::shared_ptr<std::atomic<bool>> handler) -> Task<void> {
        handler->store(co_await offload([] { return desktopHandlesMail(); }));
    }(parts.mailHandler));
}

ChatShell::~ChatShell() {
    parts_->watching.reset();
    parts_->watchingLauncher.reset();
    parts_->options.account.setChatSessions(nullptr);
    // A settings pane's refresh that was cancelled ends at its next wait, on the settings it works on.
    parts_->options.loop.driveWhile([this] { return parts_->modelSettings.loading(); });
}

ChatSessions& ChatShell::sessions() { return parts_->sessions; }

MadeFiles& ChatShell::madeFiles() { return parts_->madeFiles; }

SidebarChats& ChatShell::sidebar() { return *parts_; }

std::unique_ptr<WindowChat> ChatShell::makeWindowChat() {
    auto chat = std::make_unique<SceneChat>(std::make_unique<ChatModel>(parts_->services()));
    std::erase_if(parts_->contexts, [](const auto& entry) { return entry.second.expired(); });
    parts_->contexts[&chat->model()] = chat->context();
    return chat;
}

std::unique_ptr<ChatModel> ChatShell::makeLauncherModel() {
    return std::make_unique<ChatModel>(parts_->services(), true);
}

ChatModel& ChatShell::model(WindowScene& scene) { return Parts::modelOf(scene); }

QWidget* ChatShell::makeView(WindowScene& scene, QWidget* parent) {
    ChatModel& chat = model(scene);
    ChatWindowEnvironment environment{.keys = OrvanKeyMap::shared(), .lastApp = parts_->options.lastApp};
    environment.share = parts_->share.get();
    environment.copy = CopyTable::sharedIfLoaded();
    environment.offers = &parts_->offers;
    environment.madeFiles = &parts_->madeFiles;
    environment.contextPopover = [&parts = *parts_](ChatModel& model, std::function<void()> close) -> QWidget* {
        return new ContextPopover(model,
                                  ContextPopover::Services{.offers = parts.offers,
                                                           .automation = *parts.automation,
                                                           .defaults = parts.options.defaults,
                                                           .main = parts.options.loop,
                                                           .openLink = parts.options.openLink,
                                                           .openAutomationSettings = [] {}},
                                  std::move(close));
    };
    ChatView::Parts parts = chatWindowParts(chat, std::move(environment));
    parts.tips = parts_->options.tips;
    return new ChatView(chat, parts_->options.defaults, std::move(parts), parent);
}

void ChatShell::connect(WindowScene& scene) { model(scene).connect(); }

ModelSettings& ChatShell::modelSettings() { return parts_->modelSettings; }

QWidget* ChatShell::makeChatPane() {
    Parts& parts = *parts_;
    return new ChatPane(ChatPane::Services{
        .settings = parts.modelSettings,
        .defaults = parts.options.defaults,
        .accessibilityTrusted = [trusted = parts.options.accessibilityTrusted] { return trusted && trusted(); },
        .openAccessibilitySettings = parts.options.openAccessibilitySettings,
        .main = parts.options.loop});
}

QWidget* ChatShell::makeModelsPane() {
    Parts& parts = *parts_;
    return new ModelsPane(ModelsPane::Services{.settings = parts.modelSettings,
                                               .speeds = parts.options.speeds,
                                               .speedsChanged = &parts.speedsChanged,
                                               .clock = parts.options.clock,
                                               .main = parts.options.loop,
                                               .locale = TimeSaved::Calendar::currentLocale()});
}

void ChatShell::setContextOffers(ContextOffers* offers) { parts_->offers.plug(offers); }

std::function<Task<void>(std::string, ChatTargetApp)> ChatShell::insertThrough(
    std::shared_ptr<InsertRoad> road, std::function<std::optional<RunningApplication>()> lastApp) {
    return [road = std::move(road), lastApp = std::move(lastApp)](std::string text, ChatTargetApp app) {
        return insertOnRoad(road, lastApp ? lastApp() : std::nullopt, std::move(text), std::move(app));
    };
}

}  // namespace orvan
