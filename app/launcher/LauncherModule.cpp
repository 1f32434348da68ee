#include "app/launcher/LauncherModule.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QVBoxLayout>

#include "account/session/OrvanAccount.h"
#include "account/views/SignInGateModel.h"
#include "app/account/AccountModule.h"
#include "app/clipboard/ClipboardModule.h"
#include "app/discover/DiscoverModule.h"
#include "app/recordings/FrontAppInsert.h"
#include "app/recordings/RecordingsSignIn.h"
#include "app/shortcuts/ShortcutsModule.h"
#include "base/async/BlockingExecutor.h"
#include "base/async/Clock.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "base/async/TaskScope.h"
#include "launcher/actions/LauncherActionsBridge.h"
#include "launcher/chat/CopyConfirmationView.h"
#include "launcher/clipboard/ClipboardHistoryModel.h"
#include "launcher/clipboard/ClipboardHistoryView.h"
#include "launcher/clipboard/LauncherClipboard.h"
#include "launcher/clipboard/LauncherPasteRoad.h"
#include "launcher/gateway/PlatformProvider.h"
#include "launcher/panel/AppState.h"
#include "launcher/panel/CaptureSnapshot.h"
#include "launcher/panel/CommandPanel.h"
#include "launcher/panel/InsertRoad.h"
#include "launcher/panel/PanelController.h"
#include "launcher/panel/items/FileIndex.h"
#include "launcher/panel/items/FileSearchModel.h"
#include "launcher/panel/items/LauncherItemListView.h"
#include "launcher/panel/views/FileSearchNeighbour.h"
#include "launcher/panel/views/LauncherListModel.h"
#include "launcher/panel/views/MessageCardView.h"
#include "launcher/panel/views/PanelRootView.h"
#include "launcher/panel/views/PanelScreens.h"
#include "os/defaults/UserDefaults.h"
#include "os/events/SyntheticKeyboard.h"
#include "os/hotkeys/GlobalShortcuts.h"
#include "os/pasteboard/Pasteboard.h"
#include "os/permissions/Permissions.h"
#include "os/workspace/Workspace.h"
#include "ui/design/PaletteQt.h"
#include "ui/keys/OrvanKeyMap.h"
#include "windows/scene/FrontApp.h"

namespace orvan {

// The settings before any plug in: nothing chosen, the appearance settings' defaults.
class LauncherModule::NoSettings final : public LauncherSettingsService {
public:
    std::optional<std::string> modelChoice(const std::string&) const override { return std::nullopt; }
    bool reduceMotion() const override { return false; }
    bool launcherSameTheme() const override { return true; }
    Observable::Subscription observeAppearance(std::function<void()>) override { return {}; }
    void showSettingsWindow() override {}
    void recordActionUse(const std::string&) override {}
};

// The launcher state's and the panel's settings: whichever are plugged in at the time of each call.
class LauncherModule::SettingsForwarder final : public LauncherSettings {
public:
    explicit SettingsForwarder(Socket<LauncherSettingsService>& socket) : socket_(socket) {}
    std::optional<std::string> modelChoice(const std::string& purpose) const override {
        return socket_->modelChoice(purpose);
    }
    bool reduceMotion() const override { return socket_->reduceMotion(); }
    bool launcherSameTheme() const override { return socket_->launcherSameTheme(); }
    Observable::Subscription observeAppearance(std::function<void()> changed) override {
        return socket_->observeAppearance(std::move(changed));
    }
    void showSettingsWindow() override { socket_->showSettingsWindow(); }

private:
    Socket<LauncherSettingsService>& socket_;
};

namespace {

// The theme choice of the launcher configuration as the application's own appearance: "light" and "dark",
// and anything else follows the desktop.
void applyTheme(const std::string& appearance) {
    if (appearance == "light") {
        ui::setApplicationAppearance(Appearance::light);
    } else if (appearance == "dark") {
        ui::setApplicationAppearance(Appearance::dark);
    } else {
        ui::setApplicationAppearance(std::nullopt);
    }
}

// Inserts a text into the last other app in front through the insert road; false when no such app is known
// (nothing is written then). One that could not paste says so over the window it was asked in.
class InsertIntoFrontApp final : public FrontAppInsert {
public:
    using TellOver = std::function<void(PasteKeys keys, QWidget* window)>;
    InsertIntoFrontApp(std::shared_ptr<InsertRoad> road, TellOver tell, RunLoop& loop, Clock& clock)
        : road_(std::move(road)), tell_(std::move(tell)), loop_(loop), clock_(clock) {}

    bool insertIntoFrontApp(const std::string& text) override {
        const std::optional<RunningApplication> last = FrontApp::shared().last();
        if (!last || !road_) return false;
        CaptureSnapshot snapshot = CaptureSnapshot::empty(clock_.wallNow());
        snapshot.sourceApp = last;
        InsertRoad::LeftToPaste told = [tell = tell_, window = QPointer<QWidget>(QApplication::activeWindow())](
                                           PasteKeys keys) { tell(keys, window.data()); };
        spawn(loop_, road_->insertAndTell(text, std::move(snapshot), std::move(told)));
        return true;
    }

private:
    std::shared_ptr<InsertRoad> road_;
    TellOver tell_;
    RunLoop& loop_;
    Clock& clock_;
};

// The launcher's card while nobody is signed in: the sign-in offer, or, while the sign-in waits on a page the
// desktop could not open in a browser, that page to open by hand with its address to copy (the words the main
// windows' gate has), so that the person sees it where they pressed Sign in, not under the launcher.
class SignedOutCard final : public QWidget {
public:
    SignedOutCard(AppState& state, AccountModule& account, Pasteboard& pasteboard, std::function<void()> hide,
                  QWidget* parent)
        : QWidget(parent), state_(state), account_(account) {
        setObjectName(QStringLiteral("signedOut"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        card_ = new MessageCardView(
            std::move(hide),
            [this, &pasteboard] {
                if (const std::optional<std::string> page = unopenedPage()) {
                    pasteboard.setString(*page);
                } else {
                    state_.signIn(false);
                }
            },
            this);
        column->addWidget(card_);
        render();
        pages_ = account_.signInPageChanges().observe([this] { render(); });
        phase_ = account_.account()->observe([this] { render(); });
    }

    MessageCardView* card() const { return card_; }

private:
    std::optional<std::string> unopenedPage() const {
        if (account_.account()->phase() != AccountPhase::signingIn) return std::nullopt;
        const std::optional<URL> page = account_.unopenedSignInPage();
        return page ? std::optional(page->str()) : std::nullopt;
    }

    void render() {
        const std::optional<std::string> page = unopenedPage();
        if (!page) {
            card_->setContent(*gateCard(AppState::Mode::nokey, std::nullopt));
            return;
        }
        const SignInGateContent byHand =
            SignInGateContent::of(SignInGateInputs{.phase = AccountPhase::signingIn, .unopenedPage = page});
        card_->setContent(
            MessageCardContent{byHand.icon, byHand.title, byHand.body, byHand.buttons.front().label, page});
    }

    AppState& state_;
    AccountModule& account_;
    MessageCardView* card_ = nullptr;
    Observable::Subscription pages_;
    Observable::Subscription phase_;
};

// The recorder's "Sign in again": the launcher state's sign-in.
class LauncherSignInForRecordings final : public RecordingsSignIn {
public:
    explicit LauncherSignInForRecordings(AppState& state) : state_(state) {}
    void signIn(bool reauthenticate) override { state_.signIn(reauthenticate); }

private:
    AppState& state_;
};

}  // namespace

struct LauncherModule::Impl {
    Pasteboard* pasteboard = nullptr;
    std::unique_ptr<SyntheticKeyboard> keyboard;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<LauncherDesktop> desktop;
    std::unique_ptr<FileIndex> index;
    std::unique_ptr<FileSearchModel> files;
    std::unique_ptr<FileSearchNeighbour> filesNeighbour;
    CommandPanel* window = nullptr;  // made by the controller on first need
    // Says, over where the panel was, that an insert left its text for the person to paste.
    std::unique_ptr<WindowCopyConfirmation> leftToPaste;
    void tellLeftToPaste(PasteKeys keys, QWidget* over) {
        if (!leftToPaste) leftToPaste = std::make_unique<WindowCopyConfirmation>(*loop);
        leftToPaste->present(InsertRoad::leftToPasteText(keys), true, over);
    }
    // A session restored at launch: the launcher state's model list (which the windows' chats choose from too)
    // is loaded once the platform session is there. A sign-in's own reaction loads it; a restore has none.
    AccountPhase lastPhase = AccountPhase::restoring;
    bool modelsAfterRestore = false;
    // A warm-up asked for while the saved session is still being restored waits for the account to settle, so
    // that it draws the panel the person will see (the signed-in one, most often), not the one shown meanwhile.
    bool warmUpWaiting = false;
    RunLoop* loop = nullptr;
    std::optional<TimerId> warmUpSoon;
    Observable::Subscription watchingAccount;
    Observable::Subscription watchingState;
    std::optional<TaskScope> tasks;
    std::unique_ptr<FrontAppInsert> frontAppInsert;  // the recordings' inserts
    Plug frontAppInsertPlugged;
    std::unique_ptr<RecordingsSignIn> recordingsSignIn;
    Plug recordingsSignInPlugged;
};

LauncherModule::LauncherModule(AccountModule& account, ShortcutsModule& shortcuts, DiscoverModule& discover,
                               ClipboardModule& clipboard, Socket<FrontAppInsert>& recordingsInsert,
                               Socket<RecordingsSignIn>& recordingsSignIn, Options options)
    : shortcuts_(shortcuts),
      noSettings_(std::make_unique<NoSettings>()),
      settings_(*noSettings_),
      settingsForwarder_(std::make_unique<SettingsForwarder>(settings_)),
      noScreen_([](QWidget*) -> QWidget* { return nullptr; }),
      impl_(std::make_unique<Impl>()) {
    Impl& p = *impl_;
    LauncherModule::Desktop& d = options.desktop;
    p.pasteboard = &clipboard.pasteboard();
    p.keyboard = d.keyboard ? d.keyboard() : std::make_unique<SimulatedKeyboard>();
    p.workspace = d.workspace ? d.workspace() : std::make_unique<SimulatedWorkspace>(options.clock);
    p.desktop = d.desktop ? d.desktop() : makeQtLauncherDesktop();
    const std::shared_ptr<UserDefaults> defaults(std::shared_ptr<UserDefaults>{}, &options.defaults);

    AppState::Options state;
    state.loop = &options.loop;
    state.clock = &options.clock;
    state.platform = account.providerHandle();
    state.makeAccount = [&account] { return account.account(); };
    state.defaults = defaults;
    state.pasteboard = p.pasteboard;
    // The capture of the selection and the clipboard is the launcher tools' (they fill it in when made).
    if (options.permissions) {
        state.accessibilityTrusted = [probe = options.permissions] { return probe->accessibilityTrusted(); };
    }
    state.openURL = [open = options.openURL](const std::string& text) {
        if (auto url = URL::parse(text); url && open) open(*url);
    };
    state.loginItems = options.loginItems;
    state.setAppearance = applyTheme;
    state.libraryTransport = account.backendTransport();
    state_ = AppState::create(std::move(state));

    p.index = std::make_unique<HomeFolderIndex>(std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : "/"),
                                                blockingExecutor());
    p.files = std::make_unique<FileSearchModel>(
        options.defaults, *p.index, *p.workspace,
        FileSearchModel::Hooks{.requireSignIn = [this] { return state_->requireSignIn(); },
                               .hidePanel = [this] { controller_->hide(); }},
        options.loop, blockingExecutor());
    p.filesNeighbour = std::make_unique<FileSearchNeighbour>(*p.files);
    LauncherNeighbours& neighbours = state_->neighbours();
    neighbours.files = p.filesNeighbour.get();
    neighbours.clipboard = &clipboard.tab();
    neighbours.accountActions = &account.actionsBridge();
    neighbours.noteTip = [&discover](const std::string& tip) { discover.noteUse(tip); };
    neighbours.settings = settingsForwarder_.get();
    neighbours.recordUse = [this, &discover](const std::string& usageKey) {
        settings_->recordActionUse(usageKey);
        discover.noteUse("quick-actions");
    };
    account.actionsBridge().attachLauncher(*state_);

    LauncherListModel::Options list;
    list.state = state_;
    list.workspace = p.workspace.get();
    list_ = std::make_unique<LauncherListModel>(std::move(list));
    neighbours.refreshApplications = [this] { list_->refreshApplications(); };

    InsertRoad::Options road;
    road.pasteboard = p.pasteboard;
    road.keyboard = p.keyboard.get();
    road.desktop = p.desktop.get();
    road.loop = &options.loop;
    road.blocking = d.typing;
    // The clipboard history's own Ctrl+Shift+V would take a terminal's paste keys from it.
    road.stepAside = [this](PasteKeys keys) {
        const std::uint32_t held =
            keys == PasteKeys::controlShiftV ? Shortcut::command | Shortcut::shift : Shortcut::command;
        return shortcuts_.shortcuts().stepAside(Shortcut{'v', held});
    };
    // The focus goes back for the person's last action in the launcher: a window manager that guards against
    // focus stealing lets the app come forward for it.
    road.eventTime = [this]() -> std::optional<std::uint32_t> {
        if (impl_->window != nullptr) return impl_->window->lastInputTime();
        return shortcuts_.lastPressTime();
    };
    // The focus restorer is the launcher's neighbour that the tools fill in (their readers of the front app).
    road.focus = [this] { return state_->neighbours().focus; };
    road.trusted = [this] { return state_->accessibilityTrusted(); };
    road.signedIn = [this] { return state_->signedIn(); };
    // The person's own copy that an insert could not put back stays in the clipboard history.
    road.keepDropped = [&clipboard](std::vector<PasteboardItem> items) { clipboard.history().keep(items, ""); };
    // An insert of the launcher that could not paste says so where the panel was, without taking the focus from
    // the app.
    road.leftToPaste = [this](PasteKeys keys) {
        impl_->tellLeftToPaste(keys, impl_->window != nullptr ? &impl_->window->widget() : nullptr);
    };
    insert_ = InsertRoad::create(std::move(road));
    clipboardRoad_ = std::make_unique<LauncherPasteRoad>(state_, insert_, *p.desktop);

    PanelController::Options panel;
    panel.state = state_;
    panel.desktop = p.desktop.get();
    panel.defaults = defaults;
    panel.insert = insert_;
    panel.loop = &options.loop;
    panel.makeWindow = [this, &clipboard, &account] {
        PanelRootView::Options root;
        root.state = state_;
        root.list = list_.get();
        root.keys = &OrvanKeyMap::shared();
        root.files = impl_->files.get();
        root.hidePanel = [this] { controller_->hide(); };
        root.openAccessibilitySettings = [this] { shortcuts_.openAccessibilitySettings(); };
        root.chat = [this](QWidget* parent) { return (*chat_)(parent); };
        root.clipboard = [this, &clipboard](QWidget* parent) -> QWidget* {
            ClipboardViewHost host;
            host.openSettings = [&clipboard] { clipboard.askForSettings(); };
            host.showsClipboard = [this] { return state_->mode() == AppState::Mode::clipboard; };
            host.wayland = QGuiApplication::platformName() == QStringLiteral("wayland");
            return new ClipboardHistoryView(clipboard.tab(), std::move(host), parent);
        };
        root.characters = [this](QWidget* parent) { return (*characters_)(parent); };
        root.calculator = [this](QWidget* parent) { return (*calculator_)(parent); };
        root.signedOut = [this, &account](QWidget* parent) -> QWidget* {
            return new SignedOutCard(
                *state_, account, *impl_->pasteboard, [this] { controller_->hide(); }, parent);
        };
        auto window =
            std::make_shared<CommandPanel>(new PanelRootView(std::move(root)), *state_, OrvanKeyMap::shared());
        impl_->window = window.get();
        return window;
    };
    controller_ = PanelController::create(std::move(panel));

    p.tasks.emplace(options.loop);
    p.loop = &options.loop;
    p.lastPhase = account.account()->phase();
    const auto follow = [this, &account] {
        Impl& impl = *impl_;
        const AccountPhase now = account.account()->phase();
        if (now != impl.lastPhase) {
            if (impl.lastPhase == AccountPhase::restoring && now == AccountPhase::signedIn)
                impl.modelsAfterRestore = true;
            if (now == AccountPhase::signedOut) impl.modelsAfterRestore = false;
            impl.lastPhase = now;
        }
        if (impl.warmUpWaiting && now != AccountPhase::restoring) {
            impl.warmUpWaiting = false;
            impl.warmUpSoon = impl.loop->postAfter(Duration::zero(), [this] {
                impl_->warmUpSoon.reset();
                warmUpNow();
            });
        }
        if (!impl.modelsAfterRestore || !state_->signedIn() || !account.provider().signedIn()) return;
        impl.modelsAfterRestore = false;
        impl.tasks->spawn(state_->loadModels());
    };
    p.watchingAccount = account.account()->observe(follow);
    p.watchingState = state_->changes().observe(follow);
    plugged_ = account.launcherEvents().plug(*this);
    clipboardPlugged_ = clipboard.pasteRoad().plug(*clipboardRoad_);
    p.frontAppInsert = std::make_unique<InsertIntoFrontApp>(
        insert_, [this](PasteKeys keys, QWidget* window) { impl_->tellLeftToPaste(keys, window); }, options.loop,
        options.clock);
    p.frontAppInsertPlugged = recordingsInsert.plug(*p.frontAppInsert);
    p.recordingsSignIn = std::make_unique<LauncherSignInForRecordings>(*state_);
    p.recordingsSignInPlugged = recordingsSignIn.plug(*p.recordingsSignIn);
}

LauncherModule::~LauncherModule() {
    if (impl_->warmUpSoon) impl_->loop->cancel(*impl_->warmUpSoon);
    clipboardPlugged_.reset();
    impl_->recordingsSignInPlugged.reset();  // it reaches the launcher state
    plugged_.reset();
    windDown();
    controller_.reset();
    clipboardRoad_.reset();
    insert_.reset();
    list_.reset();
    state_.reset();
    ui::setApplicationAppearance(std::nullopt);  // the theme applied goes with the launcher state
}

void LauncherModule::windDown() {
    impl_->watchingAccount.reset();
    impl_->watchingState.reset();
    impl_->tasks.reset();  // its model load ends before the state goes
    state_->endTasks();
}

void LauncherModule::applyAppearance() { state_->applyAppearance(); }
bool LauncherModule::signedIn() const { return state_->signedIn(); }
void LauncherModule::refreshAccount(bool force) { state_->refreshAccess(force); }

void LauncherModule::makePanel() { controller_->makePanel(); }
void LauncherModule::warmUp() {
    if (impl_->lastPhase == AccountPhase::restoring) {
        impl_->warmUpWaiting = true;
        return;
    }
    warmUpNow();
}
void LauncherModule::warmUpNow() {
    list_->warmUp();
    controller_->makePanel();
    if (impl_->window != nullptr) impl_->window->paintOffscreen();
    LauncherItemRow::warmGlyphs();  // the letters of rows the panel has not drawn yet (applications' names)
}
bool LauncherModule::warmUpWaitsForTheAccount() const { return impl_->warmUpWaiting; }
void LauncherModule::show() { controller_->show(); }

void LauncherModule::toggle() {
    // The key press's own time lets the window manager give the panel the focus.
    controller_->makePanel();
    if (impl_->window != nullptr) impl_->window->setActivationTime(shortcuts_.lastPressTime());
    controller_->toggle();
}

void LauncherModule::showClipboardHistory() { controller_->showClipboardHistory(); }

void LauncherModule::clipboardHistoryKey() {
    const std::optional<Shortcut> key = shortcuts_.shortcuts().shortcut("clipboardHistory");
    if (key && *key == Shortcut{'v', Shortcut::command | Shortcut::shift} && insert_->passTerminalPaste()) return;
    showClipboardHistory();
}
void LauncherModule::showLauncherMessage(const std::string& text) { state_->showLauncherMessage(text); }
void LauncherModule::openTool(std::string_view tool) { state_->openTool(std::string(tool)); }
void LauncherModule::openClipboardHistory() { state_->openClipboardHistory(std::nullopt); }
void LauncherModule::openFilesTab() { state_->openFilesTab(); }

std::vector<LinkAction> LauncherModule::actions() const {
    std::vector<LinkAction> out;
    for (const Action& action : state_->library()) out.push_back({action.id, action.alias});
    return out;
}

std::optional<std::string> LauncherModule::clipboardText() { return impl_->pasteboard->string(); }

void LauncherModule::selectAction(const std::string& id, const std::optional<std::string>& selectedText) {
    // The action is put forward under the highlight; the person's own Return runs it.
    state_->openTool("quick");
    if (selectedText) state_->takeSelectedText(*selectedText);
    const std::vector<LauncherItem> items = list_->visibleItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (const Action* action = items[i].action(); action != nullptr && action->id == id) {
            state_->highlight(static_cast<int>(i));
            return;
        }
    }
}

Task<void> LauncherModule::refreshActionLibrary() { return state_->refreshActionLibrary(true); }
Task<void> LauncherModule::loadModels() { return state_->loadModels(); }

}  // namespace orvan
