#pragma once

// AppState: the one state object of the launcher: what the panel shows (mode, query, tab, highlighted row,
// result, error), the action list, the captured context of the current showing, the model lists and the
// launcher's view of the account. It owns the launcher model gateway (`platform`) and, made on first use, the
// app's one account. The views read it and observe it (`changes()`); the panel controller, the keys, the tools
// and the views change it only through its operations, which keep its rules here. Main thread only.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "account/session/AccountStates.h"
#include "base/Observable.h"
#include "base/Time.h"
#include "base/async/Spawn.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "core/jobs/Job.h"
#include "launcher/foundation/LauncherAction.h"
#include "launcher/foundation/LauncherCode.h"
#include "launcher/foundation/LauncherConfiguration.h"
#include "launcher/foundation/OrvanEnvironment.h"
#include "launcher/gateway/GatewayModels.h"
#include "launcher/gateway/LLMRequest.h"
#include "launcher/gateway/ModelSpeedTable.h"
#include "launcher/gateway/OperationPolling.h"
#include "launcher/gateway/PlatformAccess.h"
#include "launcher/gateway/PlatformRunStore.h"
#include "launcher/panel/CaptureSnapshot.h"
#include "launcher/panel/LauncherNeighbours.h"
#include "os/loginitem/LoginItemService.h"

namespace orvan {

class Clock;
class HTTPTransport;
class LoginItemService;
class OrvanAccount;
class Pasteboard;
class PlatformProvider;
class RunLoop;
class UserDefaults;

// The process-wide count of launcher interactions (a run, a tool or tab opened, a show or hide, back to the
// list). Work that must not act after the user moved on notes the value when it starts and drops its result
// when the value has changed. Main thread only.
struct LauncherGeneration {
    static std::uint64_t value();
    static void raise();
};

// The launcher panel's part in giving focus and text back, as the state calls it (the panel controller).
class LauncherPanelActions {
public:
    virtual ~LauncherPanelActions() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void hideAndReturnFocus() = 0;
    virtual std::optional<RunningApplication> targetApplication() const = 0;
    // The app's process has ended or its window has closed since it was seen.
    virtual bool hasClosed(const RunningApplication& app) const = 0;
    virtual void insert(std::string text, CaptureSnapshot snapshot) = 0;
    virtual void returnFocus(std::optional<RunningApplication> app, std::optional<FocusSnapshot> focus) = 0;
};

// The app's services that follow the account: started when the account becomes signed in, stopped and reset
// when it is signed out, reconnected when its device token is replaced. They follow the account's own phase;
// a refusal by the platform only puts the launcher on its sign-in screen.
class AccountBoundServices {
public:
    virtual ~AccountBoundServices() = default;
    virtual void accountSignedIn() = 0;
    virtual void accountSignedOut() = 0;
    virtual void deviceTokenReplaced() = 0;
};

// The rows of the actions screen (actions and installed applications), as the layer that knows the
// applications keeps them for the state: how many the query shows, and running one of them.
class LauncherItemList {
public:
    virtual ~LauncherItemList() = default;
    virtual std::size_t visibleCount() const = 0;
    // Runs the visible row at `index` (an index past the end runs the last row).
    virtual void runVisible(std::size_t index) = 0;
};

namespace testing {
class AppStateStage;
}

class AppState : public std::enable_shared_from_this<AppState> {
public:
    // The screen the panel shows.
    enum class Mode {
        actions,
        files,
        clipboard,
        characters,
        calculator,
        chat,
        result,
        error,
        permission,
        nokey,
        secure
    };

    // The model gateway's operations a run uses. Every member defaults to the launcher's PlatformProvider.
    struct RunGateway {
        std::function<bool()> signedIn;
        std::function<Task<std::vector<LLMModel>>(bool force)> listModels;
        std::function<AnswerStream(LLMRequest request, std::optional<std::string> actionID)> stream;
        std::function<AnswerStream(PlatformRun run)> resume;
        std::function<Task<std::vector<PlatformRun>>()> pendingRuns;
    };

    struct Options {
        RunLoop* loop = nullptr;                     // default RunLoop::main()
        Clock* clock = nullptr;                      // default: the loop's clock
        std::shared_ptr<PlatformProvider> platform;  // required
        // Makes the app's one account over `platform`, on first use of account().
        std::function<std::shared_ptr<OrvanAccount>()> makeAccount;
        std::shared_ptr<UserDefaults> defaults;  // default: the standard user defaults
        Pasteboard* pasteboard = nullptr;        // the clipboard an action may read its input from
        LauncherNeighbours neighbours;
        RunGateway gateway;  // members left empty go to `platform`
        // Whether the app may read the front app and type into it (asked off the main loop).
        std::function<bool()> accessibilityTrusted;
        AccountBoundServices* services = nullptr;
        // Opens an address in the person's browser.
        std::function<void(const std::string& url)> openURL;
        std::shared_ptr<LoginItemService> loginItems;
        // Applies "light", "dark" or anything else (the desktop's own) to the whole app.
        std::function<void(const std::string& appearance)> setAppearance;
        // Where the shared action library is fetched (default: the shared HTTP session).
        std::shared_ptr<HTTPTransport> libraryTransport;
        OrvanEnvironment environment = OrvanEnvironment::current();
    };

    static std::shared_ptr<AppState> create(Options options);
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Told after any published field changed.
    const Observable& changes() const { return changed_; }
    void setPanel(LauncherPanelActions* panel) { panel_ = panel; }
    void setItemList(LauncherItemList* items) { items_ = items; }
    // The item list's rows changed (what the state reads of it, its visible count, with them): tells changes().
    void itemListChanged() { changed_.notify(); }
    LauncherPanelActions* panel() const { return panel_; }
    LauncherNeighbours& neighbours() { return neighbours_; }

    // ---- what the launcher shows: read here, changed only by the operations below; `changes()` tells ----
    const AppConfig& config() const { return config_.get(); }
    // The action list: the catalogue or the account's actions, with the configuration's overrides.
    const std::vector<Action>& library() const { return library_.get(); }
    const std::string& selectedTab() const { return selectedTab_.get(); }
    // The highlighted row of the list.
    int selectedIndex() const { return selectedIndex_.get(); }
    const std::optional<Action>& activeAction() const { return activeAction_.get(); }
    // The answer of the run on screen, as far as it has streamed.
    const std::string& result() const { return result_.get(); }
    const std::string& resultModelID() const { return resultModelID_.get(); }
    // The model Retry asks (empty: the configured one).
    const std::string& retryModelID() const { return retryModelID_.get(); }
    // The request of the run on screen, which Retry and Continue ask again.
    const std::optional<LLMRequest>& lastRequest() const { return lastRequest_; }
    bool isSending() const { return isSending_.get(); }
    // The answer on screen is an interrupted run taken over after a restart (the next show keeps it).
    bool recoveredResult() const { return recoveredResult_; }
    const std::optional<std::string>& errorText() const { return errorText_.get(); }
    // The context the actions work on: what was captured from the app the panel was shown over.
    const CaptureSnapshot& snapshot() const { return snapshot_.get(); }
    // The message line of the action list.
    const std::optional<std::string>& launcherError() const { return launcherError_.get(); }
    const std::map<std::string, std::vector<LLMModel>>& fetchedModels() const { return fetchedModels_.get(); }
    const std::set<std::string>& modelsLoading() const { return modelsLoading_.get(); }
    const std::map<std::string, std::string>& modelsError() const { return modelsError_.get(); }
    const std::optional<std::string>& accountError() const { return accountError_.get(); }
    // Until the stored session was restored at start (or a sign-in or sign-out overtook the restore).
    bool sessionRestorePending() const { return sessionRestorePending_; }
    bool accountBusy() const { return accountBusy_.get(); }
    const std::vector<PlatformAccessAccount>& payerAccounts() const { return payerAccounts_.get(); }
    const std::string& selectedPayerID() const { return selectedPayerID_.get(); }
    const std::string& creditBalance() const { return creditBalance_.get(); }
    const std::string& usageTotal() const { return usageTotal_.get(); }
    const std::vector<PlatformUsageLimit>& monthlyLimits() const { return monthlyLimits_.get(); }
    const std::optional<std::string>& creditError() const { return creditError_.get(); }
    const std::string& recoveryURL() const { return recoveryURL_.get(); }
    // The error screen's way out: "retry", "continue", "request", "portal", "signin", "reauth" or "models".
    const std::string& recovery() const { return recovery_.get(); }
    const std::optional<std::string>& libraryError() const { return libraryError_.get(); }
    TimePoint accessValidUntil() const { return accessValidUntil_.get(); }
    const std::optional<PlatformModelSpeed>& modelSpeed() const { return modelSpeed_.get(); }
    const std::optional<std::string>& speedError() const { return speedError_.get(); }
    // The count of showing sessions: it moves when the panel is shown or takes the focus, a tab or tool opens,
    // the list is returned to or a screen area becomes the context. The views put the focus back in their
    // fields when it moves.
    int sessionTick() const { return sessionTick_.get(); }
    bool pinned() const { return pinned_.get(); }

    const std::string& query() const { return query_; }
    // An empty text also forgets the typed-code progress.
    void setQuery(std::string text);
    Mode mode() const { return mode_; }
    // A new mode unpins the panel unless pinning is allowed in the new state.
    void setMode(Mode mode);
    bool signedIn() const { return signedIn_; }
    // The launcher's account switch. (The app-wide reaction to a change hangs off `observeSignedIn`.)
    void setSignedIn(bool signedIn);
    [[nodiscard]] Observable::Subscription observeSignedIn(std::function<void()> changed) {
        return signedInChanged_.observe(std::move(changed));
    }

    const std::shared_ptr<PlatformProvider>& platform() const { return platform_; }
    // The app's one account, made on first use.
    const std::shared_ptr<OrvanAccount>& account();
    ConfigStore& configStore() { return *configStore_; }

    // ---- derived values ----
    // Signed in, on a result, an error, or a chat that is not blank.
    bool canPin() const;
    // The models of the launcher's list that fit the active action's use; empty without an active action.
    std::vector<LLMModel> retryModels() const;
    // The usable chat models of the platform's list (provider "tallwick"), in list order.
    std::vector<LLMModel> chatModels() const;

    // ---- showing and stepping back ----
    bool requireSignIn();
    void prepareForShow();
    // The panel is on screen (a new showing, or shown again over its state): the views take the focus.
    void panelShown();
    // The panel window took the keyboard focus: the views put it back in their fields.
    void panelFocused();
    // The panel went off the screen (Escape, a click elsewhere, an insert): its showing ended.
    void panelHidden();
    // Told after each end of a showing.
    [[nodiscard]] Observable::Subscription observePanelHidden(std::function<void()> hidden) {
        return panelHidden_.observe(std::move(hidden));
    }
    // A fresh capture of the app the panel is shown over becomes what the actions work on.
    void useCapture(CaptureSnapshot snapshot);
    // Windows of other apps closed. When the app the capture came from went with them (`sourceClosed`), the
    // capture keeps no app, focus or selection of it (a copy stays); those watching are told either way.
    void applicationsClosed(bool sourceClosed);
    [[nodiscard]] Observable::Subscription observeApplicationsClosed(std::function<void()> closed) {
        return applicationsClosed_.observe(std::move(closed));
    }
    // A screen area the person chose becomes what the actions work on: the list starts at its top again and
    // the views take the focus.
    void useScreenArea(CaptureSnapshot context);
    // A text handed over from outside (a link that names an action) stands as the selection.
    void takeSelectedText(std::string text);
    void showLauncherMessage(std::optional<std::string> text);
    void backToActions();
    // Back to the action list on the Quick tab, even when the tab strip hides it (the chat tab's way back).
    void backToQuickTab();
    void escapePressed();
    void togglePin();
    // Lets the panel go when it hides or the chat no longer holds it.
    void unpin();
    // Puts the highlight on a row of the list (a click, or a link that names an action).
    void highlight(int index);
    // Moves the highlight through the action list.
    void moveSelection(int step);
    // Moves to the previous (-1) or next (+1) visible tab.
    void switchTab(int step);
    // The tabs shown in the tab strip: the built-in catalogue (Quick, then the tools) without the hidden ones.
    std::vector<std::string> visibleTabIDs() const;
    void openClipboardHistory(std::optional<RunningApplication> target);
    // A fresh capture of the app the launcher acts on.
    CaptureSnapshot freshSnapshot();
    // Switches to a tab or tool by its id (signed out: the sign-in screen).
    void openTool(const std::string& id);
    void openFilesTab();

    // ---- the query and the list ----
    // The query trimmed of spaces and tabs (not line breaks) and lower-cased: what the lists match.
    std::string searchText() const;
    // The enabled actions of the library the Quick tab shows for the query; none on other tabs.
    std::vector<Action> visibleActions() const;
    // After every change of the query: the highlight goes to the first row, the message line clears, and a
    // two-letter code typed key by key opens its tool or runs its action.
    void queryChanged();
    // Says on the list's message line why a row did nothing (until the query changes).
    void showListError(std::string message);
    // Return in the query field: runs the highlighted row, or asks a model with the query when none is listed.
    void submitQuery();
    // The action Return runs with an empty list when the library has no enabled "ask" action.
    static const Action& askAction();

    // ---- the account ----
    void signIn(bool reauthenticate);
    Task<void> checkAccess(bool force);
    // checkAccess as a task of the state's own, so that it ends with the state (the app asks at start).
    void refreshAccess(bool force) { tasks_.spawn(checkAccess(force)); }
    std::optional<PlatformAccessAccount> selectedPayer() const;
    bool teamFeaturesActive() const;
    void handleAccountCheckFailure(std::exception_ptr error);
    // The account's sign-in failure as the launcher shows it.
    static std::optional<std::string> failureText(const std::optional<SignInFailure>& failure);
    Task<void> restoreSession();
    void accountChanged();
    void accountsChanged();
    void handleDeviceTokenReplaced();
    // The payer's models, model speed, credit, usage and limits; each failure shows in its own field.
    Task<void> refreshPayerDetails();
    // Reloads the platform's model list; a text or image model is chosen when none is configured.
    Task<void> loadModels();
    void selectModel(const std::string& modelID, ActionModelUse use);

    // ---- the action list ----
    // The account's Mac actions, else the shared action library for macOS with the local overrides; a failed
    // or empty refresh keeps the last list and only says why.
    Task<void> refreshActionLibrary(bool force);
    // The same, forced, as a task of the state's own (the account's actions ask for it after each change).
    void refreshLibraryInBackground() { tasks_.spawn(refreshActionLibrary(true)); }
    // The app is ending: the state's own tasks end now (they may run the main loop meanwhile), and later ones
    // start cancelled.
    void endTasks() { tasks_.close(); }
    // Clears the local switch and shortcut of an action whose account copy now carries them.
    void updateActionOverride(const std::string& actionID);

    // ---- settings actions ----
    // Stores the switch and writes or removes the login item; the item is read again after the change.
    void setLaunchAtLogin(bool on);
    // Whether the desktop starts the app at login: the login item's last read status (off until the first
    // read lands), or the switch where the app has no login item.
    bool launchesAtLogin() const;
    // The login item's status as last read; none before the first read, or without a login item.
    const std::optional<LoginItemStatus>& loginItemStatus() const { return loginItemStatus_.get(); }
    // Reads the login item again, off the loop; `changes()` tells when the status lands.
    void refreshLoginItem();
    // The theme choice ("dark", "light", "system"): set in the configuration, not yet stored or applied.
    void setAppearance(std::string appearance);
    void applyAppearance();
    void saveConfig();
    void signOut();
    // The recovery button of the error screen.
    std::string recoveryTitle() const;
    void performRecovery();

    // ---- runs ----
    void run(const Action& action);
    void perform(Action action, std::optional<LLMRequest> request, std::string startText);
    // Takes over an interrupted run if there is one: true when it did, or when it blocked the run because the
    // kept runs cannot be read.
    Task<bool> resumeInterruptedRun();
    // Forgets the interrupted run on screen (its kept file goes) and returns to the action list.
    void discardInterruptedRun();
    void retry();
    // The model the next Retry asks; the configured default models stay as they are.
    void chooseRetryModel(std::string modelID);
    void continueReply();
    void cancelRun();
    // Publishes a stream of answer pieces into `result`, at most every 33 ms and once at the end. Fails with
    // the stream's error or with cancellation; a cancelled call publishes nothing more.
    Task<void> streamAnswer(AnswerStream stream, std::string startText);
    // The launcher's sentence for any error.
    static std::string message(std::exception_ptr error);
    // Turns a failed run into the error screen (`resumed`: the run taken over after a restart). Returns
    // whether the model list should be reloaded.
    bool handleRunFailure(std::exception_ptr error, bool resumed);
    // Hands the finished result to the front app: copy, or insert through a paste.
    void deliverResult(ActionOutputMode mode);

    // Whether the app may read the front app and type into it, as last checked (refreshed off the loop).
    bool accessibilityTrusted() const { return trusted_.load(); }
    void setAccessibilityTrusted(bool trusted) { trusted_ = trusted; }
    // Asks again, off the main loop.
    void refreshAccessibilityTrust();
    // Asks again off the main loop and answers with what it found (kept as the last answer too).
    Task<bool> recheckAccessibilityTrust();

    // The synthetic action of an interrupted run whose action is not in the list.
    static Action recoveredAction();
    static constexpr std::string_view kImageNeededMessage =
        "This action needs an image. Copy or screenshot one, then try again.";
    static constexpr std::string_view kRunsUnreadableMessage =
        "Orvan couldn’t read its interrupted run. Resolve the local storage issue before starting another request.";

    RunLoop& loop() const { return *loop_; }
    Clock& clock() const { return *clock_; }
    const TaskHandle<void>& currentRun() const { return currentRun_; }

private:
    struct Token {};

public:
    AppState(Token, Options options);

private:
    friend class testing::AppStateStage;

    void start();
    // A new showing session: the tick moves.
    void nextSession();
    // The tasks below run in `tasks_`, which ends them before the state goes: they may use `this`.
    Task<void> runTask(Action action, std::optional<LLMRequest> request, CaptureSnapshot snapshot, std::string query,
                       AppConfig config, std::string startText);
    Task<void> recoveryTask(PlatformRun run);
    Task<void> publishTicks(std::shared_ptr<std::string> box);
    Task<void> runAfterRecoveryCheck(Action action);
    Task<void> retryAfterRecoveryCheck();
    Task<void> checkTrust();
    Task<void> monitorAccess();
    Task<void> afterSignIn();
    Task<void> retryAfterReauth();
    Task<void> signOutBody();
    Task<void> loginItemChange(bool on);
    Task<void> readLoginItem();
    void signedInDidChange();
    void setAccountSignedIn(bool signedIn);
    std::optional<std::string> clipboardText() const;

    Observable changed_;
    Observable signedInChanged_;
    Observable panelHidden_;
    Observable applicationsClosed_;

    // The fields read above; every write of a published one (a value with observers) tells `changed_`.
    ObservableValue<AppConfig> config_;
    ObservableValue<std::vector<Action>> library_;
    ObservableValue<std::string> selectedTab_;
    ObservableValue<int> selectedIndex_;
    ObservableValue<std::optional<Action>> activeAction_;
    ObservableValue<std::string> result_;
    ObservableValue<std::string> resultModelID_;
    ObservableValue<std::string> retryModelID_;
    std::optional<LLMRequest> lastRequest_;
    ObservableValue<bool> isSending_;
    ObservableValue<std::optional<std::string>> errorText_;
    ObservableValue<CaptureSnapshot> snapshot_;
    ObservableValue<std::optional<std::string>> launcherError_;
    ObservableValue<std::map<std::string, std::vector<LLMModel>>> fetchedModels_;
    ObservableValue<std::set<std::string>> modelsLoading_;
    ObservableValue<std::map<std::string, std::string>> modelsError_;
    ObservableValue<std::optional<std::string>> accountError_;
    TimePoint lastAccountCheck_ = kDistantPast;
    bool sessionRestorePending_ = true;
    bool recoveredResult_ = false;
    ObservableValue<bool> accountBusy_;
    ObservableValue<std::vector<PlatformAccessAccount>> payerAccounts_;
    ObservableValue<std::string> selectedPayerID_;
    ObservableValue<std::string> creditBalance_;
    ObservableValue<std::string> usageTotal_;
    ObservableValue<std::vector<PlatformUsageLimit>> monthlyLimits_;
    ObservableValue<std::optional<std::string>> creditError_;
    ObservableValue<std::string> recoveryURL_;
    ObservableValue<std::string> recovery_;
    std::optional<std::vector<Action>> serverCatalog_;
    ObservableValue<std::optional<std::string>> libraryError_;
    LauncherCode::Typing codeTyping_;
    AccountPhase accountPhase_ = AccountPhase::restoring;
    std::optional<AccountKey> reauthAccount_;
    ObservableValue<TimePoint> accessValidUntil_;
    ObservableValue<std::optional<PlatformModelSpeed>> modelSpeed_;
    ObservableValue<std::optional<std::string>> speedError_;
    ObservableValue<int> sessionTick_;
    ObservableValue<bool> pinned_;
    ObservableValue<std::optional<LoginItemStatus>> loginItemStatus_;
    std::uint64_t loginItemTicket_ = 0;  // the latest read or change: an earlier one that lands later is stale
    std::vector<Observable::Subscription> publishedWrites_;  // each published field's writes, told on to `changed_`

    RunLoop* loop_;
    Clock* clock_;
    std::shared_ptr<PlatformProvider> platform_;
    std::function<std::shared_ptr<OrvanAccount>()> makeAccount_;
    std::shared_ptr<OrvanAccount> account_;
    bool accountMade_ = false;
    std::shared_ptr<UserDefaults> defaults_;
    std::unique_ptr<ConfigStore> configStore_;
    Pasteboard* pasteboard_;
    LauncherNeighbours neighbours_;
    RunGateway gateway_;
    std::function<bool()> trustCheck_;
    std::atomic<bool> trusted_{false};
    LauncherPanelActions* panel_ = nullptr;
    LauncherItemList* items_ = nullptr;

    std::string query_;
    Mode mode_ = Mode::actions;
    bool signedIn_ = false;
    TaskHandle<void> currentRun_;
    AccountBoundServices* services_;
    std::function<void(const std::string&)> openURL_;
    std::shared_ptr<LoginItemService> loginItems_;
    std::shared_ptr<HTTPTransport> libraryTransport_;
    OrvanEnvironment environment_;
    std::function<void(const std::string&)> setAppearance_;
    Observable::Subscription accountSubscription_;
    bool accountSignedIn_ = false;
    bool signingOut_ = false;

    // The check for an interrupted run before a run or a retry starts.
    TaskHandle<void> starting_;
    // The interrupted run on screen, while it is taken over.
    std::optional<PlatformRun> recoveredRun_;
    TaskScope tasks_;  // last: its tasks end before the rest of the state goes
};

std::string_view toString(AppState::Mode mode);

}  // namespace orvan
