#pragma once

// UsageModel: the time-saved statistics of the signed-in account. Other parts of the app report each use
// that saves the person time (record); the model counts it per day and kind for this machine in a ledger kept
// in the user defaults per account, writes the counts to the account backend a few seconds after the last
// use, and fetches the account's month, which adds the person's other devices. Every figure is computed from
// counts and the account's per-kind estimates, so a changed estimate changes every figure. Main thread only.
//
// Stored values (user defaults):
//   "orvan.usage.v2." + account key          the ledger as JSON data ({"days", "revisions", "unsent"})
//   "orvan.usage.v1." + account key + "|" + month (UTC)   the former per-month counts, read once then removed
//   "orvan.usage.countOnlyWhenUsed"          Boolean; absent or not a Boolean means true
// The account key is the cached session's issuer and subject joined by "|" (escapedAccountKeyText), so that no two
// accounts share a key.

#include <optional>
#include <string>
#include <string_view>

#include "account/usage/UsageAccount.h"
#include "base/Observable.h"
#include "base/async/Clock.h"
#include "base/async/Executor.h"
#include "base/async/TaskScope.h"
#include "core/service/TimeSaved.h"
#include "core/service/TimeSavedCalls.h"

namespace orvan {

class UserDefaults;

class UsageModel {
public:
    // `loop` is the main loop, on which the delayed sends run; `calendar` decides day and month keys.
    UsageModel(UsageAccount& account, UsageSettings& settings, UserDefaults& defaults, Clock& clock, Executor& loop,
               TimeSaved::Calendar calendar = TimeSaved::Calendar::current());
    ~UsageModel();
    UsageModel(const UsageModel&) = delete;
    UsageModel& operator=(const UsageModel&) = delete;

    // Counts one use on today's day and schedules a send 5 s later (a newer use moves it on). Returns at
    // once and never fails; while nobody is signed in the event is dropped.
    void record(const TimeSaved::Event& event);

    // With it on (the default) a chat counts when one of its answers is used; with it off each finished
    // chat turn counts and using answers counts nothing.
    bool countOnlyWhenUsed() const;
    // Stores the setting and announces a change.
    void setCountOnlyWhenUsed(bool on);

    // The account's current month as last fetched; none until a fetch succeeds.
    const std::optional<OrvanBackend::TimeSavedMonth>& month() const { return month_; }
    // This machine's per-day counts for the signed-in account.
    const TimeSaved::Ledger& ledger() const { return ledger_; }
    // This month's counts of all the person's devices: the other devices from the fetched month, this one
    // from the ledger (so counts not sent yet show at once).
    TimeSaved::Counts monthCounts() const;
    // "<time> saved · <n> actions" of monthCounts under the account's estimates ("2 h 5 m saved · 42 actions").
    std::string summary() const;
    // The estimates in force: the account's, or none.
    TimeSaved::Counts estimates() const { return settings_.estimates(); }
    // Today's day key in the model's calendar.
    std::string today() const;

    // Reloads the ledger and fetches the current month (a failed fetch keeps the last month).
    Task<void> refresh();
    // Deletes the account's counts on every device, then empties the ledger and fetches the month. When the
    // backend does not confirm the reset, the ledger stays as it was and problem() says so.
    Task<void> reset();
    // Why the last reset did not go through; cleared when a reset starts.
    const std::optional<std::string>& problem() const { return problem_; }

    // Announced after the month, the ledger, the problem or the setting change.
    const Observable& changes() const { return changes_; }

    // The ledger's key for an account, and the former per-month key.
    static std::string storageKey(const CachedSession& session);
    static std::string formerKey(const CachedSession& session, std::string_view month);

    static constexpr const char* kCountOnlyWhenUsedKey = "orvan.usage.countOnlyWhenUsed";
    static constexpr double kSendDelaySeconds = 5;
    // Days older than this that are sent leave the ledger after a send.
    static constexpr int kKeptDays = 62;
    static constexpr const char* kResetProblem =
        "The statistics couldn't be reset. Check your connection and try again.";

private:
    void add(const TimeSaved::Event& event);
    std::optional<std::string> currentKey() const;
    // Makes the ledger in memory the signed-in account's (see the header comment for what is read).
    void load();
    void save();
    void store(const std::string& key, const TimeSaved::Ledger& ledger);
    void setLedger(TimeSaved::Ledger ledger, std::optional<std::string> key);
    // The send runs for the account whose key was current when it was scheduled, and only while it still is.
    void scheduleSend(std::string key);
    Task<void> sendLater(std::string key);
    Task<void> send(std::string key);
    Task<void> fetchMonth();

    UsageAccount& account_;
    UsageSettings& settings_;
    UserDefaults& defaults_;
    Clock& clock_;
    TimeSaved::Calendar calendar_;
    std::optional<OrvanBackend::TimeSavedMonth> month_;
    TimeSaved::Ledger ledger_;
    std::optional<std::string> ledgerKey_;  // whose ledger is in memory
    std::optional<std::string> problem_;
    Observable changes_;
    TaskHandle<void> sending_;
    TaskScope tasks_;  // last: its tasks end before the rest goes
};

}  // namespace orvan
