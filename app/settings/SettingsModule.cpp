/*
 * Builds the settings window and the models behind its panes, and joins them to the account,
 * launcher, shortcuts, clipboard, recordings and update modules. Impl owns the models; the
 * constructor gives the window one factory function per pane, then subscribes to the other modules
 * and plugs services into them. The account's settings sit in one store shared by SettingsModel
 * and AccountModelSettings, and one SettingsNavigation decides the pane and the action being
 * edited for window, panes and links alike. At the end windDown must run while the loop still
 * turns: it cuts the ways in, drops the views, then ends the work in progress. Views go before the
 * models they refer to, there and in the destructor.
 */
#include "app/settings/SettingsModule.h"

#include <QGuiApplication>

#include <map>
#include <utility>

#include "account/session/OrvanAccount.h"
#include "account/usage/OrvanAccountUsage.h"
#include "account/usage/UsageModel.h"
#include "account/views/AccountPaneView.h"
#include "account/views/AccountViewDesktop.h"
#include "account/views/SignOutDialogView.h"
#include "account/views/UsagePaneModel.h"
#include "account/views/UsagePaneView.h"
#include "app/account/AccountModule.h"
#include "app/clipboard/ClipboardModule.h"
#include "app/folderwork/FolderWorkModule.h"
#include "app/keys/KeyRecorder.h"
#include "app/keys/LauncherKey.h"
#include "app/launch/BuildTime.h"
#include "app/launcher/LauncherModule.h"
#include "app/recordings/RecordingsSettingsLinks.h"
#include "app/settings/AccountWindowSources.h"
#include "app/shortcuts/ShortcutsModule.h"
#include "app/switcher/WindowSwitcherModule.h"
#include "app/tools/LauncherToolsModule.h"
#include "app/updates/UpdatesModule.h"
#include "base/LocaleTexts.h"
#include "base/async/RunLoop.h"
#include "base/async/Spawn.h"
#include "base/async/TaskScope.h"
#include "canvas/views/CanvasPane.h"
#include "chat/answers/AccountModelSettings.h"
#include "chat/answers/ModelPickerStore.h"
#include "chat/answers/ModelsPane.h"
#include "chat/window/ChatPane.h"
#include "core/actions/AccountAction.h"
#include "core/actions/ActionProblem.h"
#include "core/actions/ActionShortcut.h"
#include "folders/host/FolderWorkHost.h"
#include "launcher/actions/AccountActionsStore.h"
#include "launcher/actions/ActionEditorModel.h"
#include "launcher/actions/ActionsPaneModel.h"
#include "launcher/actions/ActionsPaneView.h"
#include "launcher/actions/ShortcutsBus.h"
#include "launcher/clipboard/ClipboardPane.h"
#include "launcher/clipboard/CloudClipboard.h"
#include "launcher/foundation/BuildStamp.h"
#include "launcher/gateway/PlatformProvider.h"
#include "launcher/panel/AppState.h"
#include "launcher/tools/snippets/SwitcherSnippetsPane.h"
#include "launcher/tools/switcher/WindowSwitcherPreferences.h"
#include "launcher/tools/triggers/CaptureTriggers.h"
#include "os/automation/AppAutomation.h"
#include "os/hotkeys/DesktopShortcuts.h"
#include "os/hotkeys/GlobalShortcuts.h"
#include "os/pasteboard/Pasteboard.h"
#include "recordings/screens/RecordingsSettingsModel.h"
#include "ui/design/AppearanceSettings.h"
#include "ui/design/Confirm.h"
#include "ui/keys/OrvanKeyMap.h"
#include "ui/qt/HostWindow.h"
#include "windows/settings/SettingsModel.h"
#include "windows/settings/AppearancePane.h"
#include "windows/settings/GeneralPane.h"
#include "windows/settings/IntegrationSwitches.h"
#include "windows/settings/IntegrationsPane.h"
#include "windows/settings/IntegrationsPaneModel.h"
#include "windows/settings/SettingsNavigation.h"
#include "windows/settings/SettingsPane.h"
#include "windows/settings/SettingsWindowController.h"
#include "windows/settings/ShortcutsPane.h"
#include "windows/settings/ShortcutsPaneModel.h"

namespace orvan {

namespace {

// The shared key recorder as the action editor's shortcut row uses it: made on first use, once the global
// shortcuts it turns off are made.
class ActionRecorder final : public ActionKeyRecorder, public ShortcutsPaneModel::Recorder {
public:
    explicit ActionRecorder(ShortcutsModule& shortcuts) : shortcuts_(shortcuts) {}

    // Asking does not make the recorder. Until a first start there is none, and the answer is that
    // nothing is being recorded.
    std::optional<std::string> recording() const override {
        const KeyRecorder* recorder = shortcuts_.keyRecorderIfMade();
        return recorder != nullptr ? recorder->recording() : std::nullopt;
    }
    void start(std::string name, Handler handler) override {
        // The desktop's own shortcuts, which a recorded key is checked against, are read again (off the loop).
        shortcuts_.keys().check();
        recorder().start(std::move(name), std::move(handler));
    }
    // With no recorder made there is nothing to stop, and none is made just to be stopped.
    void stop() override {
        if (KeyRecorder* recorder = shortcuts_.keyRecorderIfMade()) recorder->stop();
    }
    std::optional<std::string> problem() const override {
        const KeyRecorder* recorder = shortcuts_.keyRecorderIfMade();
        return recorder != nullptr ? recorder->problem() : std::nullopt;
    }
    // Observers get this object's own observable rather than the recorder's, so they can subscribe
    // before the recorder exists and still hear of its changes later.
    const Observable& changes() const override { return changed_; }

private:
    // Makes the recorder through the shortcuts module on the first call and starts passing on its
    // changes. The active() test keeps that to one subscription however many recordings are
    // started.
    KeyRecorder& recorder() {
        KeyRecorder& recorder = shortcuts_.keyRecorder();
        if (!forward_.active()) forward_ = recorder.changes().observe([this] { changed_.notify(); });
        return recorder;
    }

    ShortcutsModule& shortcuts_;
    Observable changed_;
    // Declared after changed_, so it is destroyed first and its callback cannot reach an
    // observable that is already gone.
    Observable::Subscription forward_;
};

// The settings as the launcher reads them.
class LauncherSettingsPlug final : public LauncherSettingsService {
public:
    // Holds references to the models, so it must not outlive them. Impl declares it after all
    // three, which destroys it before them.
    LauncherSettingsPlug(SettingsModel& account, AppearanceSettings& appearance, UsageModel& usage,
                         std::function<void()> showWindow)
        : account_(account), appearance_(appearance), usage_(usage), showWindow_(std::move(showWindow)) {}

    std::optional<std::string> modelChoice(const std::string& purpose) const override {
        return account_.model(purpose);
    }
    bool reduceMotion() const override { return appearance_.reduceMotion(); }
    bool launcherSameTheme() const override { return appearance_.launcherSameTheme(); }
    Observable::Subscription observeAppearance(std::function<void()> changed) override {
        return appearance_.observe(std::move(changed));
    }
    void showSettingsWindow() override { showWindow_(); }
    // An action run in the launcher is counted in the same usage model that the usage and account
    // panes sum up.
    void recordActionUse(const std::string& usageKey) override {
        usage_.record(TimeSaved::Event::actionUsed(usageKey));
    }

private:
    SettingsModel& account_;
    AppearanceSettings& appearance_;
    UsageModel& usage_;
    std::function<void()> showWindow_;
};

}  // namespace

// The order of the members is part of how this works. C++ builds them in the order declared, and
// later ones are handed earlier ones: options comes before whatever takes its loop, clock or
// defaults, model before usage, and navigation and actionRecorder before the panes that use them.
// Destruction runs the other way, so tasks, declared last, goes first. Moving a member can leave
// another with a reference to something not yet built or already gone.
struct SettingsModule::Impl {
    AccountModule& account;
    ShortcutsModule& shortcuts;
    ClipboardModule& clipboard;
    LauncherModule& launcher;
    UpdatesModule& updates;
    SettingsModule::Options options;
    // The one navigation of the window. The Actions pane, the action editor and the links from the
    // recordings pane all set it, and the window follows.
    SettingsNavigation navigation;
    // Works on the same store as modelSettings below, so a load or save through either is seen by
    // both.
    SettingsModel model;
    UsageModel usage;
    NoUsagePaneSources usageSources;
    AppSignOutSources signOut;
    AccountModelSettings modelSettings;
    // The models pane hears of a new speed table only (the launcher state tells of every change).
    Observable speedsChanged;
    // The speed table last told of, kept to compare with. It starts empty, so the first table to
    // arrive counts as a change.
    std::optional<PlatformModelSpeed> speedsShown;
    // The Actions pane: its model and the editor's recorder (its navigation is the window's).
    ActionRecorder actionRecorder;
    ActionsPaneModel actionsPane;
    Observable::Subscription watchingLauncher;
    Observable::Subscription pastes;
    Observable::Subscription clipboardSettings;
    Observable::Subscription signedIn;
    AppearanceSettings appearance;
    // Empty until the module's constructor fills it, because its showWindow function needs the
    // module itself and not just Impl.
    std::optional<LauncherSettingsPlug> launcherSettings;
    // The account stream's "settings.changed".
    struct Reloads final : SettingsEvents {
        SettingsModel& model;
        explicit Reloads(SettingsModel& m) : model(m) {}
        Task<void> reloadSettings() override { return model.reload(); }
    } reloads{model};
    // The account and usage panes' models and the sign-out dialog, made with the panes.
    std::unique_ptr<SignOutDialog> signOutDialog;
    std::unique_ptr<UsagePaneModel> usagePane;
    std::unique_ptr<AccountPaneModel> accountPane;
    Observable::Subscription usageChanges;
    // A pane chosen in the open window reads the month as one chosen from outside does (showSettings).
    SettingsPane paneSeen = SettingsPane::general;
    Observable::Subscription paneChanges;
    // Tells the window that the signed-in answer has flipped, not that the account's phase has
    // merely moved.
    Observable signedInChanged;
    Observable::Subscription accountPhase;
    // Both are null while Impl is being built and are set by the module's constructor. The pane
    // functions use them without a test, so none of those may run before that.
    LauncherToolsModule* tools = nullptr;
    WindowSwitcherModule* switcher = nullptr;
    // The switcher's preferences where no switcher runs (the pane still shows and stores them).
    std::unique_ptr<WindowSwitcherPreferences> ownSwitcherPreferences;
    // Must stay above integrations, whose model holds a reference to it.
    std::unique_ptr<AppAutomation> automation;
    std::unique_ptr<IntegrationsPaneModel> integrations;
    std::unique_ptr<ShortcutsPaneModel> shortcutsPane;
    // The phase at the last flip of the signed-in answer; it is compared for being signed in or
    // not, and may lag behind the exact phase.
    AccountPhase phaseShown = AccountPhase::signedOut;
    // The module's own refreshes (the settings at sign-in, the month the panes sum up): ended by windDown.
    TaskScope tasks{options.loop};

    // The options are moved into their member early, so every later initializer reads options and
    // not the emptied parameter. Functions that ask for the platform account do so at each call,
    // which lets them follow a sign-in or sign-out. The defaults reach the Actions pane as a
    // shared_ptr built on an empty owner: it points at options.defaults but owns nothing, so
    // dropping the last copy deletes nothing and the pane's model must not outlive the options.
    Impl(AccountModule& a, ShortcutsModule& s, SettingsRecordings& recordings, FolderWorkModule& folderWork,
         ClipboardModule& c, LauncherModule& l, UpdatesModule& u, SettingsModule::Options o)
        : account(a),
          shortcuts(s),
          clipboard(c),
          launcher(l),
          updates(u),
          options(std::move(o)),
          model(SettingsModel::Options{.store = a.settings(),
                                              .account = a.usage(),
                                              .platform = [&a] { return a.platformAccount(); },
                                              .newKey = {}}),
          // The system's zone is left to the first day key (made on a use while signed in): reading it at once
          // would load ICU's time zone tables into every start.
          usage(a.usage(), model, options.defaults, options.clock, options.loop,
                TimeSaved::Calendar{.timeZone = {}, .locale = TimeSaved::Calendar::currentLocale()}),
          signOut(
              recordings, folderWork, [&c] { return c.cloud().enabled(); },
              [&a, &loop = options.loop] { spawn(loop, a.account()->signOut()); }),
          modelSettings(
              AccountModelSettings::Options{.store = a.settings(),
                                            .account = a.usage(),
                                            .platform = [&a] { return a.platformAccount(); },
                                            .reloadPicker = [&picker = a.modelPicker()] { return picker.load(true); }}),
          actionRecorder(s),
          actionsPane(ActionsPaneModel::Services{
              .store = &a.actions(),
              .navigation = &navigation,
              .defaults = std::shared_ptr<UserDefaults>(std::shared_ptr<UserDefaults>{}, &options.defaults),
              .automaticModel = [&store = a.settings()](const std::string& purpose) -> std::optional<std::string> {
                  // The name shown for an action that leaves its model to the account. With no
                  // choice held for the purpose there is no name to show.
                  const auto choice = store.modelChoice(purpose);
                  if (!choice) return std::nullopt;
                  return choice->displayName;
              },
              .modelNames =
                  [&a] {
                      // Built afresh from the picker at each call, so renamed or added models show
                      // up. emplace keeps the first entry if an id comes twice.
                      std::map<std::string, std::string> names;
                      for (const ModelPicker::Entry& entry : a.modelPicker().entries())
                          names.emplace(entry.id, entry.name);
                      return names;
                  },
              .refreshAccess = [this] { return model.refreshAccess(); },
              .loop = &options.loop}),
          appearance(options.defaults) {
        watchingLauncher = l.state().changes().observe([this] {
            std::optional<PlatformModelSpeed> now = launcher.state().modelSpeed();
            // The launcher's state notifies for many reasons; comparing the table itself filters
            // out those that did not touch the speeds.
            if (now == speedsShown) return;
            speedsShown = std::move(now);
            speedsChanged.notify();
        });
        pastes = c.pastes().observe([this] { usage.record(TimeSaved::Event::clipboardPaste()); });
        // Read before the subscription starts, so the first notice has a phase to be compared
        // with.
        phaseShown = a.views().phase();
        accountPhase = a.views().observe([this] {
            const AccountPhase now = account.views().phase();
            // Compares being signed in, not the phases. A move between two phases that are both
            // not signedIn gives false == false and is ignored, while signedIn to signedOut gives
            // false against true and is passed on.
            if ((now == AccountPhase::signedIn) == (phaseShown == AccountPhase::signedIn)) return;
            phaseShown = now;
            signedInChanged.notify();
        });
    }

    bool isSignedIn() const { return account.views().phase() == AccountPhase::signedIn; }

    // The panes that sum up the time saved read the ledger and the account's month again as they show: the
    // statistics were made at start, before the saved session came back.
    void refreshMonthFor(SettingsPane pane) {
        // Does nothing while signed out or for the other panes. The refresh is spawned in tasks so
        // that windDown can end it.
        if (isSignedIn() && (pane == SettingsPane::usage || pane == SettingsPane::account))
            tasks.spawn(usage.refresh());
    }

    // The dialog is made once and kept, while the pane's model is made anew with each view. The
    // view returned refers to the model held here, so the window that holds the view has to be
    // destroyed before accountPane.
    QWidget* accountPaneView() {
        if (!signOutDialog) signOutDialog = std::make_unique<SignOutDialog>(signOut, options.clock, options.loop);
        // Capturing this reference by reference binds to the usage member itself, so the summary
        // function stays valid after this method returns.
        UsageModel& counts = usage;
        accountPane = std::make_unique<AccountPaneModel>(AccountPaneModel::Environment{
            .account = account.views(),
            .settings = model,
            .mainLoop = options.loop,
            .portal = AccountPortalLinks::of(account.provider()),
            .openURL = [open = options.openURL](const URL& url) { open(url); },
            .usageSummary = [&counts] { return counts.summary(); },
            .showUsage = [this] { navigation.setPane(SettingsPane::usage); },
            .showSignOut = [this] { signOutDialog->show(); },
            .computerName = thisComputerName,
            // The person's money locale, read now: ICU's default changes once the web engine has started.
            .locale = environmentLocale("LC_MONETARY"),
            .timeZone = std::nullopt,
        });
        // The account pane's month line is the statistics' summary.
        usageChanges = usage.changes().observe([this] {
            if (accountPane) accountPane->noteUsageChanged();
        });
        return new AccountPaneView(*accountPane);
    }

    // Each view gets a model of its own, kept here because the view holds only a reference to it.
    // windDown drops the model after the window.
    QWidget* usagePaneView() {
        usagePane = std::make_unique<UsagePaneModel>(usage, model, usageSources, options.clock, options.loop);
        return new UsagePaneView(*usagePane);
    }

    QWidget* generalPane() {
        // The functions below capture the updater and the launcher's state by reference. They ask
        // these at each call, so the pane shows the current state whenever one of the listed
        // changes makes it read again.
        UpdaterController& updater = updates.controller();
        AppState& state = launcher.state();
        return new GeneralPane(GeneralPane::Services{
            .navigation = navigation,
            .defaults = options.defaults,
            .launchAtLogin = [&state] { return state.launchesAtLogin(); },
            .setLaunchAtLogin = [&state](bool on) { state.setLaunchAtLogin(on); },
            .refreshLaunchAtLogin = [&state] { state.refreshLoginItem(); },
            .launcherKey = [&keys = shortcuts.keys()]() -> std::optional<std::string> {
                // No text when no launcher key has been chosen, which the pane can tell apart from
                // a key with a name.
                const std::optional<Shortcut> chosen = keys.chosenLauncherKey();
                if (!chosen) return std::nullopt;
                return LauncherKey::shortcutDisplayText(*chosen);
            },
            .launcherKeyClashes = [&keys = shortcuts.keys()] { return keys.launcherKey().clashesWithSpotlight(); },
            .checkLauncherKey = [&keys = shortcuts.keys()] { keys.check(); },
            .showLauncherKeyPrompt = [&s = shortcuts] { s.showLauncherKeyPrompt(); },
            .updateFeed = [&updater] { return updater.hasFeed(); },
            .versionLine = [&updater, production = options.production] { return versionLine(updater, production); },
            .canCheckForUpdates = [&updater] { return updater.canCheckForUpdates(); },
            .checkForUpdates =
                [&updater, production = options.production] {
                    // In a build that is not a production one the call does nothing, in line with
                    // the version line, which then says that updates come with production builds.
                    if (production) updater.checkForUpdates();
                },
            .automaticChecks = [&updater] { return updater.automaticChecks(); },
            // The package manager updates this build: there is no automatic check to switch.
            .setAutomaticChecks = {},
            .waitingFor = [&updater] { return updater.waitingFor(); },
            .installNow = [&updater] { updater.fence().installNow(); },
            .changes = {&updater.changes(), &state.changes(), &shortcuts.keys().launcherKeyChanges()}});
    }

    // The first case that fits decides. Without a feed the package manager line wins whatever else
    // holds; with a feed but no production build the check date is left out even if there is one.
    // A production build with a feed and no check so far reads "Orvan", the build line, a middle
    // dot and "not checked yet".
    static std::string versionLine(const UpdaterController& updater, bool production) {
        std::string line = "Orvan " + currentBuildLine() + " \u00b7 ";
        if (!updater.hasFeed()) return line + "updates come through the package manager";
        if (!production) return line + "updates come with production builds";
        const auto last = updater.lastCheck();
        if (!last) return line + "not checked yet";
        return line + "last checked " + formatBuildTime(*last, "", currentLocaleIdentifier());
    }

    // Made at the first call and then kept. The Shortcuts pane and the window's shortcuts header
    // both call this, so they work on one model and whichever is built first makes it.
    ShortcutsPaneModel& shortcutsModel() {
        if (shortcutsPane) return *shortcutsPane;
        // Maps the pane's own capture names to the tools' operations; whatever is not area is
        // taken as markup.
        const auto operation = [](ShortcutsPaneModel::Capture capture) {
            return capture == ShortcutsPaneModel::Capture::area ? CaptureOperation::area : CaptureOperation::markup;
        };
        ShellShortcuts& keys = shortcuts.keys();
        shortcutsPane = std::make_unique<ShortcutsPaneModel>(ShortcutsPaneModel::Services{
            .shortcuts = shortcuts.shortcuts(),
            .keyMap = OrvanKeyMap::shared(),
            .recorder = actionRecorder,
            .launcherKey = [&keys] { return keys.chosenLauncherKey(); },
            .launcherClashes = [&keys] { return keys.launcherKey().clashesWithSpotlight(); },
            .checkLauncherKey = [&keys] { keys.check(); },
            .desktopHolds = [&keys](const Shortcut& key) { return keys.desktopHolds(key); },
            .trigger = [this, operation](ShortcutsPaneModel::Capture capture) -> std::string {
                // The service is asked for at each call, as it may be missing. The pane then shows
                // the word "keys", and choosing below has no effect.
                CaptureTriggerService* service = tools->captureTriggers();
                if (service == nullptr) return "keys";
                const CaptureTriggers& triggers = service->triggers();
                return std::string(
                    rawText(operation(capture) == CaptureOperation::area ? triggers.area : triggers.markup));
            },
            .chooseTrigger = [this, operation](ShortcutsPaneModel::Capture capture,
                                               const std::string& raw) -> std::optional<std::string> {
                CaptureTriggerService* service = tools->captureTriggers();
                const std::optional<CaptureTrigger> trigger = captureTrigger(raw);
                // A missing service and a word that names no trigger end the same way: nothing is
                // chosen and the answer is empty.
                if (service == nullptr || !trigger) return std::nullopt;
                return service->choose(operation(capture), *trigger);
            },
            .actions =
                [&store = account.actions()] {
                    std::vector<ShortcutsPaneModel::ActionRow> rows;
                    // Actions without a shortcut are left out. Disabled ones are listed with their
                    // state, since a key they hold is still assigned to them.
                    for (const AccountAction& action : store.macActions())
                        if (action.shortcut)
                            rows.push_back({.id = action.id,
                                            .name = action.name,
                                            .enabled = action.enabled,
                                            .words = ActionShortcut::words(action.shortcut)});
                    return rows;
                },
            .actionsChanged = &account.actions().changes(),
            .editAction =
                [this](const std::string& id) {
                    // The action is looked up again by id, so the editor opens on its present
                    // contents and not on those of the row. An id that is no longer in the store
                    // changes nothing.
                    for (const AccountAction& action : account.actions().macActions()) {
                        if (action.id != id) continue;
                        navigation.setPane(SettingsPane::actions);
                        // The target passes through empty before the new one is set, even when
                        // this same action is already being edited.
                        navigation.setEditing(std::nullopt);
                        navigation.setEditing(ActionEditTarget::editing(action));
                    }
                },
            .desktopSetsGlobalKeys = false,
            .openDesktopShortcuts = [&s = shortcuts] { s.settingsLinks().open(SettingsLink::keyboardShortcuts); },
            .changes = {&keys.launcherKeyChanges()}});
        return *shortcutsPane;
    }

    // The Shortcuts actions as scripts call them: the bus name, object and interface, and each method.
    static std::string busMethods() {
        // Three lines come first, each ending in a line break, and each method then adds a break,
        // two spaces and its name. With methods A and B the text is service, path, interface, an
        // empty line, "  A", "  B": the gap appears once, before the first method.
        std::string text =
            std::string(ShortcutsBus::kService) + "\n" + ShortcutsBus::kPath + "\n" + ShortcutsBus::kInterface + "\n";
        const std::string xml = ShortcutsBus::introspection();
        // The search is for this exact text and not an XML parse, so it relies on the
        // introspection writing name as the first attribute, after one space and in double quotes.
        constexpr std::string_view tag = "<method name=\"";
        for (std::size_t at = xml.find(tag); at != std::string::npos; at = xml.find(tag, at + 1)) {
            // The tag is 14 characters long, so one found at 100 has its method's name starting at
            // 114 and running up to the next quote.
            const std::size_t start = at + tag.size();
            const std::size_t end = xml.find('"', start);
            // Without a closing quote the substring would run to the end of the document, so the
            // list stops here with the names found so far.
            if (end == std::string::npos) break;
            text += "\n  " + xml.substr(start, end - start);
        }
        return text;
    }

    QWidget* integrationsPane() {
        // The model and the automation it refers to are made for the first view and kept for later
        // ones. The automation has to be made first, as the model takes a reference to it.
        if (!integrations) {
            automation = makeSystemAppAutomation();
            integrations = std::make_unique<IntegrationsPaneModel>(IntegrationsPaneModel::Services{
                .defaults = options.defaults,
                .automation = *automation,
                .clock = options.clock,
                .loop = options.loop,
                .accessibilityTrusted = [&state = launcher.state()] { return state.accessibilityTrusted(); },
                .openAutomationSettings = {}});
        }
        // The insert key, the bus methods and the launcher key are plain values worked out now. A
        // view already built keeps the text it was given; the functions and the model are what
        // stay current.
        return new IntegrationsPane(IntegrationsPane::Services{
            .model = *integrations,
            .navigation = navigation,
            .insertKey = OrvanKeyMap::displayText(OrvanKeyMap::shared().shortcut(OrvanKeyMap::Command::insert)),
            .copy = [&c = clipboard](const std::string& text) { c.pasteboard().setString(text); },
            .busMethods = busMethods(),
            .launcherKey = [&keys = shortcuts.keys()]() -> std::optional<std::string> {
                // This lambda is called on the spot, so the pane receives the text or nothing, not
                // a function to ask later.
                const std::optional<Shortcut> chosen = keys.chosenLauncherKey();
                if (!chosen) return std::nullopt;
                return LauncherKey::shortcutDisplayText(*chosen);
            }()});
    }

    QWidget* switcherPane() {
        shortcuts.keys().check();  // the key recorder answers from the desktop's table: read it afresh, off the loop
        WindowSwitcherPreferences* preferences = switcher->preferences();
        if (preferences == nullptr) {
            // Made once and kept in Impl, because the pane holds a reference that has to last
            // longer than this call.
            if (!ownSwitcherPreferences)
                ownSwitcherPreferences = std::make_unique<WindowSwitcherPreferences>(options.defaults);
            preferences = ownSwitcherPreferences.get();
        }
        // Key recording goes through the same actionRecorder as the action editor and the
        // Shortcuts pane, so all of them see one recording and one problem text.
        return new SwitcherSnippetsPane(SwitcherSnippetsPane::Services{
            .preferences = *preferences,
            .switcher = switcher->switcher(),
            .snippets = tools->snippets(),
            .shortcuts = shortcuts.shortcuts(),
            .recorder = {.recording = [this] { return actionRecorder.recording(); },
                         .problem = [this] { return actionRecorder.problem(); },
                         .start =
                             [this](std::string target, ActionKeyRecorder::Handler handler) {
                                 actionRecorder.start(std::move(target), std::move(handler));
                             },
                         .stop = [this] { actionRecorder.stop(); },
                         .changes = &actionRecorder.changes()},
            .desktopHolds = [&keys = shortcuts.keys()](const Shortcut& key) { return keys.desktopHolds(key); },
            .openAccessibility = shortcuts.accessibilitySettings()});
    }

    QWidget* appearancePane() {
        AppState& state = launcher.state();
        return new AppearancePane(
            AppearancePane::Services{.appearance = appearance,
                                     .configuredTheme = [&state] { return state.config().appearance; },
                                     .chooseTheme =
                                         [&state](const std::string& choice) {
                                             // The choice is set first because the two calls after
                                             // it take no argument and work from what the state
                                             // holds: saving or applying earlier would use the
                                             // former theme.
                                             state.setAppearance(choice);
                                             state.saveConfig();
                                             state.applyAppearance();
                                         },
                                     .themeChanged = &state.changes()});
    }

    // The clipboard settings pane over the account's devices.
    QWidget* clipboardPane() {
        // The functions below keep their own share of the account object, so it lives at least as
        // long as the pane that may call them.
        std::shared_ptr<OrvanAccount> owner = account.account();
        return new ClipboardPane(
            clipboard.cloud(), clipboard.history(),
            ClipboardPaneSources{
                .devices = [this] { return model.devices(); },
                .thisDeviceID = [owner]() -> std::optional<std::string> {
                    // There is no session while signed out, and then no device counts as this one.
                    return owner->session() ? owner->session()->deviceID : std::nullopt;
                },
                .hostName = thisComputerName,
                .refreshDevices = [this] { tasks.spawn(model.refreshAccess()); },
                .observeDevices = [this](std::function<void()> changed) { return model.observe(std::move(changed)); },
                .rename = [this] { navigation.setPane(SettingsPane::account); },
                .manageDevices = [open = options.openURL, portal = AccountPortalLinks::of(
                                                              account.provider())] { open(portal.page("devices")); },
                .webHost = owner->backendURL().host(),
                .now = [&clock = options.clock] { return clock.wallNow(); },
                .wayland = QGuiApplication::platformName() == QStringLiteral("wayland")});
    }

    QWidget* actionsPaneView(std::function<QWidget*()> parentWindow) {
        // The pane calls this function for each target it opens, and each call builds a new editor
        // model with a fresh set of services.
        return new ActionsPaneView(actionsPane, [this, parentWindow](const ActionEditTarget& target) {
            ActionEditorModel::Services services;
            services.store = &account.actions();
            services.navigation = &navigation;
            services.recorder = &actionRecorder;
            services.me = [this] { return model.me(); };
            // The picker's entries put into the form the editor takes. Entries not shown in the
            // picker are passed along too, marked hidden, so the editor can still tell which model
            // an action names.
            services.models = [this] {
                std::vector<PlatformAccount::Model> models;
                for (const ModelPicker::Entry& entry : account.modelPicker().entries()) {
                    models.push_back({.id = entry.id,
                                      .displayName = entry.name,
                                      .kind = "chat",
                                      .callable = true,
                                      .hidden = !entry.shown});
                }
                return models;
            };
            // Read at each call, so a key changed in the key map since the editor opened is taken
            // into account.
            services.appKeys = [] { return actionEditorAppKeys(OrvanKeyMap::shared().overrides()); };
            services.desktopBindings = [&desktop = shortcuts.desktopShortcuts()] { return desktop.bindings(); };
            // Nothing is deleted here: the question is shown, and the confirmed function runs when
            // the answer is yes. On Cancel it is dropped without being called. The parent window
            // is asked for when the question appears, not when the pane is made.
            services.confirmDelete = [parentWindow](std::string message, std::string informative,
                                                    std::function<void()> confirmed) {
                // A short window title: the question itself, with the action's name, is the message.
                ui::confirm(
                    {.title = "Delete action",
                     .text = QString::fromStdString(message),
                     .informative = QString::fromStdString(informative)},
                    "Delete",
                    [confirmed = std::move(confirmed)](bool yes) {
                        if (yes) confirmed();
                    },
                    parentWindow(), "Cancel");
            };
            services.loop = &options.loop;
            return ActionEditorModel::forTarget(std::move(services), target);
        });
    }

    QWidget* chatPane() {
        // Takes the same modelSettings as the models pane, so a choice made in one is what the
        // other shows.
        return new ChatPane(ChatPane::Services{
            .settings = modelSettings,
            .defaults = options.defaults,
            .accessibilityTrusted = [&state = launcher.state()] { return state.accessibilityTrusted(); },
            .openAccessibilitySettings = shortcuts.accessibilitySettings(),
            .main = options.loop});
    }

    QWidget* modelsPane() {
        return new ModelsPane(
            ModelsPane::Services{.lists = {.settings = modelSettings,
                                           .speeds = [&state = launcher.state()] { return state.modelSpeed(); },
                                           .speedsChanged = &speedsChanged,
                                           .clock = options.clock,
                                           .locale = TimeSaved::Calendar::currentLocale()},
                                 .main = options.loop});
    }
};

// The settings as a recording's page reaches them.
struct SettingsModule::RecordingPages final : RecordingsSettingsLinks {
    SettingsModule& settings;
    explicit RecordingPages(SettingsModule& s) : settings(s) {}
    void openActionsSettings() override {
        // The pane is chosen before the window is shown, so the window comes up on the meeting
        // actions and not on the pane last used.
        settings.navigation().openActions(ActionPlace::meetings);
        settings.settingsWindow().show();
    }
    void recordTimeSaved() override { settings.recordTimeSaved(TimeSaved::Event::recordingAction()); }
};

// The steps depend on each other. Impl comes first, then the two pointers its panes need, then the
// table of panes, then the window. The subscriptions and plugs come last, because through them
// other modules can call in, and showSettings needs window_ to exist by then.
SettingsModule::SettingsModule(AccountModule& account, ShortcutsModule& shortcuts, SettingsRecordings& recordings,
                               Socket<RecordingsSettingsLinks>& recordingPages, FolderWorkModule& folderWork,
                               ClipboardModule& clipboard, LauncherModule& launcher, WindowSwitcherModule& switcher,
                               LauncherToolsModule& tools, UpdatesModule& updates, Options options)
    : impl_(std::make_unique<Impl>(account, shortcuts, recordings, folderWork, clipboard, launcher, updates,
                                   std::move(options))) {
    // Functions that capture this by reference refer to the object impl_ owns on the heap, not to
    // a local, so they stay valid until impl_ is destroyed.
    Impl& impl = *impl_;
    impl.tools = &tools;
    impl.switcher = &switcher;
    SettingsWindowView::Services services{.navigation = impl.navigation,
                                          .appearance = impl.appearance,
                                          .signedIn = [&impl] { return impl.isSignedIn(); },
                                          .signedInChanged = &impl.signedInChanged,
                                          .panes = {},
                                          .shortcutsHeader = {},
                                          .signIn = [&launcher] { launcher.state().signIn(false); }};
    // The table holds functions and not widgets, so each pane is built when the window asks for
    // it, with the state of that moment.
    services.panes[SettingsPane::general] = [&impl] { return impl.generalPane(); };
    services.panes[SettingsPane::appearance] = [&impl] { return impl.appearancePane(); };
    services.panes[SettingsPane::integrations] = [&impl] { return impl.integrationsPane(); };
    services.panes[SettingsPane::switcher] = [&impl] { return impl.switcherPane(); };
    services.panes[SettingsPane::shortcuts] = [&impl] { return new ShortcutsPane(impl.shortcutsModel()); };
    services.shortcutsHeader = [&impl] { return shortcutsHeader(impl.shortcutsModel()); };
    // Captures the module and not the window: window_ is still empty at this point and is read
    // when the editor needs a parent for its question.
    services.panes[SettingsPane::actions] = [this] {
        return impl_->actionsPaneView([this]() -> QWidget* { return window_->window(); });
    };
    services.panes[SettingsPane::chat] = [&impl] { return impl.chatPane(); };
    services.panes[SettingsPane::models] = [&impl] { return impl.modelsPane(); };
    services.panes[SettingsPane::clipboard] = [&impl] { return impl.clipboardPane(); };
    services.panes[SettingsPane::usage] = [&impl] { return impl.usagePaneView(); };
    services.panes[SettingsPane::account] = [&impl] { return impl.accountPaneView(); };
    services.panes[SettingsPane::recordings] = [this, &recordings] { return recordingsPane(recordings); };
    services.panes[SettingsPane::canvas] = [&impl, host = &folderWork.host()] {
        return new CanvasPane(
            CanvasPane::Services{.appearance = impl.appearance,
                                 .defaults = impl.options.defaults,
                                 .readFoldersChanged = [host] { host->readFoldersChanged(); },
                                 .folderQuestionsChanged = [host] { host->folderQuestionsChanged(); }});
    };
    // The services are moved into the window, so the pane table has to be complete before this
    // line.
    window_ = std::make_unique<SettingsWindowController>(std::move(services), impl.options.loop);
    // The navigation also notifies when the edited action or the filter changes. Comparing with
    // paneSeen limits the refresh to a real change of pane, so editing an action does not read the
    // month again.
    impl.paneChanges = impl.navigation.changes().observe([&impl] {
        const SettingsPane now = impl.navigation.pane();
        if (now == impl.paneSeen) return;
        impl.paneSeen = now;
        impl.refreshMonthFor(now);
    });
    impl.clipboardSettings = clipboard.settingsAsked().observe([this] { showSettings("clipboard"); });
    // The account's settings (its model choices among them) load at each sign-in, not only when a pane shows.
    impl.signedIn = account.onSignedIn([this] { impl_->tasks.spawn(impl_->model.reload()); });
    // Filled before it is plugged in on the next line, since the launcher may use the service from
    // then on. Showing without a pane name opens the window on the pane it last had.
    impl.launcherSettings.emplace(impl.model, impl.appearance, impl.usage, [this] { showSettings(std::nullopt); });
    launcherSettings_ = launcher.settings().plug(*impl.launcherSettings);
    // Another device saved the account's settings: they load again.
    settingsEvents_ = account.settingsEvents().plug(impl.reloads);
    // Made before the plug is, and kept by the module, because the socket is given a reference to
    // it and not ownership.
    recordingPages_ = std::make_unique<RecordingPages>(*this);
    recordingPagesPlug_ = recordingPages.plug(*recordingPages_);
}

SettingsModule::~SettingsModule() {
    // The views go before the models they read.
    window_.reset();
    // These go explicitly, ahead of the rest of Impl, whose members are then destroyed in reverse
    // order. After windDown some are already empty, and resetting an empty pointer does nothing.
    impl_->signOutDialog.reset();
    impl_->shortcutsPane.reset();
    impl_->integrations.reset();
}

// Ends the module's work in a fixed order: first the plug and subscriptions that could start
// something new, then the window with its views, then the models those views used, then the
// module's own tasks. It needs a loop that can still run, as the last step drives it.
void SettingsModule::windDown() {
    // The exchange sets the flag and returns its former value, so a second call leaves at once. As
    // the flag is set before anything is dropped, showSettings refuses from here on.
    if (std::exchange(woundDown_, true)) return;
    recordingPagesPlug_.reset();
    impl_->signedIn.reset();
    impl_->clipboardSettings.reset();
    impl_->pastes.reset();
    impl_->accountPhase.reset();
    // Has to come before the models below, which the pane views hold by reference.
    window_.reset();
    // The panes' models that work on the loop go with their views: their refreshes end while the loop still runs.
    impl_->usagePane.reset();
    impl_->integrations.reset();
    impl_->signOutDialog.reset();
    impl_->tasks.close();
    // Loads begun by the panes rather than by tasks may still be in progress. The loop is driven
    // while either model reports one, so they finish with the objects they use still there.
    impl_->options.loop.driveWhile([this] { return impl_->model.loading() || impl_->modelSettings.loading(); });
}

void SettingsModule::recordTimeSaved(const TimeSaved::Event& event) { impl_->usage.record(event); }

SettingsModel& SettingsModule::accountSettings() { return impl_->model; }

AccountModelSettings& SettingsModule::modelSettings() { return impl_->modelSettings; }

AppearanceSettings& SettingsModule::appearance() { return impl_->appearance; }

const UsageModel& SettingsModule::usage() const { return impl_->usage; }

bool SettingsModule::isSettingsPane(std::string_view id) const { return settings_pane::parse(id).has_value(); }

SettingsNavigation& SettingsModule::navigation() { return impl_->navigation; }

// Empty when no key has been chosen, so a caller has to have words for that case.
std::optional<std::string> SettingsModule::launcherKeyText() const {
    const std::optional<Shortcut> key = impl_->shortcuts.keys().chosenLauncherKey();
    if (!key) return std::nullopt;
    return LauncherKey::shortcutDisplayText(*key);
}

// To be observed together with launcherKeyText, whose answer may differ after each notice.
const Observable& SettingsModule::launcherKeyChanges() const { return impl_->shortcuts.keys().launcherKeyChanges(); }

// Read from the defaults at each call, so a switch turned in the Integrations pane takes effect
// without a restart.
bool SettingsModule::shareIntegrationEnabled() const {
    return integrationEnabled(impl_->options.defaults, integrations::share);
}

// The Recordings pane: the account's meeting actions with their words, and the way to the Actions and
// Integrations panes.
QWidget* SettingsModule::recordingsPane(SettingsRecordings& recordings) {
    Impl& impl = *impl_;
    RecordingsPaneServices links;
    // Gathers the rows anew at each call: the automatic model's name, the names of the picker's
    // models by id, then a row for each meeting action. Disabled actions are included with their
    // state.
    links.meetingActions = [&impl] {
        const auto choice = impl.account.settings().modelChoice("actions");
        // Stays empty when the account has no choice for "actions", and the row's line is then
        // worded without an automatic model's name.
        const std::optional<std::string> automatic = choice ? choice->displayName : std::nullopt;
        std::map<std::string, std::string> names;
        for (const ModelPicker::Entry& entry : impl.account.modelPicker().entries())
            names.emplace(entry.id, entry.name);
        std::vector<RecordingsPaneAction> rows;
        for (const AccountAction& action : impl.account.actions().meetingActions())
            rows.push_back({action.id, action.name, ActionWords::owner(action).tag,
                            ActionWords::line(action, automatic, names), action.enabled});
        return rows;
    };
    // The subscription is handed to the caller, who decides how long to listen by keeping it.
    links.observeActions = [&impl](std::function<void()> changed) {
        return impl.account.actions().changes().observe(std::move(changed));
    };
    links.reloadActions = [&impl] { return impl.account.actions().reload(); };
    links.refreshAccess = [&impl] { return impl.model.refreshAccess(); };
    // Looks the action up by id when asked, so an action deleted in the meantime leaves the pane
    // and any edit untouched. Neither this nor newAction shows the window, whereas the two links
    // after them do.
    links.editAction = [&impl](const std::string& id) {
        for (const AccountAction& action : impl.account.actions().meetingActions()) {
            if (action.id != id) continue;
            impl.navigation.setPane(SettingsPane::actions);
            // Choosing the Actions pane does not end an edit already open there, so it is cleared
            // by hand before the new target is set.
            impl.navigation.clearActionEditing();
            impl.navigation.setEditing(ActionEditTarget::editing(action));
            return;
        }
    };
    links.newAction = [&impl] {
        impl.navigation.setPane(SettingsPane::actions);
        impl.navigation.clearActionEditing();
        impl.navigation.setEditing(ActionEditTarget::newAction(ActionPlace::meetings));
    };
    links.allActions = [this, &impl] {
        // The filter is set before the pane, so the list is already narrowed to meeting actions
        // when the pane appears.
        impl.navigation.setActionsFilter(ActionPlace::meetings);
        impl.navigation.setPane(SettingsPane::actions);
        // Without this an edit left open would still be showing in place of the list that was
        // asked for.
        impl.navigation.clearActionEditing();
        window_->show();
    };
    links.showIntegrations = [this, &impl] {
        impl.navigation.setPane(SettingsPane::integrations);
        impl.navigation.clearActionEditing();
        window_->show();
    };
    return recordings.makeSettingsPane(links);
}

// Opens the window on the named pane, or on the current one when no name is given. Going from
// general to "usage" changes the pane, the watch reads the month, and the test below is false;
// asking for "usage" while already there triggers no watch, so the month is read here. Either way
// it is read once.
void SettingsModule::showSettings(const std::optional<std::string>& pane) {
    // windDown has emptied window_ by then, so going on would call show on nothing.
    if (woundDown_) return;  // the app is ending
    // A pane asked for is set first (which ends an action's edit unless it is Actions); an unknown one is not. A
    // pane changed here has read the month already (the pane's watch); one shown again reads it now.
    const SettingsPane before = impl_->navigation.pane();
    // A name that does not parse leaves the pane as it was, and the window still opens.
    if (pane)
        if (const auto chosen = settings_pane::parse(*pane)) impl_->navigation.setPane(*chosen);
    if (impl_->navigation.pane() == before) impl_->refreshMonthFor(before);
    window_->show();
}

}  // namespace orvan
