#include "app/shell/LauncherModule.h"

#include "account/session/OrvanAccount.h"
#include "app/shell/AccountShell.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "base/async/TaskScope.h"
#include "launcher/gateway/PlatformProvider.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/CommandPanel.h"
#include "launcher/panel/InsertRoad.h"
#include "launcher/panel/PanelController.h"
#include "launcher/panel/items/FileIndex.h"
#include "launcher/panel/items/FileSearchModel.h"
#include "launcher/panel/views/FileSearchNeighbour.h"
#include "launcher/panel/views/LauncherListModel.h"
#include "launcher/panel/views/PanelRootView.h"
#include "os/defaults/UserDefaults.h"
#include "os/events/SyntheticKeyboard.h"
#include "os/pasteboard/Pasteboard.h"
#include "os/permissions/Permissions.h"
#include "os/workspace/Workspace.h"
#include "ui/keys/OrvanKeyMap.h"
#include "windows/scene/FrontApp.h"

namespace orvan {

struct LauncherModule::Parts {
    Pasteboard* pasteboard = nullptr;
    std::unique_ptr<SyntheticKeyboard> keyboard;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<LauncherDesktop> desktop;
    std::unique_ptr<FileIndex> index;
    std::unique_ptr<FileSearchModel> files;
    std::unique_ptr<FileSearchNeighbour> filesNeighbour;
    CommandPanel* window = nullptr;  // made by the controller on first need
    // A session restored at launch: the launcher state's model list (which the windows' chats choose from too)
    // is loaded once the platform session is there. A sign-in's own reaction loads it; a restore has none.
    AccountPhase lastPhase = AccountPhase::restoring;
    bool modelsAfterRestore = false;
    Observable::Subscription watchingAccount;
    Observable::Subscription watchingState;
    std::optional<TaskScope> tasks;
};

LauncherModule::LauncherModule(Options options)
    : parts_(std::make_unique<Parts>()),
      pressTime_(std::move(options.pressTime)),
      openAccessibilitySettings_(std::move(options.openAccessibilitySettings)) {
    Parts& p = *parts_;
    LauncherModule::Desktop& d = options.desktop;
    p.pasteboard = &options.pasteboard;
    p.keyboard = d.keyboard ? d.keyboard() : std::make_unique<SimulatedKeyboard>();
    p.workspace = d.workspace ? d.workspace() : std::make_unique<SimulatedWorkspace>(options.clock);
    p.desktop = d.desktop ? d.desktop() : makeQtLauncherDesktop();
    const std::shared_ptr<UserDefaults> defaults(std::shared_ptr<UserDefaults>{}, &options.defaults);

    AppState::Options state;
    state.loop = &options.loop;
    state.clock = &options.clock;
    state.platform = options.account.providerHandle();
    state.makeAccount = [&account = options.account] { return account.account(); };
    state.defaults = defaults;
    state.pasteboard = p.pasteboard;
    // The capture of the selection and the clipboard is the launcher tools' (attached with the hosted screens).
    if (options.permissions) {
        state.accessibilityTrusted = [probe = options.permissions] { return probe->accessibilityTrusted(); };
    }
    state.openURL = [open = options.openURL](const std::string& text) {
        if (auto url = URL::parse(text); url && open) open(*url);
    };
    state.loginItems = options.loginItems;
    state.libraryTransport = options.account.backendTransport();
    state_ = AppState::create(std::move(state));

    p.index = std::make_unique<HomeFolderIndex>(std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : "/"),
                                                blockingExecutor());
    p.files = std::make_unique<FileSearchModel>(
        options.defaults, *p.index, *p.workspace,
        FileSearchModel::Hooks{.requireSignIn = [this] { return state_->requireSignIn(); },
                               .hidePanel = [this] { controller_->hide(); }},
        options.loop, blockingExecutor());
    p.filesNeighbour = std::make_unique<FileSearchNeighbour>(*p.files);
    state_->neighbours().files = p.filesNeighbour.get();

    LauncherListModel::Options list;
    list.state = state_;
    list.workspace = p.workspace.get();
    list_ = std::make_unique<LauncherListModel>(std::move(list));
    state_->neighbours().refreshApplications = [this] { list_->refreshApplications(); };

    InsertRoad::Options road;
    road.pasteboard = p.pasteboard;
    road.keyboard = p.keyboard.get();
    road.desktop = p.desktop.get();
    road.loop = &options.loop;
    road.trusted = [this] { return state_->accessibilityTrusted(); };
    road.signedIn = [this] { return state_->signedIn(); };
    insert_ = InsertRoad::create(std::move(road));

    PanelController::Options panel;
    panel.state = state_;
    panel.desktop = p.desktop.get();
    panel.defaults = defaults;
    panel.insert = insert_;
    panel.loop = &options.loop;
    panel.makeWindow = [this, showSettings = options.showSettings] {
        PanelRootView::Options root;
        root.state = state_;
        root.list = list_.get();
        root.keys = &OrvanKeyMap::shared();
        root.files = parts_->files.get();
        root.hidePanel = [this] { controller_->hide(); };
        root.openAccessibilitySettings = openAccessibilitySettings_;
        root.chat = hosted_.chat;
        root.clipboard = hosted_.clipboard;
        root.characters = hosted_.characters;
        root.calculator = hosted_.calculator;
        auto window =
            std::make_shared<CommandPanel>(new PanelRootView(std::move(root)), *state_, OrvanKeyMap::shared());
        parts_->window = window.get();
        return window;
    };
    controller_ = PanelController::create(std::move(panel));

    p.tasks.emplace(options.loop);
    p.lastPhase = options.account.account()->phase();
    const auto follow = [this, &shell = options.account] {
        Parts& parts = *parts_;
        const AccountPhase now = shell.account()->phase();
        if (now != parts.lastPhase) {
            if (parts.lastPhase == AccountPhase::restoring && now == AccountPhase::signedIn)
                parts.modelsAfterRestore = true;
            if (now == AccountPhase::signedOut) parts.modelsAfterRestore = false;
            parts.lastPhase = now;
        }
        if (!parts.modelsAfterRestore || !state_->signedIn() || !shell.provider().signedIn()) return;
        parts.modelsAfterRestore = false;
        parts.tasks->spawn(state_->loadModels());
    };
    p.watchingAccount = options.account.account()->observe(follow);
    p.watchingState = state_->changes().observe(follow);
}

LauncherModule::~LauncherModule() {
    parts_->watchingAccount.reset();
    parts_->watchingState.reset();
    parts_->tasks.reset();  // its model load ends before the state goes
    controller_.reset();
    insert_.reset();
    list_.reset();
    state_.reset();
}

void LauncherModule::host(Hosted hosted) {
    hosted_ = std::move(hosted);
    if (hosted_.attach) hosted_.attach(*state_, state_->neighbours());
}

void LauncherModule::applyAppearance() { state_->applyAppearance(); }
bool LauncherModule::signedIn() const { return state_->signedIn(); }
void LauncherModule::refreshAccount(bool force) { spawn(state_->loop(), state_->checkAccess(force)); }

void LauncherModule::makePanel() { controller_->makePanel(); }
void LauncherModule::show() { controller_->show(); }

void LauncherModule::toggle() {
    // The key press's own time lets the window manager give the panel the focus.
    controller_->makePanel();
    if (parts_->window != nullptr && pressTime_) parts_->window->setActivationTime(pressTime_());
    controller_->toggle();
}

void LauncherModule::showClipboardHistory() { controller_->showClipboardHistory(); }
void LauncherModule::showLauncherMessage(const std::string& text) { state_->showLauncherMessage(text); }
void LauncherModule::openTool(std::string_view tool) { state_->openTool(std::string(tool)); }
void LauncherModule::openClipboardHistory() { state_->openClipboardHistory(std::nullopt); }
void LauncherModule::openFilesTab() { state_->openFilesTab(); }

std::vector<LinkDestinations::Action> LauncherModule::actions() const {
    std::vector<LinkDestinations::Action> out;
    for (const Action& action : state_->library.get()) out.push_back({action.id, action.alias});
    return out;
}

std::optional<std::string> LauncherModule::clipboardText() { return parts_->pasteboard->string(); }

void LauncherModule::selectAction(const std::string& id, const std::optional<std::string>& selectedText) {
    // The action is put forward under the highlight; the person's own Return runs it.
    state_->openTool("quick");
    if (selectedText) {
        CaptureSnapshot snapshot = state_->snapshot.get();
        snapshot.selectedText = selectedText;
        state_->snapshot = snapshot;
    }
    const std::vector<LauncherItem> items = list_->visibleItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (const Action* action = items[i].action(); action != nullptr && action->id == id) {
            state_->selectedIndex = static_cast<int>(i);
            return;
        }
    }
}

Task<void> LauncherModule::refreshActionLibrary() { return state_->refreshActionLibrary(true); }
Task<void> LauncherModule::loadModels() { return state_->loadModels(); }

}  // namespace orvan
