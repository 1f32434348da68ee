/*
 * Gathers what a canvas needs from the account, folder work, chats, library and settings into one
 * shared set of callbacks, and hands that set to each CanvasModel it makes. The constructor fills
 * the set, follows the account and only then plugs itself into the windows. installHooks adds the
 * app-wide pushes, which go through static CanvasModel functions and so need no window at hand.
 * windDown withdraws the plugs before it ends the pages. Many callbacks hold `this` or plain
 * pointers into the other modules, so those modules have to outlive the canvases that call them.
 */
#include "app/canvas/CanvasModule.h"

#include <QApplication>
#include <QStandardPaths>
#include <QWidget>

#include "account/session/DeviceTokenHolder.h"
#include "account/session/OrvanAccount.h"
#include "account/streams/EventStreams.h"
#include "account/streams/OrvanEvents.h"
#include "app/account/AccountModule.h"
#include "app/chat/ChatsModule.h"
#include "app/chat/LauncherChatTabModule.h"
#include "app/folderwork/FolderWorkModule.h"
#include "app/library/LibraryModule.h"
#include "app/settings/SettingsModule.h"
#include "app/windows/AppWindows.h"
#include "base/async/Continuation.h"
#include "base/async/RunLoop.h"
#include "base/async/TaskScope.h"
#include "canvas/bridge/CanvasFiles.h"
#include "canvas/model/CanvasModel.h"
#include "canvas/model/CanvasSection.h"
#include "chat/answers/CanvasFromDocument.h"
#include "chat/answers/MadeFiles.h"
#include "chat/window/ChatSessions.h"
#include "core/service/HTTPTransport.h"
#include "folders/host/FolderWorkHost.h"
#include "launcher/chat/ContextOffers.h"
#include "launcher/foundation/OrvanEnvironment.h"
#include "os/bundle/Bundle.h"
#include "os/log/Log.h"
#include "recordings/controller/RecordingIndicator.h"
#include "ui/design/AppearanceFollower.h"
#include "ui/design/AppearanceSettings.h"
#include "ui/design/MotionSettings.h"
#include "ui/qt/FileChooser.h"
#include "windows/library/LibraryModel.h"
#include "windows/scene/MainNavigation.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/scene/WindowScene.h"

namespace orvan {

namespace {

using nlohmann::json;

const Logger& canvasLog() {
    static const Logger logger("ai.tallwick.orvan", "canvas");
    return logger;
}

// One choice of the file chooser, as a task: the chosen paths, none when cancelled.
Task<std::optional<std::filesystem::path>> choose(ui::FileChoice choice) {
    // The coroutine sleeps here until the chooser calls `done`. The inner lambda is mutable
    // because it moves its own copy of `choice` out.
    std::vector<std::filesystem::path> chosen = co_await withContinuation<std::vector<std::filesystem::path>>(
        [choice](Continuation<std::vector<std::filesystem::path>> done) mutable {
            ui::chooseFile(std::move(choice),
                           [done](std::vector<std::filesystem::path> files) mutable { done.resume(std::move(files)); });
        });
    // An empty list means the person cancelled. Otherwise only the first path counts: a list of A
    // and B gives A.
    if (chosen.empty()) co_return std::nullopt;
    co_return chosen.front();
}

// Reads the values anew at each call, so a push after a change carries the current state. Theme
// and reduced motion come from static functions, the other four from `settings`.
json appearanceOf(AppearanceSettings& settings) {
    return {{"theme", std::string(AppearanceSettings::currentScheme())},
            {"glass", settings.glassActive()},
            {"textSize", settings.textSize()},
            {"reduceMotion", ui::MotionSettings::reduced()},
            {"visuals", settings.canvasVisuals()},
            {"showSources", settings.canvasShowSources()}};
}

// Signed out gives a null user, not a missing key. With a session, the name falls back from
// display name to email to an empty text, so display_name is a string whenever there is a user. A
// display name that is set but empty stays empty.
json sessionOf(const std::optional<CachedSession>& session) {
    if (!session) return {{"user", nullptr}};
    return {{"user",
             {{"id", session->subject}, {"display_name", session->displayName.value_or(session->email.value_or(""))}}}};
}

}  // namespace

struct CanvasModule::Impl {
    // `tasks` takes its loop from the member `options`, as the parameter of that name has been
    // moved from by then. This relies on `options` being declared before `tasks`.
    Impl(AccountModule& account, RecordingIndicator& indicator, FolderWorkModule& folderWork, SettingsModule& settings,
         WindowsModule& windows, ChatsModule& chats, LauncherChatTabModule& chatTab, LibraryModule& library,
         Options options)
        : account(account),
          indicator(indicator),
          folderWork(folderWork),
          settings(settings),
          windows(windows),
          chats(chats),
          chatTab(chatTab),
          library(library),
          options(std::move(options)),
          tasks(this->options.loop) {}

    std::shared_ptr<CanvasModel::Services> makeServices();
    void followAccount();
    void offerMadeFiles();

    AccountModule& account;
    RecordingIndicator& indicator;
    FolderWorkModule& folderWork;
    SettingsModule& settings;
    WindowsModule& windows;
    ChatsModule& chats;
    LauncherChatTabModule& chatTab;
    LibraryModule& library;
    Options options;
    std::shared_ptr<CanvasModel::Services> services;
    // Stays set after windDown, so the hooks are installed at most once in this object's life.
    bool hooked = false;
    bool signedIn = false;
    // With `signedIn`, the account state last passed on to the pages; a notice that changes
    // neither is dropped.
    std::optional<std::string> subject;
    std::unique_ptr<AppearanceFollower> follower;
    Observable::Subscription accountChanges;
    Observable::Subscription recording;
    Observable::Subscription appearance;  // the page takes the appearance settings as they change
    Observable::Subscription folders;  // the attached folders changed
    // The recording state last pushed; none until the first notice of the indicator.
    std::optional<bool> still;
    Plug plugged;
    Plug section;     // the main windows' canvas section
    Plug madeFiles;   // the made files' "Open in canvas"
    TaskScope tasks;  // last but the plugs: goes first
};

std::shared_ptr<CanvasModel::Services> CanvasModule::Impl::makeServices() {
    auto s = std::make_shared<CanvasModel::Services>();
    const OrvanEnvironment environment = OrvanEnvironment::current();
    // Callbacks that outlast the account find the pointer expired and answer as if signed out,
    // instead of keeping the account alive.
    std::weak_ptr<OrvanAccount> weak = account.account();
    s->loop = &options.loop;
    s->defaults = &options.defaults;
    s->routeKey = environment.defaults().canvasRoute;
    s->pageRoot = options.pageRoot ? options.pageRoot : CanvasFiles::pageRoot(Bundle::main().resourcesPath());
    s->appearance = [this] { return appearanceOf(settings.appearance()); };
    s->session = [weak] {
        auto held = weak.lock();
        return sessionOf(held ? held->session() : std::nullopt);
    };
    s->deviceID = [weak]() -> std::optional<std::string> {
        auto held = weak.lock();
        if (!held || !held->session()) return std::nullopt;
        return held->session()->deviceID;
    };
    s->publicOrigin = CanvasBoot::publicOriginFor(environment);

    CanvasBridge::Services& bridge = s->bridge;
    bridge.main = &options.loop;
    bridge.backend = account.account()->backend().baseURL().str();
    // The page's replies may be as large as the bridge takes, above the session's limit for JSON replies.
    bridge.transport = account.account()->backend().transport();
    // Only a URLSessionTransport is swapped, for one on the same session with the bridge's body
    // limit; another kind of transport stays as it is. The new object is built before the
    // assignment lets go of the old one, so `shared` is still valid while its session is read.
    if (auto* shared = dynamic_cast<URLSessionTransport*>(bridge.transport.get()))
        bridge.transport = std::make_shared<URLSessionTransport>(shared->session(), CanvasBridge::bodyLimit);
    // `held` lives in the coroutine's frame, so the account stays alive while the token is being
    // fetched. Without a session the holder is not asked at all.
    bridge.token = [weak]() -> Task<std::optional<std::string>> {
        auto held = weak.lock();
        if (!held || !held->session()) co_return std::nullopt;
        co_return co_await held->holder()->token();
    };
    // This copies the function, so s->deviceID has to be filled before this line.
    bridge.deviceID = s->deviceID;
    FolderWorkHost* host = &folderWork.host();
    // The folder calls of the bridge return at once; the host's work runs on in `tasks`. The ids
    // below are taken by value and moved along, since the work can outlast the call.
    bridge.requestClaim = [this, host] { tasks.spawn(host->wake()); };
    bridge.reindex = [this, host](std::string id) { tasks.spawn(host->reindex(std::move(id))); };
    bridge.stopIndex = [this, host](std::string id) { tasks.spawn(host->stopIndex(std::move(id))); };
    ContextOffers* offers = &chatTab.offers();
    bridge.readContext = [offers](std::string id) { return offers->read(std::move(id)); };
    bridge.signOut = [this, weak] {
        if (auto held = weak.lock()) tasks.spawn(held->signOut());
    };
    // An address that does not parse is dropped silently, as is the call when no browser opener
    // was given.
    bridge.openURL = [open = options.openURL](const std::string& address) {
        if (!open) return;
        if (auto url = URL::parse(address)) open(*url);
    };
    // This desktop keeps no privacy page for files and folders: whether canvases read folders is the Canvas
    // pane's first setting, the page that gates it here.
    bridge.openFolderSettings = [this] { settings.showSettings("canvas"); };

    s->folders = host;
    s->isRecording = [this] { return indicator.isRecording(); };
    s->chooseFolder = [] {
        ui::FileChoice choice;
        choice.kind = ui::FileChoice::Kind::folder;
        // A short title, as a window's title stands; what attaching means is the dialog's message.
        choice.title = QStringLiteral("Attach a folder");
        choice.message =
            QStringLiteral("Orvan reads the folder on this computer; only the excerpts a question needs leave it.");
        choice.objectName = QStringLiteral("folderChooser");
        choice.acceptLabel = QStringLiteral("Attach");
        // Read when the chooser opens, not when the services are made; it is null while no window
        // of the app is active.
        choice.parent = QApplication::activeWindow();
        return choose(std::move(choice));
    };
    // Gives back only the chosen path; nothing is written here.
    s->chooseSaveFile = [](std::string name) {
        ui::FileChoice choice;
        choice.kind = ui::FileChoice::Kind::save;
        choice.title = QStringLiteral("Save");
        choice.proposedName = QString::fromStdString(name);
        choice.folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        choice.parent = QApplication::activeWindow();
        return choose(std::move(choice));
    };
    ChatSessions* sessions = &chats.sessions();
    // Prices are loaded at the first request and served from the chat sessions afterwards. If a
    // load leaves none, the answer is none and the next request loads again.
    s->toolPrices = [sessions]() -> Task<std::optional<ToolPrices>> {
        if (!sessions->prices()) co_await sessions->loadPrices();
        co_return sessions->prices();
    };
    s->signIn = [this] { account.askSignIn(); };
    s->contextOffers = [offers] { return offers->canvasOffers(); };
    s->openChat = [this](WindowScene& scene, const std::string& id) { windows.chats()->openChat(scene, id); };
    s->openAppLink = [this](const std::string& link) { windows.links()->openAppLink(link); };
    s->showSettings = [this] { settings.showSettings(std::nullopt); };
    // `environment` is a local of makeServices, so the callback keeps its own copy.
    s->openAccount = [open = options.openURL, environment] {
        if (open) open(environment.portalPage("credit"));
    };
    s->setTextSize = [this](const std::string& size) { settings.appearance().setTextSize(size); };
    s->libraryChanged = [this] { library.model().refresh(); };
    // The line is passed as an argument and not as the format, so a percent sign in it is printed
    // as it stands.
    s->log = [](const std::string& line) { canvasLog().notice("%{public}s", line); };
    OrvanEvents* events = &account.streams().events();
    s->addListener = [events](const UUID& id, CanvasModel::Services::EventListener listener) {
        events->addListener(id, std::move(listener));
    };
    s->removeListener = [events](const UUID& id) { events->removeListener(id); };
    return s;
}

// Sign-in and sign-out reach every page; at sign-out the pages end, so the next one starts with fresh boot data.
void CanvasModule::Impl::followAccount() {
    signedIn = account.accountSignedIn();
    accountChanges = account.account()->observe([this] {
        const bool now = account.accountSignedIn();
        const auto& session = account.account()->session();
        std::optional<std::string> who = session ? std::optional(session->subject) : std::nullopt;
        // Both parts count: going from subject A to B without a sign-out between leaves `signedIn`
        // true but still pushes the new session.
        if (now == signedIn && who == subject) return;
        signedIn = now;
        subject = std::move(who);
        // At sign-out the pages end before the session is pushed.
        if (!now) CanvasModel::detachAll();
        CanvasModel::pushSession();
    });
}

// Answers' Markdown files open as new canvases of the account, shown in the window the registry picks.
void CanvasModule::Impl::offerMadeFiles() {
    MadeFiles& files = chats.madeFiles();
    // A flow still running when this module has gone (the app winding down) refreshes nothing.
    auto alive = std::make_shared<bool>(true);
    files.setCanvas(
        [this, held = std::weak_ptr<bool>(alive)](std::string name, Bytes markdown, std::string seed) {
            return CanvasFromDocument::create(account.account()->authorizedBackend(), std::move(name),
                                              std::move(markdown), std::move(seed), [this, held] {
                                                  // `this` is touched only while the token can still
                                                  // be locked; the flow itself may finish later.
                                                  if (held.lock()) library.model().refresh();
                                              });
        },
        [this](std::string canvasID) {
            WindowRegistry& registry = windows.windows().registry();
            auto scene = registry.scene(std::nullopt);
            // With no window to show it in, the canvas exists but is not opened.
            if (!scene) return;
            // An overlay is cleared first, so that it does not cover the canvas.
            scene->navigation().setOverlay(std::nullopt);
            scene->canvas().showCanvas({{"view", "canvas"}, {"canvasId", std::move(canvasID)}});
            registry.bringForward(*scene);
        });
    // Capturing `alive` keeps the token valid as long as the plug holds this closure. Without it
    // the token would expire when this function returns, and a new canvas would not refresh the
    // library.
    madeFiles = Plug([&files, alive] { files.setCanvas({}, {}); });
}

CanvasModule::CanvasModule(AccountModule& account, RecordingIndicator& indicator, FolderWorkModule& folderWork,
                           SettingsModule& settings, WindowsModule& windows, ChatsModule& chats,
                           LauncherChatTabModule& chatTab, LibraryModule& library, Options options)
    : impl_(std::make_unique<Impl>(account, indicator, folderWork, settings, windows, chats, chatTab, library,
                                   std::move(options))) {
    // Has to come before the plug below: makeCanvas passes this pointer on, and a window asking
    // earlier would get a null one.
    impl_->services = impl_->makeServices();
    const auto& session = account.account()->session();
    // Set before following, or the first notice for the same account would look like a change and
    // push the session needlessly.
    if (session) impl_->subject = session->subject;
    impl_->followAccount();
    impl_->plugged = windows.canvases().plug(*this);
    impl_->section =
        impl_->options.sections.add(MainNavigation::Section::canvas,
                                    [this](WindowScene& scene, QWidget* parent) { return makeView(scene, parent); });
    impl_->offerMadeFiles();
}

// Defined here because the unique_ptr needs the complete Impl to delete it. The callbacks set on
// the folder work host and the event stream are cleared in windDown, not here.
CanvasModule::~CanvasModule() = default;

void CanvasModule::installHooks() {
    Impl& d = *impl_;
    if (d.hooked) return;
    d.hooked = true;
    FolderWorkHost& host = d.folderWork.host();
    host.onProgress = [](std::uint64_t) { CanvasModel::pushLocalProgress(); };
    d.folders = d.folderWork.foldersChanged().observe([] { CanvasModel::pushFolderStates(); });
    // Appearance has two sources, this follower and the settings observed below; both lead to the
    // same push.
    d.follower =
        std::make_unique<AppearanceFollower>(d.options.loop, [](std::string_view) { CanvasModel::pushAppearance(); });
    d.appearance = d.settings.appearance().observe([] { CanvasModel::pushAppearance(); });
    d.recording = d.indicator.observe([&d] {
        const bool now = d.indicator.isRecording();
        // An empty `still` equals neither true nor false, so the first notice is passed on even
        // when nothing is recording. After that, false followed by false is dropped and false
        // followed by true is pushed.
        if (d.still == now) return;
        d.still = now;
        CanvasModel::setStill(now);
    });
    LibraryModel* library = &d.library.model();
    d.account.streams().events().setOnLibraryChanged([library] { library->refresh(); });
}

// The canvases share one services object, whose callbacks point back into this module's Impl.
std::unique_ptr<WindowCanvas> CanvasModule::makeCanvas(const std::optional<std::string>& route) {
    return std::make_unique<CanvasModel>(route, impl_->services);
}

// Works only for canvases made by makeCanvas; for another kind the cast fails and the window gets
// no page.
QWidget* CanvasModule::makeView(WindowScene& scene, QWidget* parent) {
    auto* model = dynamic_cast<CanvasModel*>(&scene.canvas());
    if (!model) return nullptr;  // a window made before the canvas host
    return new CanvasSection(*model, parent);
}

// The plugs go first, so no window can get a new canvas while the pages are ending. The account
// subscription goes before detachAll too, so a late sign-out does not push to them.
void CanvasModule::windDown() {
    Impl& d = *impl_;
    d.plugged.reset();
    d.section.reset();
    d.madeFiles.reset();
    d.accountChanges.reset();
    d.recording.reset();
    d.follower.reset();
    FolderWorkHost& host = d.folderWork.host();
    host.onProgress = nullptr;
    d.folders.reset();
    d.account.streams().events().setOnLibraryChanged(nullptr);
    CanvasModel::detachAll();
}

}  // namespace orvan
