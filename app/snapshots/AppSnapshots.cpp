// snap_app_appsnapshots <folder> [name...]: renders the app's own views and panels in their main states, dark and
// light, into <folder>/<name>-<appearance>.png for a person to look at.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "account/usage/UsageModel.h"
#include "account/views/AccountPaneView.h"
#include "account/views/SignOutDialogView.h"
#include "account/views/UsagePaneModel.h"
#include "account/views/UsagePaneView.h"
#include "app/identity/OldCopiesView.h"
#include "app/keys/LauncherKeyPromptView.h"
#include "app/launch/ServiceGaps.h"
#include "app/permissions/PermissionsWindowModel.h"
#include "app/permissions/PermissionsWindowView.h"
#include "app/quit/QuitDialogView.h"
#include "app/settings/AccountWindowSources.h"
#include "app/tray/MenuContent.h"
#include "app/tray/TrayItem.h"
#include "base/async/RunLoop.h"
#include "chat/answers/ModelsPane.h"
#include "chat/answers/testdata/FakeModelSettings.h"
#include "chat/window/ChatPane.h"
#include "core/service/HTTPTransport.h"
#include "launcher/tools/snippets/SnippetService.h"
#include "launcher/tools/snippets/SwitcherSnippetsPane.h"
#include "launcher/tools/switcher/WindowSwitcherPreferences.h"
#include "os/automation/AppAutomation.h"
#include "os/defaults/UserDefaults.h"
#include "os/hotkeys/GlobalShortcuts.h"
#include "os/hotkeys/SimulatedHotkeyBackend.h"
#include "os/http/HTTPRecords.h"
#include "os/loginitem/SimulatedLoginItemService.h"
#include "os/settingslinks/SystemSettingsLinks.h"
#include "tests/support/account/AccountViewFakes.h"
#include "tests/support/app/FakeRecordings.h"
#include "ui/design/AppearanceSettings.h"
#include "ui/design/PaletteQt.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/HostWindow.h"
#include "ui/qt/SnapshotRunner.h"
#include "windows/settings/AppearancePane.h"
#include "windows/settings/GeneralPane.h"
#include "windows/settings/IntegrationsPane.h"
#include "windows/settings/SettingsNavigation.h"
#include "windows/settings/SettingsWindowView.h"
#include "windows/settings/ShortcutsPane.h"

namespace orvan {
namespace {

// Shows the widget at the size it gives itself, waits for it to be exposed, renders it into an
// image and hides it again. Unlike shoot() it never resizes, so it suits a widget whose own size
// is already right. The result of the wait is discarded: a widget not exposed in time is still
// rendered.
QImage grab(QWidget& widget) {
    widget.show();
    (void)QTest::qWaitForWindowExposed(&widget);
    // Runs the layout and paint events that showing the widget queued, so that the render sees the
    // finished layout.
    QCoreApplication::processEvents();
    QImage image = widget.grab().toImage();
    widget.hide();
    return image;
}

// One dialog for each state of the work in progress, side by side in one row. The appearance is
// only passed on to ui::snapshotRow; it does not reach the dialog from here.
QImage quitDialog(Appearance appearance) {
    std::vector<QImage> images;
    // The four cases are a recording alone, a recording together with both counts, the second
    // count alone (2) and the first count alone (3). The two recordings also cover both lengths of
    // time text, "05:07" and "1:02:05".
    for (const QuitWork& work : {QuitWork{QuitWork::Recording{"Weekly sync", "05:07"}, 0, 0},
                                 QuitWork{QuitWork::Recording{"Weekly sync", "1:02:05"}, 1, 2},
                                 QuitWork{std::nullopt, 0, 2}, QuitWork{std::nullopt, 3, 0}}) {
        // The view lives for one pass of the loop, so it has to be grabbed before the pass ends;
        // the image is a value and outlives it.
        QuitDialogView view(work, [](bool) {});
        images.push_back(grab(view));
    }
    return ui::snapshotRow(images, appearance);
}

// Stands in for both what the menu reads and what it triggers, which is why trayMenu() passes the
// same object twice. The commands do nothing, and the answers are constants except for the two
// public fields a caller may set.
class SampleMenu final : public MenuSources, public MenuCommands {
public:
    int running = 0;
    bool recording = false;
    // Nothing here notifies this, so a field changed after the menu content was built is not
    // announced to it. Set the fields first, as trayMenu() does.
    Observable changed;
    int runningActivities() const override { return running; }
    bool isRecording() const override { return recording; }
    bool launcherKeyChosen() const override { return true; }
    std::optional<std::string> launcherKeyText() const override { return "Alt+Space"; }
    bool launcherAvailable() const override { return true; }
    // Two commands have a key and every other name gets nullopt, so the menu is given commands
    // with and without key text.
    std::optional<std::string> commandKeyText(std::string_view c) const override {
        if (c == "newChat") return "Ctrl+N";
        if (c == "settings") return "Ctrl+,";
        return std::nullopt;
    }
    bool canCheckForUpdates() const override { return false; }
    bool hasUpdateFeed() const override { return false; }
    bool handoffTestEnabled() const override { return false; }
    // A fixed text instead of the real build's, so the picture does not change from one build to
    // the next.
    std::string buildLine() const override { return "1.4 (212) \u00B7 3fa9c2e \u00B7 built Dec 17, 2026"; }
    bool isProduction() const override { return false; }
    const Observable& changes() const override { return changed; }
    void openOrvan() override {}
    void newChat() override {}
    void showLauncher() override {}
    void showActivity() override {}
    void record(bool) override {}
    void offerHandoffTest() override {}
    void showSettings() override {}
    void checkForUpdates() override {}
    void quit() override {}
};

// Pictures the tray menu once with no running activities and once with two. Each pass builds a
// fresh sample, content and tray in that order; they are destroyed in reverse, so the tray goes
// before the content it refers to.
QImage trayMenu(Appearance appearance) {
    std::vector<QImage> images;
    for (const int running : {0, 2}) {
        SampleMenu sample;
        sample.running = running;
        MenuContent content(sample, sample);
        TrayItem tray(content);
        // popup() returns at once, whereas exec() would block in its own event loop until the menu
        // closed and the grab below would never be reached in time.
        tray.menu()->popup(QPoint(0, 0));
        (void)QTest::qWaitForWindowExposed(tray.menu());
        QCoreApplication::processEvents();
        images.push_back(tray.menu()->grab().toImage());
        tray.menu()->hide();
    }
    return ui::snapshotRow(images, appearance);
}

// Renders a view at the size its content needs, for views with wrapping texts whose height depends
// on their width. The view is shown and laid out first, then sized, then laid out again before the
// render, and it is hidden at the end so that it can be destroyed or shown anew.
QImage shoot(QWidget& view) {
    // Applies the style and fonts before anything is measured; sizes taken from an unpolished
    // widget could be based on other font metrics.
    view.ensurePolished();
    view.show();
    QApplication::processEvents();
    // Once shown, the layout knows the heights of its wrapping texts. adjustSize() would keep a window within
    // two thirds of the (small) offscreen screen.
    view.adjustSize();
    // Only a layout with height-for-width needs the correction, and a view without a layout keeps
    // the size adjustSize() gave it. The width stays as it is: at 400 wide, the height becomes
    // what the layout needs for its texts wrapped at 400.
    if (view.layout() != nullptr && view.layout()->hasHeightForWidth()) {
        view.resize(view.width(), view.layout()->totalHeightForWidth(view.width()));
    }
    // Lets the resize reach the child widgets, so that the render does not show them at their
    // earlier positions.
    QApplication::processEvents();
    QImage image = view.grab().toImage();
    view.hide();
    return image;
}

// Several states of one view stacked with a gap.
QImage stack(const std::vector<QImage>& images) {
    // The canvas is as wide as the widest image, and every image adds its height plus 16. Heights
    // of 300 and 200 give 316 + 216 = 532, so a 16 pixel strip also remains below the last image.
    int width = 0;
    int height = 0;
    for (const QImage& image : images) {
        width = std::max(width, image.width());
        height += image.height() + 16;
    }
    QImage out(width, height, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so the gaps and the space to the right of narrower
    // images must be cleared explicitly.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    int y = 0;
    // Taken by value because the pixel ratio is changed below, and the caller's images are const.
    for (QImage image : images) {
        // width() and height() count device pixels whatever the ratio, but drawing honours it: an
        // image 600 pixels wide with a ratio of 2 would be painted 300 wide and no longer match
        // the canvas measured above.
        image.setDevicePixelRatio(1);  // place them pixel for pixel
        painter.drawImage(0, y, image);
        y += image.height() + 16;
    }
    return out;
}

// This and the next two functions return the bare picture instead of going through
// ui::snapshotRow, so they have no use for the appearance. The parameter stays because main()
// lists them all under one signature.
QImage launcherKeyPrompt(Appearance) {
    LauncherKeyPromptView view([] {}, [] {});
    return shoot(view);
}

// The view with a single old copy above the view with several. The second includes a folder name
// of 120 letters with no space or separator in it, which shows what the view does with a path that
// offers no easy place to wrap.
QImage olderCopies(Appearance) {
    OldCopiesView one({"/home/someone/.local/opt/Orvan/orvan"}, [](bool) {});
    OldCopiesView many(
        {"/opt/Orvan/orvan", "/home/someone/Applications/" + std::string(120, 'x') + "/an-older-build/orvan"},
        [](bool) {});
    return stack({shoot(one), shoot(many)});
}

// Two states of the permissions window, stacked: one with the probe and login item at their
// defaults, and one with trust and the microphone granted while the login item still awaits
// approval. Each state has its own probe and login item, so setting up the second cannot alter the
// first.
QImage permissions(Appearance) {
    ManualClock clock;
    RunLoop loop(clock);
    // The launcher callback reports success without starting anything, so no settings page opens
    // while the pictures are made.
    SystemSettingsLinks links("GNOME", [](const std::vector<std::string>&) { return true; });
    SimulatedLoginItemService loginItem;
    SimulatedPermissionsProbe missing;
    PermissionsWindowModel first({missing, loginItem, links, clock, loop, [] { return true; }, [] { return false; }},
                                 false);
    // The reload has to finish before the view is built and shot, otherwise the picture could show
    // the model before its states were read.
    loop.runUntilDone(first.reload());  // the states are read off the loop
    PermissionsWindowView firstView(first, [] {});
    const QImage a = shoot(firstView);

    SimulatedPermissionsProbe some;
    some.trusted = true;
    some.mic = MicrophoneStatus::authorized;
    SimulatedLoginItemService awaiting;
    // The login item has been asked for but the system has not approved it yet, a state between
    // off and on.
    awaiting.setStatus(LoginItemStatus::requiresApproval);
    PermissionsWindowModel moved({some, awaiting, links, clock, loop, [] { return true; }, [] { return true; }}, true);
    loop.runUntilDone(moved.reload());
    PermissionsWindowView movedView(moved, [] {});
    // Asked for after the view exists, so the picture includes what the request changes. The loop
    // is then run until idle to let any work the request posted finish first.
    moved.allowRecording();
    loop.runUntilIdle();
    const QImage b = shoot(movedView);
    return stack({a, b});
}

// The account window's statistics: an account whose backend cannot be reached and estimates held in memory.
class Offline final : public HTTPTransport {
public:
    // There is no co_await or co_return here, so this is an ordinary function and not a coroutine:
    // the error is thrown by the call itself, not when the returned task is awaited.
    Task<std::pair<Bytes, HTTPResponse>> send(HTTPRequest) override {
        throw HTTPError(HTTPError::Kind::network, "offline");
    }
};

class SampleUsageAccount final : public UsageAccount {
public:
    // Kept as a member because backend() hands out a reference, which has to stay valid for as
    // long as the account does.
    OrvanBackend backendValue{"https://api.example.com", std::make_shared<Offline>()};
    std::optional<CachedSession> session() const override {
        return CachedSession{"acme", "u42", {}, {}, *URL::parse("https://platform.test/"), "dev-7"};
    }
    Task<std::optional<std::string>> deviceToken() override { co_return "token"; }
    const OrvanBackend& backend() const override { return backendValue; }
};

// Answers with default estimates and accepts saves without storing them: both tasks complete at
// once, and changes() is never notified. A save made through it therefore leaves estimates() as it
// was.
class SampleUsageSettings final : public UsageSettings {
public:
    Observable changed;
    TimeSaved::Counts estimates() const override { return {}; }
    const Observable& changes() const override { return changed; }
    Task<void> saveEstimates(TimeSaved::Counts) override { co_return; }
    Task<void> refreshAccess() override { co_return; }
};

// Builds one library entry with the kind and callable flag fixed, so that callers only state what
// differs. The id is what ties an entry to a chosen model: "sonnet" appears both in the library
// and in the chat setting below.
PlatformAccount::Model libraryModel(std::string id, std::string name, std::string family, std::optional<bool> shown) {
    PlatformAccount::Model model;
    model.id = std::move(id);
    model.displayName = std::move(name);
    model.family = std::move(family);
    model.kind = "chat";
    model.callable = true;
    model.shown = shown;
    return model;
}

// The settings window of a personal account, on the given panes (a pane with a search typed, or signed out,
// where asked). Its chat and models panes read an account's settings with a chosen chat model, a purpose
// whose model went away, and a library of three chat models of which two are in the picker; the permission
// to paste into other apps is missing.
struct SettingsShot {
    // Only the pane is required: {SettingsPane::usage} means no search and signed in, while
    // {SettingsPane::chat, "", false} is the chat pane signed out.
    SettingsPane pane;
    std::string search = {};
    bool signedIn = true;
};

// Builds the whole set of models and fakes on the stack, registers a factory for each pane, then
// moves one window through the shots and grabs it after each. The factories and models hold
// references to these locals, so the window is declared after all of them and is destroyed before
// them. A new dependency of a pane belongs above the window too.
QImage settingsWindowOn(Appearance appearance, std::vector<SettingsShot> shots) {
    // A fixed moment instead of the real time, so that anything dated comes out the same on every
    // run. The device below was created nine months earlier, in March of the same year.
    ManualClock clock(parseRFC3339("2026-12-15T12:00:00Z"));
    RunLoop loop(clock);
    FakeAccountViewSource account;
    account.phaseValue = AccountPhase::signedIn;
    account.sessionValue =
        CachedSession{"acme", "u42", "ana@example.org", "Ana Lima", *URL::parse("https://platform.test/"), "dev-7"};
    FakeAccountPaneSettings settings;
    PlatformAccount::Access::Account payer;
    payer.accountID = "acc-1";
    payer.kind = "personal";
    payer.role = "owner";
    settings.accessValue = PlatformAccount::Access{"pro", "acc-1", {payer}};
    settings.walletValue = PlatformAccount::Wallet{"1250", "100", "EUR"};
    // The id equals the last field of the session above, so the one listed device is the device
    // this session belongs to.
    PlatformAccount::Device device{.id = "dev-7", .platform = "macos", .name = "Ana\u2019s desk"};
    device.createdAt = parseRFC3339("2026-03-12T10:00:00Z");
    settings.devicesValue = {device};
    SampleUsageAccount usageAccount;
    SampleUsageSettings usageSettings;
    // An in-memory store, so the pictures neither depend on the settings of the person running the
    // tool nor change them. The usage model, appearance, shortcuts, key map, switcher, snippets
    // and integrations all share it.
    auto defaults = UserDefaults::inMemory();
    UsageModel usage(usageAccount, usageSettings, *defaults, clock, loop, TimeSaved::Calendar{"UTC", "en_US"});
    NoUsagePaneSources sources;
    ServiceGaps gaps;
    testing::FakeRecordings recordings;
    // Reports no folder work, and the sign-out sources need an object to ask; it has to outlive
    // the sign-out dialog that uses them.
    struct NoFolderWork final : FolderWork {
        bool folderWorkRunning() const override { return false; }
        int localRunning() const override { return 0; }
    } folders;
    AppSignOutSources signOut(
        recordings, folders, [] { return false; }, [] {});
    const auto portal = [] { return *URL::parse("https://portal.test/"); };
    testing::FakeModelSettings modelSettings;
    OrvanBackend::Settings held;
    held.models["chat"] = {"sonnet", "sonnet", "Claude Sonnet", std::nullopt};
    held.models["quick_actions"] = {std::nullopt, "gpt", "GPT Swift", std::nullopt};
    // No entry of the library below has this id, so the purpose points at a model that cannot be
    // found there, unlike the two above it.
    held.models["images"] = {"old-painter", std::nullopt, std::nullopt, "unavailable"};
    modelSettings.held = held;
    modelSettings.library = {libraryModel("sonnet", "Claude Sonnet", "anthropic", true),
                             libraryModel("gpt", "GPT Swift", "openai", true),
                             libraryModel("flash", "Gemini Flash", "gemini", false)};
    defaults->set(ChatPane::researchKey, std::string("ultra"));
    AppearanceSettings looks(*defaults);
    SettingsNavigation navigation;
    // The window reads this through a callback that captures it by reference, so each shot can
    // switch it without rebuilding the window. signedInChanged must be notified after a change for
    // the window to look again. The account fake's own phase is separate and stays signed in.
    bool signedIn = true;
    Observable signedInChanged;
    SignOutDialog signOutDialog(signOut, clock, loop);
    UsagePaneModel usagePane(usage, usageSettings, sources, clock, loop);
    AccountPaneModel accountPane(AccountPaneModel::Environment{
        .account = account,
        .settings = settings,
        .mainLoop = loop,
        .portal = {portal, [portal](std::string_view) { return portal(); }, [portal](bool) { return portal(); }},
        .openURL = [](const URL&) {},
        .usageSummary = [&usage] { return usage.summary(); },
        .showUsage = [] {},
        .showSignOut = [] {},
        .computerName = [] { return std::optional<std::string>("studio"); },
        .locale = "en_US",
        .timeZone = std::nullopt});
    // What the Appearance pane is told is configured. It stays "dark" whichever appearance is
    // being rendered, so the pane's selection need not match the picture's colours.
    std::string theme = "dark";
    SettingsWindowView::Services services{.navigation = navigation,
                                          .appearance = looks,
                                          .signedIn = [&signedIn] { return signedIn; },
                                          .signedInChanged = &signedInChanged,
                                          .panes = {},
                                          .shortcutsHeader = {}};
    // Each factory returns a new widget and keeps no pointer to it, so the caller takes ownership.
    // The models are captured by reference and stay owned by this function.
    services.panes[SettingsPane::account] = [&] { return new AccountPaneView(accountPane); };
    services.panes[SettingsPane::usage] = [&] { return new UsagePaneView(usagePane); };
    services.panes[SettingsPane::chat] = [&] {
        return new ChatPane({modelSettings, *defaults, [] { return false; }, [] {}, loop});
    };
    services.panes[SettingsPane::models] = [&] {
        return new ModelsPane(
            {{modelSettings, [] { return std::optional<PlatformModelSpeed>(); }, nullptr, clock, "en_US"}, loop});
    };
    services.panes[SettingsPane::appearance] = [&] {
        return new AppearancePane({.appearance = looks,
                                   .configuredTheme = [&theme] { return theme; },
                                   .chooseTheme = {},
                                   .themeChanged = nullptr});
    };
    services.panes[SettingsPane::general] = [&] {
        return new GeneralPane(
            {.navigation = navigation,
             .defaults = *defaults,
             .launchAtLogin = [] { return true; },
             .setLaunchAtLogin = {},
             .launcherKey = [] { return std::optional<std::string>("Ctrl+Space"); },
             .launcherKeyClashes = [] { return true; },
             .checkLauncherKey = {},
             .showLauncherKeyPrompt = {},
             .versionLine =
                 [] { return std::string("Orvan 1.4.0 (140) \u00b7 updates come through the package manager"); },
             .canCheckForUpdates = [] { return false; },
             .checkForUpdates = {},
             .automaticChecks = [] { return false; },
             .setAutomaticChecks = {},
             .waitingFor = [] { return std::optional<std::string>("the recording"); },
             .installNow = {},
             .changes = {}});
    };
    // The Shortcuts pane over its own key map, with the launcher on Ctrl+Space while the desktop holds it, and
    // a refused key.
    SimulatedHotkeyBackend hotkeys;
    // The names must be made with their default keys before the panes show them. Here the launcher
    // gets Ctrl+Space, the key that the pane models below report as clashing.
    GlobalShortcuts globals(hotkeys, *defaults);
    globals.makeName(ShortcutsPaneModel::launcherName, ShortcutsPaneModel::ctrlSpace);
    globals.makeName(ShortcutsPaneModel::fallbackName, ShortcutsPaneModel::altSpace);
    globals.makeName(ShortcutsPaneModel::clipboardName, Shortcut{'v', Shortcut::command | Shortcut::shift});
    globals.makeName(ShortcutsPaneModel::areaName, Shortcut{'s', Shortcut::shift | Shortcut::control});
    globals.makeName(ShortcutsPaneModel::markupName, Shortcut{'m', Shortcut::shift | Shortcut::control});
    OrvanKeyMap keyMap(*defaults);
    // A recorder that is not recording but has a problem to report, which puts the pane in its
    // refused-key state. Starting and stopping do nothing, so the message stays for the whole
    // picture.
    struct Refused final : ShortcutsPaneModel::Recorder {
        Observable changed;
        std::optional<std::string> recording() const override { return std::nullopt; }
        std::optional<std::string> problem() const override { return "\u201cRead mode (canvas)\u201d uses that key."; }
        void start(std::string, Handler) override {}
        void stop() override {}
        const Observable& changes() const override { return changed; }
    } recorder;
    ShortcutsPaneModel shortcutsModel(
        {.shortcuts = globals,
         .keyMap = keyMap,
         .recorder = recorder,
         .launcherKey = [] { return std::optional(ShortcutsPaneModel::ctrlSpace); },
         .launcherClashes = [] { return true; },
         .checkLauncherKey = {},
         .desktopHolds = {},
         .trigger =
             [](ShortcutsPaneModel::Capture c) {
                 // The area capture answers "doubleShift" and the other captures "keys", so one
                 // picture shows both kinds of trigger.
                 return std::string(c == ShortcutsPaneModel::Capture::area ? "doubleShift" : "keys");
             },
         .chooseTrigger = {},
         .actions =
             [] {
                 return std::vector<ShortcutsPaneModel::ActionRow>{{"a1", "Polish", true, "Ctrl+Alt+P"},
                                                                   {"a2", "Translate", false, "Ctrl+Alt+T"}};
             },
         .actionsChanged = nullptr,
         .editAction = {},
         .desktopSetsGlobalKeys = false,
         .openDesktopShortcuts = {},
         .changes = {}});
    // The pane and the header are built over the same model, so they cannot disagree about the
    // shortcuts' state.
    services.panes[SettingsPane::shortcuts] = [&] { return new ShortcutsPane(shortcutsModel); };
    services.shortcutsHeader = [&] { return shortcutsHeader(shortcutsModel); };
    // The switcher on, with its exceptions, and two snippets (one paused).
    WindowSwitcherPreferences switcherPreferences(*defaults);
    // Set before the window exists, so the pane finds the switcher on when its factory runs.
    switcherPreferences.setEnabled(true);
    globals.makeName(SwitcherSnippetsPane::shortcutName, Shortcut{Shortcut::tabKey, Shortcut::option});
    // The connection answers with a reason why it is unavailable instead of a working desktop, so
    // the service has no keys to watch and the pane can show its snippets along with that reason.
    SnippetService snippetService({.loop = loop,
                                   .clock = clock,
                                   .defaults = *defaults,
                                   .connect = [] { return SnippetDesktop{.unavailable = "no keys here"}; },
                                   .ownWindowActive = [] { return false; }});
    snippetService.upsert({UUID::random(), "@@", "ana@example.org", true});
    snippetService.upsert({UUID::random(), ";sig", "Ana Lima \u00b7 Orvan", false});
    services.panes[SettingsPane::switcher] = [&] {
        return new SwitcherSnippetsPane({.preferences = switcherPreferences,
                                         .switcher = nullptr,
                                         .snippets = &snippetService,
                                         .shortcuts = globals,
                                         .recorder = {},
                                         .desktopHolds = {},
                                         .openAccessibility = {}});
    };
    // The integrations as this desktop has them: no app to script.
    SimulatedAppAutomation automation;
    automation.clock = &clock;
    // The statuses are keyed by std::string, hence the conversion of each id. An app added to the
    // pane needs an entry here as well to be pictured as not installed.
    for (const auto id : {IntegrationsPaneModel::finderID, IntegrationsPaneModel::safariID,
                          IntegrationsPaneModel::chromeID, IntegrationsPaneModel::mailID})
        automation.statuses[std::string(id)] = AutomationStatus::notInstalled;
    IntegrationsPaneModel integrations({.defaults = *defaults,
                                        .automation = automation,
                                        .clock = clock,
                                        .loop = loop,
                                        .accessibilityTrusted = [] { return true; },
                                        .openAutomationSettings = {}});
    services.panes[SettingsPane::integrations] = [&] {
        return new IntegrationsPane({.model = integrations,
                                     .navigation = navigation,
                                     .insertKey = "Ctrl+Return",
                                     .copy = {},
                                     .busMethods = "ai.tallwick.orvan"});
    };
    // The services are moved into the window, so every factory and header has to be registered
    // above this line; one added to the local afterwards would never reach the window.
    SettingsWindowView window(std::move(services));
    // One fixed size for all shots, so the images in a row match and long panes are cut off or
    // scroll as they would in a real window.
    window.resize(900, 720);
    std::vector<QImage> images;
    for (const SettingsShot& shot : shots) {
        // The flag is set before the notification because listeners read it back through the
        // callback. The search is set for every shot, even when empty, so that one shot's text
        // does not carry over to the next: after "theme" on the Appearance pane, the Shortcuts
        // shot clears it again.
        signedIn = shot.signedIn;
        signedInChanged.notify();
        navigation.setSearch(shot.search);
        navigation.setPane(shot.pane);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        // The app's loop and Qt's event queue are separate, and work on one can post to the other,
        // so they are run alternately instead of each once.
        for (int pass = 0; pass < 3; ++pass) {  // a pane that renders on a later turn, and its children's showing
            loop.runUntilIdle();
            QCoreApplication::processEvents();
        }
        images.push_back(window.grab().toImage());
    }
    window.hide();
    // Finishes work the window or its panes left on the loop while the objects that work may refer
    // to still exist; they are destroyed when this function returns.
    loop.runUntilIdle();
    return ui::snapshotRow(images, appearance);
}

QImage settingsWindow(Appearance appearance) {
    return settingsWindowOn(appearance, {{SettingsPane::account}, {SettingsPane::usage}});
}

QImage settingsWindowChat(Appearance appearance) {
    return settingsWindowOn(appearance, {{SettingsPane::chat}, {SettingsPane::models}});
}

QImage settingsWindowMore(Appearance appearance) {
    return settingsWindowOn(appearance, {{SettingsPane::switcher}, {SettingsPane::integrations}});
}

QImage settingsWindowPanes(Appearance appearance) {
    // Four shots in one row from a single window: plain General, Appearance with "theme" typed in
    // the search, Shortcuts with its refused key, and Chat as seen when signed out.
    return settingsWindowOn(appearance, {{SettingsPane::general},
                                         {SettingsPane::appearance, "theme"},
                                         {SettingsPane::shortcuts},
                                         {SettingsPane::chat, "", false}});
}

}  // namespace
}  // namespace orvan

int main(int argc, char** argv) {
    using namespace orvan;
    return ui::runSnapshots(argc, argv, "snap_app_appsnapshots", [] {
        // The text of each row is the name in the file name, as in quit-dialog-<appearance>.png,
        // and the name to give on the command line to render only that view. A new picture
        // function is rendered only once it has a row here, and its name must be unique or its
        // files would overwrite another's.
        return std::vector<ui::SnapshotView>{{"quit-dialog", quitDialog},
                                             {"tray-menu", trayMenu},
                                             {"launcher-key-prompt", launcherKeyPrompt},
                                             {"older-copies", olderCopies},
                                             {"permissions", permissions},
                                             {"settings-window", settingsWindow},
                                             {"settings-window-chat", settingsWindowChat},
                                             {"settings-window-panes", settingsWindowPanes},
                                             {"settings-window-more", settingsWindowMore}};
    });
}
