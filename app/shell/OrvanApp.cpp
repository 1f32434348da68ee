#include "app/shell/OrvanApp.h"

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QWidget>

#include <string_view>
#include <utility>

#include "account/session/OrvanAccount.h"
#include "account/usage/OrvanAccountUsage.h"
#include "account/usage/UsageModel.h"
#include "account/views/AccountViewDesktop.h"
#include "app/identity/OlderCopiesPlatform.h"
#include "app/keys/KeyRecorder.h"
#include "app/keys/LauncherKeyPromptView.h"
#include "app/launch/AppActivation.h"
#include "app/links/AppLinks.h"
#include "app/links/HandoffOffer.h"
#include "app/links/SharedItemsFolder.h"
#include "app/monitors/MacMonitors.h"
#include "app/quit/QuitDecision.h"
#include "app/quit/QuitDialogView.h"
#include "app/settings/AccountSettingsModel.h"
#include "app/settings/AccountWindow.h"
#include "app/settings/AccountWindowSources.h"
#include "app/settings/SettingsPane.h"
#include "app/shell/ChatShell.h"
#include "app/shell/ChatTurnsModule.h"
#include "app/shell/ClipboardModule.h"
#include "app/shell/DiscoverShell.h"
#include "app/shell/LauncherChatShell.h"
#include "app/shell/MainWindowsShell.h"
#include "app/shell/ScriptShortcuts.h"
#include "app/tray/MenuBarMark.h"
#include "app/tray/MenuContent.h"
#include "app/tray/ShellMenu.h"
#include "app/tray/TrayItem.h"
#include "app/updates/UpdateFramework.h"
#include "app/updates/UpdaterController.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "chat/answers/ModelPickerStore.h"
#include "chat/window/ChatServices.h"
#include "launcher/actions/AccountActionsStore.h"
#include "launcher/actions/ActionEditorModel.h"
#include "launcher/actions/ActionsPaneModel.h"
#include "launcher/actions/ActionsPaneView.h"
#include "launcher/actions/LauncherActionsBridge.h"
#include "launcher/clipboard/ClipboardHistoryModel.h"
#include "launcher/clipboard/ClipboardHistoryView.h"
#include "launcher/clipboard/ClipboardPane.h"
#include "launcher/clipboard/CloudClipboard.h"
#include "launcher/clipboard/LauncherClipboard.h"
#include "launcher/gateway/PlatformProvider.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/PanelController.h"
#include "launcher/tools/CalculatorView.h"
#include "launcher/tools/CharacterPickerView.h"
#include "launcher/tools/FrontAppReaders.h"
#include "launcher/tools/LauncherToolbox.h"
#include "launcher/tools/ToolHost.h"
#include "launcher/tools/capture/ScreenArea.h"
#include "launcher/tools/switcher/WindowSwitcher.h"
#include "os/hotkeys/DesktopShortcuts.h"
#include "os/pasteboard/SimulatedPasteboard.h"
#include "os/paths/AppPaths.h"
#include "os/settingslinks/SystemSettingsLinks.h"
#include "os/webauth/SystemBrowserWebAuthSession.h"
#include "ui/keys/OrvanKeyMap.h"
#include "ui/qt/AppKeyMonitor.h"
#include "ui/qt/HostWindow.h"
#include "windows/scene/FrontApp.h"
#include "windows/scene/WindowModels.h"
#include "windows/scene/WindowScene.h"

namespace orvan {

namespace {

// The platform's person-level calls for the signed-in session; none when no platform client can be made.
std::optional<PlatformAccountAPI> platformAccountOf(AccountShell& account) {
    const std::optional<PlatformSession>& platform = account.provider().platform();
    if (!platform) return std::nullopt;
    return PlatformAccountAPI(PlatformClient(platform->api, platform->tokens, account.provider().session()));
}

}  // namespace

struct OrvanApp::Updates {
    LoggingUserDriver driver;
    AppUpdateWork work;
    UpdaterController controller;

    // Linux has no update framework (the package manager updates the app): the controller runs over one that
    // finds no feed.
    explicit Updates(OrvanApp& app)
        : work(app.recordings_, app.folderWork_),
          controller(
              app.env_.loop, work, driver,
              [](UpdateUserDriver&, UpdateDelegate&) { return std::make_unique<FeedlessUpdateFramework>(); },
              UpdaterController::Options{app.env_.production, app.env_.production && app.env_.placement.installed(),
                                         app.env_.desktop.showAlert}) {}
};

struct OrvanApp::Windows final : FrontAppWatch {
    NoHandoffPublisher publisher;  // Handoff has no Linux counterpart: offers publish nothing
    HandoffOffer handoff;
    MainWindowsShell shell;
    std::function<void()> watch;

    explicit Windows(OrvanApp& app)
        : handoff(publisher, [&account = app.account_] { return account.platformUserId(); }),
          shell(MainWindowsShell::Options{
              .account = app.account_.views(),
              .portal = AccountPortalLinks::of(app.account_.provider()),
              .gaps = app.gaps_,
              .offerHandoff = [this](const std::string& link) { handoff.offer(link); },
              .withdrawHandoff = [this] { handoff.withdraw(); },
              .showSettings = [&app] { app.settingsWindow().showSettings(std::nullopt); },
              .showAccountSettings = [&app] { app.settingsWindow().showSettings("account"); },
              .checkForUpdates = [&app] { app.updates_->controller.checkForUpdates(); },
              .quit = [&app] { app.quitFromMenu(); },
              .buildLine = ShellMenu::currentBuildLine,
              .openURL = [open = app.env_.openURL](const URL& url) { open(url); },
              .makeChat = [&app] { return app.chats_->makeWindowChat(); },
              .chats = &app.chats_->sidebar(),
              .section = [&app](MainNavigation::Section section, WindowScene& scene, QWidget* parent) -> QWidget* {
                  if (section != MainNavigation::Section::chat) return nullptr;
                  return app.chats_->makeView(scene, parent);
              },
              .connectChat = [&app](WindowScene& scene) { app.chats_->connect(scene); },
              .loop = &app.env_.loop,
              .defaults = &app.env_.defaults,
              .discover = &app.discover_->sidebar()}),
          watch(app.env_.desktop.watchFrontApp) {}

    void startWatch() override {
        if (watch) watch();
    }
};

// The settings window is not built yet: the account window stands in for it, on the account or usage pane
// when one of them is named.
struct OrvanApp::Settings final : SettingsWindow {
    // The shared key recorder as the action editor's shortcut row uses it; made on first use, once the global
    // shortcuts it turns off exist.
    struct ActionRecorder final : ActionKeyRecorder {
        explicit ActionRecorder(OrvanApp& a) : app(a) {}
        std::optional<std::string> recording() const override {
            return recorder ? recorder->recording() : std::nullopt;
        }
        void start(std::string name, Handler handler) override { get().start(std::move(name), std::move(handler)); }
        void stop() override {
            if (recorder) recorder->stop();
        }
        Observable& changes() override { return changed; }
        KeyRecorder& get();  // below, once the shortcuts are known
        OrvanApp& app;
        std::unique_ptr<KeyRecorder> recorder;
        Observable changed;
        Observable::Subscription forward;
    };

    OrvanAccountUsage usageAccount;
    AccountSettingsModel model;
    UsageModel usage;
    NoUsagePaneSources usageSources;
    AppSignOutSources signOut;
    RunLoop& loop;
    // The Actions pane: its navigation until the settings window's, its model, the editor's recorder.
    ActionsNavigationState actionsNavigation;
    ActionRecorder actionRecorder;
    std::unique_ptr<ActionsPaneModel> actionsPane;
    std::unique_ptr<AccountWindow> window;

    explicit Settings(OrvanApp& app)
        : usageAccount(app.account_.account()),
          model(AccountSettingsModel::Environment{
              .account = usageAccount,
              .changes = app.account_.views(),
              .platform = [&account = app.account_] { return platformAccountOf(account); },
              .newKey = {}}),
          // The system's zone is left to the first day key (made on a use while signed in): reading it at once
          // would load ICU's time zone tables into every start.
          usage(usageAccount, model, app.env_.defaults, app.env_.clock, app.env_.loop,
                TimeSaved::Calendar{.timeZone = {}, .locale = TimeSaved::Calendar::currentLocale()}),
          signOut(
              app.recordings_, app.folderWork_, [&clipboard = *app.clipboard_] { return clipboard.cloud().enabled(); },
              [&app] { spawn(app.env_.loop, app.account_.account()->signOut()); }),
          loop(app.env_.loop),
          actionRecorder(app),
          actionsPane(std::make_unique<ActionsPaneModel>(ActionsPaneModel::Services{
              .store = &app.account_.actions(),
              .navigation = &actionsNavigation,
              .defaults = std::shared_ptr<UserDefaults>(std::shared_ptr<UserDefaults>{}, &app.env_.defaults),
              .automaticModel = [this](const std::string& purpose) -> std::optional<std::string> {
                  if (!model.settings()) return std::nullopt;
                  auto it = model.settings()->models.find(purpose);
                  if (it == model.settings()->models.end()) return std::nullopt;
                  return it->second.displayName;
              },
              .modelNames =
                  [&app] {
                      std::map<std::string, std::string> names;
                      for (const ModelPicker::Entry& entry : app.account_.modelPicker().entries())
                          names.emplace(entry.id, entry.name);
                      return names;
                  },
              .refreshAccess = [this] { return model.refreshAccess(); },
              .loop = &app.env_.loop})),
          window(std::make_unique<AccountWindow>(
              AccountWindow::Environment{.account = app.account_.views(),
                                         .settings = model,
                                         .usage = usage,
                                         .usageSettings = model,
                                         .usageSources = usageSources,
                                         .signOut = signOut,
                                         .clock = app.env_.clock,
                                         .loop = app.env_.loop,
                                         .portal = AccountPortalLinks::of(app.account_.provider()),
                                         .openURL = [open = app.env_.openURL](const URL& url) { open(url); },
                                         .computerName = thisComputerName,
                                         .locale = TimeSaved::Calendar::currentLocale(),
                                         .showSignIn = [&app] { app.windows_->shell.bringDefaultForward(); },
                                         .makeClipboardPane = [this, &app] { return clipboardPane(app); },
                                         .makeActionsPane = [this, &app] { return makeActionsPane(app); },
                                         .makeChatPane = [&app] { return app.chats_->makeChatPane(); },
                                         .makeModelsPane = [&app] { return app.chats_->makeModelsPane(); }})) {}

    // The clipboard settings pane over the account's devices.
    QWidget* clipboardPane(OrvanApp& app) {
        ClipboardModule& clipboard = *app.clipboard_;
        std::shared_ptr<OrvanAccount> account = app.account_.account();
        return new ClipboardPane(
            clipboard.cloud(), clipboard.history(),
            ClipboardPaneSources{
                .devices = [this] { return model.devices(); },
                .thisDeviceID = [account]() -> std::optional<std::string> {
                    return account->session() ? account->session()->deviceID : std::nullopt;
                },
                .hostName = thisComputerName,
                .refreshDevices = [this] { spawn(loop, model.refreshAccess()); },
                .observeDevices = [this](std::function<void()> changed) { return model.observe(std::move(changed)); },
                .rename = [this] { window->showPane(AccountWindow::Pane::account); },
                .manageDevices = [&app, portal = AccountPortalLinks::of(
                                            app.account_.provider())] { app.env_.openURL(portal.page("devices")); },
                .webHost = account->backendURL().host(),
                .now = [&clock = app.env_.clock] { return clock.wallNow(); },
                .wayland = QGuiApplication::platformName() == QStringLiteral("wayland")});
    }

    QWidget* makeActionsPane(OrvanApp& app) {
        return new ActionsPaneView(*actionsPane, [this, &app](const ActionEditTarget& target) {
            ActionEditorModel::Services services;
            services.store = &app.account_.actions();
            services.navigation = &actionsNavigation;
            services.recorder = &actionRecorder;
            services.me = [this] { return model.me(); };
            services.models = [&app] {
                std::vector<PlatformAccount::Model> models;
                for (const ModelPicker::Entry& entry : app.account_.modelPicker().entries()) {
                    models.push_back({.id = entry.id,
                                      .displayName = entry.name,
                                      .kind = "chat",
                                      .callable = true,
                                      .hidden = !entry.shown});
                }
                return models;
            };
            services.appKeys = [] { return actionEditorAppKeys(OrvanKeyMap::shared().overrides()); };
            services.desktopBindings = [&desktop = app.env_.desktop.desktopShortcuts] { return desktop.bindings(); };
            services.confirmDelete = [&app](std::string message, std::string informative,
                                            std::function<void()> confirmed) {
                // Opened without waiting: a nested event loop would run the app's work inside the click.
                // A short window title: the question itself, with the action's name, is the message.
                auto* box = new QMessageBox(QMessageBox::Warning, "Delete action", QString::fromStdString(message),
                                            QMessageBox::NoButton, app.accountWindow().window());
                box->setInformativeText(QString::fromStdString(informative));
                QPushButton* remove = box->addButton("Delete", QMessageBox::DestructiveRole);
                box->addButton("Cancel", QMessageBox::RejectRole);
                box->setAttribute(Qt::WA_DeleteOnClose);
                QObject::connect(box, &QMessageBox::finished, box, [box, remove, confirmed = std::move(confirmed)] {
                    if (box->clickedButton() == remove) confirmed();
                });
                box->open();
            };
            services.loop = &app.env_.loop;
            return ActionEditorModel::forTarget(std::move(services), target);
        });
    }

    ~Settings() { windDown(); }

    // The window's panes cancel the refresh they started; it ends at its next wait, and the model it works on
    // must outlive it. Waiting runs the main loop, and so any task due there: the app calls this first, while
    // every module those tasks may reach still lives.
    void windDown() {
        if (std::exchange(woundDown, true)) return;  // a second drive would run tasks among modules gone
        window.reset();
        loop.driveWhile([this] { return model.loading(); });
    }
    bool woundDown = false;

    bool isSettingsPane(std::string_view id) const override { return settings_pane::parse(id).has_value(); }
    void showSettings(const std::optional<std::string>& pane) override {
        if (!window) return;  // the app is winding down
        // Opening another pane ends an action's edit; the Actions pane keeps it.
        if (pane && *pane != "actions" && actionsNavigation.editing()) actionsNavigation.setEditing(std::nullopt);
        window->show();
        if (pane == "usage") window->showPane(AccountWindow::Pane::usage);
        if (pane == "account") window->showPane(AccountWindow::Pane::account);
        if (pane == "actions") window->showPane(AccountWindow::Pane::actions);
        if (pane == "clipboard") window->showPane(AccountWindow::Pane::clipboard);
        if (pane == "chat") window->showPane(AccountWindow::Pane::chat);
        if (pane == "models") window->showPane(AccountWindow::Pane::models);
    }
    // The integrations are on until the settings window that switches them off is built.
    bool shareIntegrationEnabled() const override { return true; }
};

// Global shortcuts: key-downs run on the main loop.
struct OrvanApp::Shortcuts {
    SystemSettingsLinks links;
    std::unique_ptr<LauncherKeyPrompt> prompt;
    ShellShortcuts shortcuts;

    explicit Shortcuts(OrvanApp& app)
        : links(app.env_.desktop.desktopName, app.env_.desktop.startProgram),
          shortcuts(
              app.env_.desktop.hotkeys,
              [&loop = app.env_.loop](std::function<void()> work) { loop.post(std::move(work)); }, app.env_.defaults,
              app.env_.desktop.desktopShortcuts,
              [this](LauncherKey& key) {
                  if (!prompt) prompt = std::make_unique<LauncherKeyPrompt>(key, links);
                  prompt->show();
              },
              app.env_.loop, blockingExecutor()) {}
};

KeyRecorder& OrvanApp::Settings::ActionRecorder::get() {
    if (!recorder) {
        recorder = std::make_unique<KeyRecorder>(
            app.shortcuts_->shortcuts.shortcuts(),
            [](KeyRecorder::KeyDown keyDown) { return ui::installAppKeyMonitor(std::move(keyDown)); });
        forward = recorder->changes().observe([this] { changed.notify(); });
    }
    return *recorder;
}

struct OrvanApp::Monitors {
    MacMonitors monitors;
    SleepWakeHandlers handlers;

    explicit Monitors(OrvanApp& app)
        : monitors(app.env_.loop, app.env_.desktop.networkPath, app.env_.desktop.freeSpace, app.env_.home,
                   *app.launcher_, app.account_),
          handlers(app.env_.loop, monitors, *app.launcher_, app.account_) {}
};

struct OrvanApp::Links {
    SharedItemsFolder shared;
    AppLinkDestinations destinations;
    AppLinks links;

    explicit Links(OrvanApp& app)
        : shared(app.env_.appGroup, app.env_.paths, [&clock = app.env_.clock] { return clock.wallNow(); }),
          destinations(AppLinkDestinations::Parts{.account = app.account_,
                                                  .activation = app.activation_,
                                                  .launcher = *app.launcher_,
                                                  .chat = *app.chatTurns_,
                                                  .settings = *app.settings_,
                                                  .recordings = app.recordings_,
                                                  .windows = app.windows_->shell}),
          // The web sign-in's callbacks ("orvan://auth/...") go to the sign-in waiting for them.
          links(destinations, shared, [web = app.webSignIn_](const std::string& link) { web->deliver(link); }) {}
};

// With work running the quit decision answers later, from the quit dialog.
struct OrvanApp::Quit {
    AppQuitSources sources;
    std::unique_ptr<ui::HostWindow> panel;
    QuitDecision decision;

    explicit Quit(OrvanApp& app)
        : sources(AppQuitSources::Parts{.recordings = app.recordings_,
                                        .folders = app.folderWork_,
                                        .windows = app.windows_->shell,
                                        .account = app.account_,
                                        .chat = *app.chatTurns_}),
          decision(
              app.env_.loop, sources,
              [&quit = app.env_.desktop.quit](bool terminate) {
                  if (terminate && quit) quit();
              },
              [this](const QuitWork& work) {
                  auto* view = new QuitDialogView(work, [this, work](bool quit) { decision.answerQuit(quit, work); });
                  panel = std::make_unique<ui::HostWindow>(view, QString());
                  panel->setWindowModality(Qt::ApplicationModal);
                  panel->present();
              },
              [this] {
                  if (!panel) return;
                  panel->hide();
                  panel.release()->deleteLater();
              }) {}
};

struct OrvanApp::Tray {
    ShellMenu menu;
    MenuContent content;
    TrayItem item;
    MenuBarMark mark;
    Observable::Subscription updates;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    explicit Tray(OrvanApp& app)
        : menu(app.gaps_, app.env_.defaults,
               ShellMenu::Commands{
                   .openOrvan = [&app] { app.windows_->shell.bringDefaultForward(); },
                   .newChat = [&app] { app.windows_->shell.newChat(); },
                   .showLauncher = [&app] { app.launcher_->show(); },
                   .showActivity = [&app] { app.windows_->shell.showActivity(); },
                   .showSettings = [&app] { app.settings_->showSettings(std::nullopt); },
                   .checkForUpdates = [&app] { app.updates_->controller.checkForUpdates(); },
                   .canCheckForUpdates = [&app] { return app.updates_->controller.canCheckForUpdates(); },
                   .offerHandoffTest = [&app] { app.windows_->handoff.offer("orvan://settings"); },
                   .quit = [&app] { app.quitFromMenu(); }},
               ShellMenu::Keys{.keyMap = &OrvanKeyMap::shared(),
                               .launcherKey = [&app] { return app.shortcuts_->shortcuts.chosenLauncherKey(); },
                               .launcherKeyChanges = &app.shortcuts_->shortcuts.launcherKeyChanges()}),
          content(menu, menu),
          item(content),
          mark(app.env_.defaults, [this, &loop = app.env_.loop](bool shown) {
              // The change may come from any thread.
              loop.post([this, alive = alive, shown] {
                  if (*alive) item.setVisible(shown);
              });
          }) {
        updates = app.updates_->controller.changes().observe([this] { menu.changes().notify(); });
    }
    ~Tray() { *alive = false; }
};

namespace {

// The former identity's settings come over once per process, before anything reads the defaults.
OrvanApp::Environment carriedOver(OrvanApp::Environment environment) {
    IdentityMoveShell::carryOver(environment.placement, environment.defaults);
    return environment;
}

}  // namespace

OrvanApp::OrvanApp(Environment environment)
    : env_(carriedOver(std::move(environment))),
      context_(std::make_unique<QObject>()),
      activation_(env_.loop, env_.desktop.activation),
      webSignIn_(std::make_shared<SystemBrowserWebAuthProvider>(env_.openURL, env_.loop)),
      folderWork_(FolderWorkShell::Options{
          .clock = env_.clock, .loop = env_.loop, .defaults = env_.defaults, .paths = env_.paths}),
      account_(AccountShell::Options{.webAuth = webSignIn_,
                                     .gaps = gaps_,
                                     .activateApp = [this] { activation_.activateApp(); },
                                     .clock = env_.clock,
                                     .loop = env_.loop,
                                     .defaults = env_.defaults,
                                     .vault = env_.vault,
                                     .network = env_.network,
                                     .actionsFolder = env_.paths.applicationSupport() / "Orvan" / "Actions",
                                     .folderWork = &folderWork_,
                                     .wakeFolderWork = [this] { folderWork_.wake(); }}),
      pasteboard_(env_.desktop.pasteboard ? env_.desktop.pasteboard(env_.loop)
                                          : std::make_unique<SimulatedPasteboard>()),
      clipboard_(std::make_unique<ClipboardModule>(
          ClipboardModule::Options{.clock = env_.clock,
                                   .loop = env_.loop,
                                   .defaults = env_.defaults,
                                   .pasteboard = *pasteboard_,
                                   .account = account_.account(),
                                   .dataFolder = env_.paths.applicationSupport(),
                                   .platform = env_.network.platform,
                                   .frontAppName = env_.desktop.frontAppName,
                                   .recordPaste =
                                       [this] {
                                           if (settings_) settings_->usage.record(TimeSaved::Event::clipboardPaste());
                                       }})),
      launcher_(std::make_unique<LauncherModule>(LauncherModule::Options{
          .account = account_,
          .clock = env_.clock,
          .loop = env_.loop,
          .defaults = env_.defaults,
          .openURL = env_.openURL,
          .permissions = env_.desktop.permissions,
          .loginItems = env_.desktop.loginItem,
          .pressTime = [this] { return shortcuts_ ? shortcuts_->shortcuts.lastPressTime() : std::nullopt; },
          .showSettings = [this] { settings_->showSettings(std::nullopt); },
          .openAccessibilitySettings = [this] { shortcuts_->links.open(SettingsLink::accessibility); },
          .pasteboard = *pasteboard_,
          .desktop = env_.desktop.launcher})),
      chatTurns_(std::make_unique<ChatTurnsModule>(
          ChatTurnsModule::Options{.account = account_,
                                   .launcherChat = chat_,
                                   .loop = env_.loop,
                                   .clock = env_.clock,
                                   .checkpoints = env_.paths.applicationSupport() / "Orvan" / "Turns",
                                   .platform = env_.network.platform,
                                   .streams = env_.network.platformStreams})),
      discover_(std::make_unique<DiscoverShell>(DiscoverShell::Options{.account = account_,
                                                                       .defaults = env_.defaults,
                                                                       .clock = env_.clock,
                                                                       .loop = env_.loop,
                                                                       .production = env_.production})),
      chats_(std::make_unique<ChatShell>(ChatShell::Options{
          .account = account_,
          .turns = *chatTurns_,
          .loop = env_.loop,
          .clock = env_.clock,
          .defaults = env_.defaults,
          .gaps = gaps_,
          .accessibilityTrusted = [this] { return launcher_->state().accessibilityTrusted(); },
          .recheckAccessibilityTrust = [this] { return launcher_->state().recheckAccessibilityTrust(); },
          .temporaryRoot = env_.paths.temporary(),
          .madeFilesFolder = env_.paths.caches() / "Chat files",
          .modalInteractions =
              [this](int delta) {
                  if (delta > 0) launcher_->controller().beginModalInteraction();
                  if (delta < 0) launcher_->controller().endModalInteraction();
              },
          .hideLauncherPanel = [this] { launcher_->controller().hide(); },
          .accountChoice = [this](const std::string& feature) -> std::optional<OrvanBackend::Settings::ModelChoice> {
              const auto& settings = settings_->model.settings();
              if (!settings) return std::nullopt;
              const auto found = settings->models.find(feature);
              if (found == settings->models.end()) return std::nullopt;
              return found->second;
          },
          .recordTimeSaved = [this](TimeSaved::Event event) { settings_->usage.record(event); },
          .showSettings = [this](const std::optional<std::string>& pane) { settings_->showSettings(pane); },
          .openLink = [this](const std::string& link) { links_->links.open({link}); },
          .openAccessibilitySettings = [this] { shortcuts_->links.open(SettingsLink::accessibility); },
          .openChatWindow = [this] { windows_->shell.showChat(); },
          .showSignIn = [this] { windows_->shell.bringDefaultForward(); },
          .platformAccount = [this] { return platformAccountOf(account_); },
          .speeds = [this] { return launcher_->state().modelSpeed(); },
          .launcherChanged = &launcher_->state().changes(),
          // The launcher state's model library (it loads it after a sign-in and when a saved session is
          // restored).
          .models = [this] { return launcher_->state().chatModels(); },
          .preferredModel = {},
          .lastApp = []() -> std::optional<ChatTargetApp> {
              const auto& last = FrontApp::shared().last();
              if (!last) return std::nullopt;
              return ChatTargetApp::of(*last, false);
          },
          .tips = &discover_->chatTips(),
          .noteUse = [this](const std::string& feature) { discover_->noteUse(feature); },
          .insert = ChatShell::insertThrough(launcher_->insertRoad(), [] { return FrontApp::shared().last(); })})),
      updates_(std::make_unique<Updates>(*this)),
      windows_(std::make_unique<Windows>(*this)),
      settings_(std::make_unique<Settings>(*this)),
      shortcuts_(std::make_unique<Shortcuts>(*this)),
      switcher_(std::make_unique<WindowSwitcherModule>(WindowSwitcherModule::Parts{
          .loop = env_.loop,
          .defaults = env_.defaults,
          .shortcuts = [this]() -> GlobalShortcuts& { return shortcuts_->shortcuts.shortcuts(); },
          .desktopShortcuts = env_.desktop.desktopShortcuts,
          .connect = env_.desktop.windowSwitcher,
          .showLauncher = [this] { launcher_->show(); }})),
      identityMove_(std::make_unique<IdentityMoveShell>(
          env_.placement,
          IdentityMoveShell::Environment{
              .defaults = env_.defaults,
              .loginItem = env_.desktop.loginItem,
              .probe = env_.desktop.permissions,
              .links = shortcuts_->links,
              .clock = env_.clock,
              .loop = env_.loop,
              .appIsActive = appIsActive,
              // The switcher's pictures come from the compositing manager: no screen permission is asked for them.
              .switcherWantsPreviews = [] { return false; },
              .askRunningToQuit = [](const auto& copies) { older_copies::askProgramsRunningFrom(copies); },
              .moveToTrash = older_copies::moveToTrash,
          })),
      monitors_(std::make_unique<Monitors>(*this)),
      links_(std::make_unique<Links>(*this)),
      scriptShortcuts_(std::make_unique<ScriptShortcuts>(ScriptShortcuts::Parts{.account = account_,
                                                                                .launcher = *launcher_,
                                                                                .chat = chat_,
                                                                                .links = links_->links,
                                                                                .recordings = recordings_,
                                                                                .activation = activation_,
                                                                                .gaps = gaps_},
                                                         env_.desktop.serveScripts)),
      quit_(std::make_unique<Quit>(*this)),
      tray_(std::make_unique<Tray>(*this)),
      delegate_(std::make_unique<AppDelegate>(
          env_.loop,
          LaunchServices{.markdown = markdown_,
                         .canvas = canvas_,
                         .frontApp = *windows_,
                         .monitors = monitors_->monitors,
                         .launcherState = *launcher_,
                         .shortcuts = shortcuts_->shortcuts,
                         .tools = tools_,
                         .textServices = textServices_,
                         .launcherKey = shortcuts_->shortcuts,
                         .clipboardHistory = *clipboard_,
                         .sleepWake = env_.desktop.sleepWake,
                         .panel = *launcher_,
                         .updater = updates_->controller,
                         .windows = windows_->shell,
                         .identityMove = *identityMove_},
          [this] {
              monitors_->handlers.handleSleep();
              if (WindowSwitcher* switcher = switcher_->switcher()) switcher->willSleep();
          },
          [this] {
              monitors_->handlers.handleWake();
              if (WindowSwitcher* switcher = switcher_->switcher()) switcher->restartListener();
          })) {
    account_.setLauncherEvents(launcher_.get());
    hostLauncherScreens();
    // The link put aside is routed once the account signs in.
    signedIn_ = account_.onSignedIn([this] { links_->links.routePendingLink(); });
    account_.setCloudClipboard(&clipboard_->cloud());
    folderWork_.connect(account_);
    // A quit closes every window first: windows closed because the app quits are no answer.
    onAppQuitting(context_.get(), [this] { identityMove_->setTerminating(); });
}

OrvanApp::~OrvanApp() {
    settings_->windDown();  // runs the main loop: before any module goes
    signedIn_ = {};
    chat_.forwardTo(nullptr);
    chats_->setContextOffers(nullptr);  // the launcher chat's offers go before the windows' composers
    tools_.toolbox().attach(nullptr);
    account_.setCloudClipboard(nullptr);  // the clipboard goes before the account
    account_.setLauncherEvents(nullptr);
    context_.reset();
}

// The launcher panel's hosted screens: its chat tab, the clipboard history, the emoji and symbol picker and the
// calculator, with the neighbours they serve the launcher state; the account's actions join the launcher too.
void OrvanApp::hostLauncherScreens() {
    launcherChat_ = std::make_unique<LauncherChatShell>(LauncherChatShell::Options{
        .chats = *chats_,
        .hub = chatTurns_->hub(),
        .state = launcher_->state(),
        .windows = windows_->shell,
        .history = &clipboard_->history(),
        .loop = env_.loop,
        .clock = env_.clock,
        .defaults = env_.defaults,
        .openAccount = [this] { settings_->showSettings("account"); },
        .windowTitle = [this](std::int64_t pid) { return tools_.readers().windowTitle(pid); }});
    chat_.forwardTo(launcherChat_.get());
    chats_->setContextOffers(&launcherChat_->offers());
    LauncherModule::Hosted hosted;
    hosted.chat = [this](QWidget* parent) { return launcherChat_->makeView(parent); };
    hosted.clipboard = [this](QWidget* parent) -> QWidget* {
        ClipboardViewHost host;
        host.openSettings = [this] { settings_->showSettings("clipboard"); };
        host.showsClipboard = [this] { return launcher_->state().mode() == AppState::Mode::clipboard; };
        host.wayland = QGuiApplication::platformName() == QStringLiteral("wayland");
        return new ClipboardHistoryView(clipboard_->tab(), std::move(host), parent);
    };
    hosted.characters = [this](QWidget* parent) -> QWidget* {
        return new CharacterPickerView(tools_.toolbox().characters(), tools_.toolbox().host(), parent);
    };
    hosted.calculator = [this](QWidget* parent) -> QWidget* {
        return new CalculatorView(tools_.toolbox().calculator(), tools_.toolbox().host(), parent);
    };
    hosted.attach = [this](AppState& state, LauncherNeighbours& neighbours) {
        neighbours.chat = &launcherChat_->tab();
        neighbours.clipboard = &clipboard_->tab();
        // The tools' background capture is the launcher's one capture of the selection and the clipboard.
        tools_.toolbox().fill(neighbours);
        toolHost_ = makeAppStateToolHost(state);
        tools_.toolbox().attach(toolHost_.get());
        neighbours.accountActions = &account_.actionsBridge();
        neighbours.noteTip = [this](const std::string& tip) { discover_->noteUse(tip); };
        account_.actionsBridge().attachLauncher(state);
    };
    launcher_->host(std::move(hosted));
}

MainWindowsShell& OrvanApp::windows() { return windows_->shell; }
AccountWindow& OrvanApp::accountWindow() { return *settings_->window; }
SettingsWindow& OrvanApp::settingsWindow() { return *settings_; }
AppLinks& OrvanApp::links() { return links_->links; }
QuitDecision& OrvanApp::quitDecision() { return quit_->decision; }
TrayItem& OrvanApp::tray() { return tray_->item; }
std::size_t OrvanApp::keyGrabs() const { return shortcuts_->shortcuts.keyGrabs(); }

void OrvanApp::launch() {
    delegate_->launch();  // its first step writes the build line; the launcher state restores the saved session
    tray_->item.setVisible(tray_->mark.shown());
    onAppActivated(context_.get(), [this] {
        delegate_->didBecomeActive();
        updates_->controller.didBecomeActive();
    });
}

void OrvanApp::openLinks(const std::vector<std::string>& links) {
    if (!links.empty()) links_->links.open(links);
}

void OrvanApp::receive(ui::Handover handover) {
    activation_.handedOver(std::move(handover.activation));
    if (!handover.links.empty()) {
        links_->links.open(handover.links);
        return;
    }
    // A plain second start is a reopen: a main window comes forward unless one is visible; either way the
    // app comes to the front.
    bool visible = false;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The tray icon's own embedded widget (an X11 tray without StatusNotifierItem) is no window of the app.
        if (std::string_view(top->metaObject()->className()) == "QSystemTrayIconSys") continue;
        visible = visible || top->isVisible();
    }
    delegate_->reopen(visible);
    activation_.activateApp();
}

void OrvanApp::quitFromMenu() {
    if (quit_->decision.decideQuit() == QuitDecision::Reply::terminateNow && env_.desktop.quit) env_.desktop.quit();
}

void OrvanApp::terminate() {
    // A signal (the session ending, a kill) cannot wait for the quit dialog.
    quit_->decision.prepareToTerminate();
    if (env_.desktop.quit) env_.desktop.quit();
}

GlobalShortcuts& OrvanApp::shortcutsForTools() { return shortcuts_->shortcuts.shortcuts(); }

void OrvanApp::captureClipboard() {
    if (clipboard_) clipboard_->history().capture();
}

bool OrvanApp::launcherRequiresSignIn() { return launcher_ ? launcher_->state().requireSignIn() : false; }

void OrvanApp::hideLauncherForCapture() {
    if (launcher_) launcher_->controller().hide();
}

void OrvanApp::deliverScreenArea(Bytes png) {
    if (launcher_) {
        orvan::deliverScreenArea(launcher_->state(), launcher_->controller(), std::move(png), env_.clock.wallNow());
    }
}

}  // namespace orvan
