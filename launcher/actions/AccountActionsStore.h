#pragma once

// The app's one copy of the actions the signed-in person keeps in the account (every place), and the only
// way the app changes one. It loads them from the backend's actions interface, keeps a cache file per
// account so that lists show at once after a start, and after every change reloads and asks the launcher to
// rebuild its action list; after every successful load it moves this computer's former local action switches
// onto the account. Main thread only: views observe `changes()`.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/Observable.h"
#include "base/async/Task.h"
#include "core/actions/AccountAction.h"
#include "core/actions/ActionDraft.h"
#include "core/service/OrvanBackend.h"
#include "launcher/foundation/LauncherAction.h"
#include "launcher/foundation/LauncherConfiguration.h"

namespace orvan {

class Executor;

// What the store asks of the launcher state.
class AccountActionsLauncher {
public:
    virtual ~AccountActionsLauncher() = default;
    // The launcher configuration's local overrides as they are now.
    virtual std::map<std::string, AppConfig::ActionOverride> actionOverrides() const = 0;
    // Clears the enabled switch and the hotkey of one local override and saves the configuration.
    virtual void updateActionOverride(const std::string& key) = 0;
    // Refreshes the launcher's action list (forced); not awaited.
    virtual void refreshActionLibrary() = 0;
};

class AccountActionsStore {
public:
    // The signed-in account's saved session, as far as the store reads it.
    struct Session {
        std::string issuer;
        std::string subject;
        std::optional<std::string> deviceID;
    };
    // What the store reads of the account at the moment of use.
    struct Account {
        std::function<std::optional<Session>()> session;
        // The current device token (none while signed out).
        std::function<Task<std::optional<std::string>>()> deviceToken;
        // The account's backend client (none while there is no account).
        std::function<std::optional<OrvanBackend>()> backend;
    };

    // Thrown by save when the action was saved but its preference change was then refused.
    class SavedThenRefused : public Error {
    public:
        SavedThenRefused(AccountAction saved, std::exception_ptr cause);
        AccountAction saved;
        std::exception_ptr cause;
    };

    static constexpr std::string_view kSwitchFailed = "This couldn’t be saved. Check your connection and try again.";
    // A cache file larger than this is not read.
    static constexpr std::size_t kCacheLimit = 32 * 1024 * 1024;

    // `folder` holds the cache files (the app's data folder + "Actions"); `launcher` may be null.
    AccountActionsStore(Account account, std::filesystem::path folder, AccountActionsLauncher* launcher,
                        Executor& loop);
    ~AccountActionsStore();
    AccountActionsStore(const AccountActionsStore&) = delete;
    AccountActionsStore& operator=(const AccountActionsStore&) = delete;

    const std::vector<AccountAction>& actions() const;
    bool loaded() const;
    bool failed() const;
    const std::optional<std::string>& problem() const;
    const Observable& changes() const;

    // Loads the actions; concurrent calls share one load. Never fails.
    Task<void> reload();

    std::vector<AccountAction> macActions() const;
    std::vector<AccountAction> meetingActions() const;
    // The Mac actions in the launcher's form, in the store's order.
    std::vector<Action> launcherActions() const;
    std::optional<std::string> model(const std::string& id) const;
    std::optional<std::string> shortcut(const std::string& id) const;
    std::optional<std::string> basedOnID(const std::string& id) const;
    std::string usageKey(const std::string& id) const;
    // The Mac action whose shortcut is this normal form, if any (switched-off ones too).
    std::optional<std::string> actionForShortcut(const std::string& normalForm) const;

    // Makes a new action, edits one or makes the person's copy, then sets the preference changes. Throws
    // the call's error, or SavedThenRefused when only the preference was refused.
    Task<AccountAction> save(std::optional<AccountAction> existing, ActionPlace place, ActionDraft draft,
                             std::int64_t expectedRevision, std::string key);
    // On at once in the list, then on the service; a refusal rolls back and sets `problem`. Never fails.
    Task<void> setEnabled(AccountAction action, bool enabled);
    Task<AccountAction> resetAction(AccountAction action);
    Task<AccountAction> duplicate(AccountAction action, ActionPlace to, std::string key);
    Task<void> remove(AccountAction action);
    Task<AccountAction> fetch(std::string id);
    // Forgets everything of the ended account, and its cache file.
    void reset();
    // Waits until the cache file work asked for so far is done (tests, quitting). Not on the files' thread.
    void flushCacheFiles();

    // The account's cache key ("issuer|subject", else "signed-out") and its file.
    std::string cacheKey() const;
    std::filesystem::path cacheURL(const std::string& key) const;
    static std::string cacheFileName(const std::string& key);

    struct State;

private:
    std::shared_ptr<State> state_;
};

// One account Mac action in the launcher's form.
Action launcherAction(const AccountAction& action);

}  // namespace orvan
