/*
 * Builds the window registry and gives it what it needs to fill, name and serve each window. The
 * registry calls back into makeContent(), which joins the sidebar, the sections and the sign-in
 * gate in one view and records that view in the shared gate state. From then on an account change
 * reaches the recorded views through one observer, and an update change reaches the windows that
 * carry the app commands through another. The public commands mostly ask the registry for a scene
 * and then steer that scene's navigation. Account, library and content objects are held by
 * reference, so they must outlive this object.
 */
#include "app/windows/AppWindows.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>

#include "account/views/AccountViewDesktop.h"
#include "account/views/SignInGateModel.h"
#include "account/views/SignInGateView.h"
#include "app/launch/WindowSections.h"
#include "app/windows/HandoffOffer.h"
#include "art/book/ScenePlan.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "ui/design/Confirm.h"
#include "ui/design/PaletteQt.h"
#include "ui/keys/OrvanKeyMap.h"
#include "windows/scene/WindowModels.h"
#include "windows/scene/WindowRegistry.h"
#include "windows/scene/WindowScene.h"
#include "windows/views/MainWindowView.h"
#include "windows/views/MenuEntries.h"
#include "windows/views/SidebarItemRow.h"
#include "windows/views/SidebarRowMenu.h"
#include "windows/views/SidebarServices.h"

namespace orvan {

// The sign-in gate every signed-out window shows: one model over the account and the launcher state, and the
// windows to tell when the account signs in or out.
struct AppWindows::Gate {
    // The captures bind to the desktop object itself, not to the Options struct that names it.
    // views and launcher are declared before model, so both are bound when the model's environment
    // takes them.
    explicit Gate(AppWindows::Options& options)
        : views(options.account),
          launcher(options.launcher),
          model(SignInGateModel::Environment{
              .account = views,
              .launcher = launcher,
              .portal = options.portal,
              .openURL = [&desktop = options.desktop](const URL& url) { desktop.openURL(url); },
              .computerName = thisComputerName,
              .unopenedPage = [&desktop = options.desktop] { return desktop.unopenedSignInPage(); },
              .unopenedPageChanges = &options.desktop.signInPageChanges(),
              .copyText = [&desktop = options.desktop](const std::string& text) { desktop.copyText(text); },
              .recordingNote = [&desktop = options.desktop] { return desktop.recordingNote(); },
              .recordingNoteChanges = &options.desktop.recordingNoteChanges()}) {}

    // Also false while the saved session is being restored; a caller that must tell that state
    // from signed out uses settled().
    bool signedIn() const { return views.phase() == AccountPhase::signedIn; }
    // None while the saved session is still being restored, which may end either way.
    std::optional<bool> settled() const {
        if (views.phase() == AccountPhase::restoring) return std::nullopt;
        return signedIn();
    }

    AccountViewSource& views;
    SignInGateLauncher& launcher;
    SignInGateModel model;
    // The widgets are not owned here: a QPointer turns null when its view is destroyed, and the
    // account observer drops the null ones on its next run.
    std::vector<QPointer<MainWindowView>> windows;
    // Every window that carries the app commands: the main windows and the settings window.
    std::vector<QPointer<QWidget>> commandWindows;
    // Set only after the registry exists, because the callback retitles the windows through it.
    Observable::Subscription following;
};

// The gate is built from options_, not from the parameter, which has been moved from by then; this
// relies on options_ being declared before gate_.
AppWindows::AppWindows(Options options) : options_(std::move(options)), gate_(std::make_unique<Gate>(options_)) {
    // The woven art a window's first page draws (the gate's landscape and caravan, the camp of a library that
    // has not come yet, a new chat's character) is read from the package and planned, for the appearance shown,
    // off the loop while the account settles; a page made sooner waits for it. The other scenes are planned
    // when first drawn.
    const WovenPage page = ui::effectiveAppearance() == Appearance::light ? WovenPage::light : WovenPage::dark;
    // The job captures only the page, by value: the appearance is read before posting, and the job
    // does not depend on this object still existing.
    blockingExecutor().post([page] {
        for (WovenSceneKind kind : {WovenSceneKind::camp, WovenSceneKind::landscape, WovenSceneKind::caravan})
            (void)ScenePlan::builtIn(kind, page);
    });
    WindowRegistry::Options registry = WindowRegistry::Options::app();
    registry.services.loop = &options_.loop;
    registry.services.defaults = &options_.defaults;
    registry.sections = &options_.sections;
    // makeContent() reads gate_, which the initializer list has already made, so the registry may
    // ask for content as soon as it exists.
    registry.content = [this](WindowScene& scene) { return makeContent(scene); };
    registry.services.makeChat = [&content = options_.content] { return content.makeChat(); };
    registry.services.makeCanvas = [&content = options_.content](const std::optional<std::string>& route) {
        return content.makeCanvas(route);
    };
    registry.services.recordingTitle = [&content = options_.content](const UUID& id) {
        return content.recordingTitle(id);
    };
    registry.services.canvasTitle = [&content = options_.content](const std::string& id) {
        return content.canvasTitle(id);
    };
    registry.offerHandoff = [&handoff = options_.handoff](const std::string& link) { handoff.offer(link); };
    registry.withdrawHandoff = [&handoff = options_.handoff] { handoff.withdraw(); };
    // The sign-in screen is no chat's: while it shows, the windows are titled by the app.
    registry.title = [this]() -> std::optional<std::string> {
        // signedIn() is false during the restore too, so the windows carry the app's name until
        // the session is settled as signed in.
        if (gate_->signedIn()) return std::nullopt;
        return "Orvan";
    };
    registry_ = std::make_unique<WindowRegistry>(std::move(registry));
    // The shared pointer does not own the registry; registry_ does, and the destructor takes the
    // pointer back.
    WindowRegistry::setShared(registry_.get());
    gate_->following = gate_->views.observe([this] {
        const std::optional<bool> signedIn = gate_->settled();
        // Destroyed views go first, since the loop below dereferences each pointer. The state is
        // read once, so all views are told the same value, and the retitling follows because the
        // title depends on the sign-in.
        std::erase_if(gate_->windows, [](const QPointer<MainWindowView>& view) { return view.isNull(); });
        for (const auto& view : gate_->windows) view->setSignedIn(signedIn);
        registry_->retitle();
    });
    updatesWatch_ = options_.commands.updateChanges().observe([this] { refreshUpdateCommands(); });
}

// "Check for Updates…" is offered only while a check can start, as in the tray's menu.
void AppWindows::refreshUpdateCommands() {
    // Runs on each update change and at the end of installAppCommands(). The answer is asked for
    // once and used for all windows; destroyed ones are dropped before the loop dereferences them.
    const bool can = options_.commands.canCheckForUpdates();
    std::erase_if(gate_->commandWindows, [](const QPointer<QWidget>& window) { return window.isNull(); });
    for (const auto& window : gate_->commandWindows) {
        for (QAction* command : window->actions())
            if (command->objectName() == QStringLiteral("Check for Updates…")) command->setEnabled(can);
    }
}

void AppWindows::retitle() { registry_->retitle(); }

// Defined here and not in the header, where Gate is only declared and its model cannot be reached.
SignInGateModel& AppWindows::signInGate() { return gate_->model; }

AppWindows::~AppWindows() {
    // Clears the shared pointer only if it still names this registry, so one set by someone else
    // since then stays. registry_ is still alive here, as members are destroyed after this body.
    if (WindowRegistry::shared() == registry_.get()) WindowRegistry::setShared(nullptr);
}

// Makes a fresh set for each window and each row menu. The set holds plain pointers and callbacks
// into this object, so it must not be used after this object is gone.
SidebarServices AppWindows::sidebarServices() {
    SidebarServices services;
    services.library = &options_.library;
    services.chats = &options_.chats;
    services.recordings = &options_.recordings;
    services.discover = &options_.discover;
    services.sections = &options_.sections;
    services.loop = &options_.loop;
    // The lambda is not a coroutine itself: it returns the content's task, so its own capture need
    // not last while that task is suspended.
    services.followJobs = [&content = options_.content](
                              std::function<void(const std::unordered_map<ItemRef, std::vector<Job>>&)> update) {
        return content.followJobs(std::move(update));
    };
    services.openOwnWindow = [this](const WindowItem& item, const WindowPlace& place, std::optional<ScreenPoint> at) {
        registry_->openOwnWindow(item, place, at);
    };
    services.copyText = [](const std::string& text) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    };
    services.askTitle = [](const LibraryItem& item, std::function<void(std::optional<std::string>)> answer) {
        askTitleInDialog(nullptr, item, std::move(answer));
    };
    services.newWindowKey = [] {
        return std::optional<std::string>(OrvanKeyMap::shared().shortcut(OrvanKeyMap::Command::newWindow));
    };
    services.showSettings = [&commands = options_.commands] { commands.showSettings(std::nullopt); };
    services.showAccountSettings = [&commands = options_.commands] { commands.showSettings("account"); };
    // A name the key map does not know gives none before any shortcut is looked up.
    services.keyText = [](std::string_view name) -> std::optional<std::string> {
        const auto command = OrvanKeyMap::command(name);
        if (!command) return std::nullopt;
        return OrvanKeyMap::shared().shortcut(*command);
    };
    // The session is read at each call, so a sidebar made before the sign-in can still get the
    // identity later. Without a session both values are empty.
    services.accountIdentity = [this]() -> std::pair<std::optional<std::string>, std::optional<std::string>> {
        const auto& session = gate_->views.session();
        if (!session) return {};
        return {session->displayName, session->email};
    };
    return services;
}

void AppWindows::fillRowMenu(const LibraryItem& item, WindowScene& scene, QMenu& menu) {
    // The entries act on the row menu they came from: it lives as long as the Qt menu.
    auto rowMenu = std::make_shared<SidebarRowMenu>(item, scene, sidebarServices());
    fillMenu(menu, rowMenu->entries());
    // The slot does nothing when it runs; it is there for its capture, which holds the row menu
    // until Qt drops the connection with the destroyed menu. Filling the same menu twice keeps
    // both row menus until then.
    QObject::connect(&menu, &QObject::destroyed, [rowMenu] {});
}

void AppWindows::showChatSession(WindowScene& scene, const std::string& sessionID) {
    // The orvan:: prefix is needed: a plain showChatSession would find this member instead of the
    // free function. The task gets a weak pointer, so it does not keep a closed window's scene
    // alive.
    spawn(options_.loop, orvan::showChatSession(sessionID, scene.weak_from_this(), options_.chats));
}

QWidget* AppWindows::makeContent(WindowScene& scene) {
    SidebarServices services = sidebarServices();
    MainWindowParts parts;
    parts.signInGate = [this](QWidget* parent) -> QWidget* { return new SignInGateView(gate_->model, parent); };
    parts.section = [&sections = options_.sections](MainNavigation::Section section, WindowScene& scene,
                                                    QWidget* parent) { return sections.make(section, scene, parent); };
    parts.connectChat = [&content = options_.content](WindowScene& scene) { content.connectChat(scene); };
    parts.deleteDialog = [&content = options_.content](const DeleteRequest& request, WindowScene& scene,
                                                       QWidget* parent) {
        return content.deleteDialog(request, scene, parent);
    };
    // The view starts with the state known now, possibly none during the restore. Recording it in
    // gate_->windows is what lets the account observer tell it the outcome later.
    auto* view = new MainWindowView(scene, std::move(services), std::move(parts), gate_->settled());
    gate_->windows.emplace_back(view);
    // The view is both the window and the owner, so its commands are deleted with it.
    installAppCommands(view, view);
    return view;
}

// The commands belong to commandsOwner_, not to the window: their callbacks use this object, so
// they must go when it goes, even if the window lives on. If the window is destroyed first, its
// connections end, as it is their context object.
void AppWindows::carryAppCommands(QWidget& window) {
    if (commandsOwner_ == nullptr) commandsOwner_ = std::make_unique<QObject>();
    installAppCommands(&window, commandsOwner_.get());
    // The key map's commands are the app's: "Record" works here too, in the default place's window (a main window's
    // own key works in that window), and not while the windows ask to sign in.
    auto* record = new QAction(QObject::tr("Record"), commandsOwner_.get());
    record->setObjectName("Record");
    if (const auto keys = OrvanKeyMap::shared().keyboardShortcut(OrvanKeyMap::Command::record))
        record->setShortcut(QKeySequence(QString::fromStdString(keys->portableText())));
    record->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(record, &QAction::triggered, &window, [this] {
        // Asked when the command is triggered, so the action stays enabled while signed out and
        // simply does nothing.
        if (gate_->signedIn()) options_.commands.record();
    });
    window.addAction(record);
}

void AppWindows::installAppCommands(QWidget* window, QObject* owner) {
    // A tray app has no main menu: the app commands live in each of its windows, with their keys.
    const auto add = [window, owner](const QString& title, std::optional<OrvanKeyMap::Command> command,
                                     std::function<void()> action, QKeySequence standardKeys = {}) {
        auto* item = new QAction(title, owner);
        item->setObjectName(title);
        // The key map decides whenever a command is given: if it has no key for that command, the
        // action gets none and standardKeys is not tried. "Activity" takes its key this way, while
        // "Quit Orvan" passes no command and gets Ctrl+Q.
        if (command) {
            if (const auto keys = OrvanKeyMap::shared().keyboardShortcut(*command))
                item->setShortcut(QKeySequence(QString::fromStdString(keys->portableText())));
        } else if (!standardKeys.isEmpty()) {
            item->setShortcut(standardKeys);
        }
        // The key works only in the active window that carries the action, so the same key in
        // several windows is not ambiguous to Qt.
        item->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(item, &QAction::triggered, window, [action = std::move(action)] {
            if (action) action();
        });
        window->addAction(item);
    };
    add(QObject::tr("New Window"), OrvanKeyMap::Command::newWindow, [this] { newWindow(); });
    add(QObject::tr("About Orvan"), std::nullopt, [this] {
        const std::string line = options_.commands.buildLine();
        const QIcon icon = QGuiApplication::windowIcon();
        // Without a window icon the picture is an empty pixmap, and its address is passed all the
        // same.
        const QPixmap picture = icon.isNull() ? QPixmap() : icon.pixmap(64, 64);
        QMessageBox* about = ui::alert(
            {.icon = QMessageBox::NoIcon, .title = QObject::tr("About Orvan"), .text = QString::fromStdString(line)},
            nullptr, &picture);
        about->setObjectName("aboutOrvan");
    });
    // Asked once, as the commands are installed; a window set up without this entry does not gain
    // it when the answer changes.
    if (options_.commands.offersUpdateCheck())
        add(QObject::tr("Check for Updates…"), std::nullopt, [this] { options_.commands.checkForUpdates(); });
    add(QObject::tr("Settings…"), OrvanKeyMap::Command::settings,
        [this] { options_.commands.showSettings(std::nullopt); });
    add(QObject::tr("Activity"), OrvanKeyMap::Command::activity, [this] { showActivity(); });
    // The keys a Linux desktop gives every application: Ctrl+Q quits it, Ctrl+W closes the window.
    add(
        QObject::tr("Quit Orvan"), std::nullopt, [this] { options_.commands.quit(); },
        QKeySequence(QStringLiteral("Ctrl+Q")));
    // The widget given may sit inside a larger window, so window() finds the top-level one to
    // close. The same widget is the connection's context, so the captured pointer is not used
    // after the widget is destroyed.
    add(
        QObject::tr("Close Window"), std::nullopt, [window] { window->window()->close(); },
        QKeySequence(QStringLiteral("Ctrl+W")));
    // Added before the refresh, so that the refresh covers this window too.
    gate_->commandWindows.emplace_back(window);
    refreshUpdateCommands();
}

void AppWindows::restore() { registry_->restore(); }
void AppWindows::restoreWhenAsked() { registry_->restoreWhenAsked(); }

// If the registry gives no scene, nothing happens; the other commands that ask for a scene do the
// same.
void AppWindows::bringDefaultForward() {
    if (auto scene = registry_->scene(std::nullopt)) registry_->bringForward(*scene);
}

void AppWindows::newChat() {
    auto scene = registry_->scene(std::nullopt);
    if (!scene) return;
    // The overlay is cleared and the chat started before the window is brought forward, so it
    // comes up already changed.
    scene->navigation().setOverlay(std::nullopt);
    options_.chats.newChat(*scene);
    registry_->bringForward(*scene);
}

void AppWindows::showChat() {
    auto scene = registry_->scene(std::nullopt);
    if (!scene) return;
    scene->navigation().setOverlay(std::nullopt);
    scene->navigation().show(MainNavigation::Section::chat);
    registry_->bringForward(*scene);
}

void AppWindows::showActivity() {
    // Leaves out the bringForward() call that newChat() and showChat() make.
    if (auto scene = registry_->scene(std::nullopt)) scene->navigation().showActivity();
}

void AppWindows::newWindow() { registry_->newWindow(); }

// Reached through prepareWindowsForQuit() as well. The "Quit Orvan" command does not call this
// directly; it goes to options_.commands.quit().
void AppWindows::quit() { registry_->quit(); }

void AppWindows::openRecordingsHome() {
    if (auto scene = registry_->scene(std::nullopt)) scene->navigation().open(MainNavigation::Page::home());
}

void AppWindows::openCanvas(const std::string& id) {
    // Asks for a scene by the canvas itself, where the other commands pass none to get the default
    // place's window. The scene is still told to open the canvas, whichever window the registry
    // returns.
    if (auto scene = registry_->scene(WindowItem::canvas(id))) scene->navigation().openCanvas(id);
}

void AppWindows::openCanvasHome() {
    // No id stands for the canvas home: the same navigation call with an id opens that canvas.
    if (auto scene = registry_->scene(std::nullopt)) scene->navigation().openCanvas(std::nullopt);
}

}  // namespace orvan
