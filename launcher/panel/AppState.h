#pragma once

// AppState: the one state object of the launcher: what the panel shows (mode, query, tab, highlighted row,
// result, error), the action list, the captured context of the current showing, the model lists and the
// launcher's view of the account. It owns the launcher model gateway (`platform`) and, made on first use, the
// app's one account. The views observe it (`changes()`); the panel controller, the keys and the tools read and
// change it. Main thread only.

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

// A published field: every write tells the owner's observers.
template <class T>
class Published {
public:
    Published(Observable& owner, T initial) : owner_(&owner), value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }
    const T* operator->() const { return &value_; }
    Published& operator=(T value) {
        value_ = std::move(value);
        owner_->notify();
        return *this;
    }

private:
    Observable* owner_;
    T value_;
};

// The launcher panel's part in giving focus and text back, as the state calls it (the panel controller).
class LauncherPanelActions {
public:
    virtual ~LauncherPanelActions() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void hideAndReturnFocus() = 0;
    virtual std::optional<RunningApplication> targetApplication() const = 0;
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
    Observable& changes() { return changed_; }
    void setPanel(LauncherPanelActions* panel) { panel_ = panel; }
    void setItemList(LauncherItemList* items) { items_ = items; }
    LauncherPanelActions* panel() const { return panel_; }
    LauncherNeighbours& neighbours() { return neighbours_; }

    // ---- fields (published ones notify on every write) ----
    Published<AppConfig> config;
    Published<std::vector<Action>> library;
    Published<std::string> selectedTab;
    Published<int> selectedIndex;
    Published<std::optional<Action>> activeAction;
    Published<std::string> result;
    Published<std::string> resultModelID;
    Published<std::string> retryModelID;
    std::optional<LLMRequest> lastRequest;
    Published<bool> isSending;
    Published<std::optional<std::string>> errorText;
    Published<CaptureSnapshot> snapshot;
    Published<std::optional<std::string>> launcherError;
    Published<std::map<std::string, std::vector<LLMModel>>> fetchedModels;
    Published<std::set<std::string>> modelsLoading;
    Published<std::map<std::string, std::string>> modelsError;
    Published<std::optional<std::string>> accountError;
    TimePoint lastAccountCheck = kDistantPast;
    bool sessionRestorePending = true;
    bool recoveredResult = false;
    Published<bool> accountBusy;
    Published<std::vector<PlatformAccessAccount>> payerAccounts;
    Published<std::string> selectedPayerID;
    Published<std::string> creditBalance;
    Published<std::string> usageTotal;
    Published<std::vector<PlatformUsageLimit>> monthlyLimits;
    Published<std::optional<std::string>> creditError;
    Published<std::string> recoveryURL;
    Published<std::string> recovery;
    std::optional<std::vector<Action>> serverCatalog;
    Published<std::optional<std::string>> libraryError;
    LauncherCode::Typing codeTyping;
    AccountPhase accountPhase = AccountPhase::restoring;
    std::optional<AccountKey> reauthAccount;
    Published<TimePoint> accessValidUntil;
    Published<std::optional<PlatformModelSpeed>> modelSpeed;
    Published<std::optional<std::string>> speedError;
    Published<int> sessionTick;
    Published<bool> pinned;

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
    void showLauncherMessage(std::optional<std::string> text);
    void backToActions();
    void escapePressed();
    void togglePin();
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
    // Return in the query field: runs the highlighted row, or asks a model with the query when none is listed.
    void submitQuery();
    // The action Return runs with an empty list when the library has no enabled "ask" action.
    static const Action& askAction();

    // ---- the account ----
    void signIn(bool reauthenticate);
    Task<void> checkAccess(bool force);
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
    void setLaunchAtLogin(bool on);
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
    void start();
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
    void signedInDidChange();
    void setAccountSignedIn(bool signedIn);
    std::optional<std::string> clipboardText() const;

    Observable changed_;
    Observable signedInChanged_;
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
