/*
 * Counts uses in a ledger per account, sends them to the backend after a pause and sums the month
 * over the account's devices. A use goes from record through add, which loads, changes and saves
 * the ledger and then schedules a send; the send merges the backend's answer and refreshes the
 * month. ledgerKey_ names the account that the ledger in memory belongs to. The sign-in can change
 * during any wait, so the account key is compared again before an awaited result is kept.
 */
#include "account/usage/UsageModel.h"

#include <chrono>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "account/session/EventStreamValues.h"
#include "base/Json.h"
#include "base/Text.h"
#include "base/UUID.h"
#include "base/async/Attempt.h"
#include "base/async/Cancellation.h"
#include "base/async/Sleep.h"
#include "os/defaults/UserDefaults.h"
#include "os/log/Log.h"

namespace orvan {

namespace {

constexpr const char* kLedgerPrefix = "orvan.usage.v2.";
constexpr const char* kFormerPrefix = "orvan.usage.v1.";

// The day key `days` calendar days before a day key; none when the key is not a date.
std::optional<std::string> daysBefore(const std::string& dayKey, int days) {
    int y = 0;
    unsigned m = 0;
    unsigned d = 0;
    if (std::sscanf(dayKey.c_str(), "%d-%u-%u", &y, &m, &d) != 3) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
    if (!date.ok()) return std::nullopt;
    // Counting in whole days carries over month and year ends: one day before 2024-03-01 is
    // 2024-02-29. A date that does not exist, such as 2023-02-30, was turned away above.
    const std::chrono::year_month_day earlier{std::chrono::sys_days(date) - std::chrono::days(days)};
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(earlier.year()),
                  static_cast<unsigned>(earlier.month()), static_cast<unsigned>(earlier.day()));
    return std::string(buffer);
}

// Absent data, text that is not JSON and JSON of another shape all give none, so load treats them
// alike.
template <class T>
std::optional<T> decodeData(const std::optional<Bytes>& data) {
    if (!data) return std::nullopt;
    const std::optional<nlohmann::json> json = tryParseJson(*data);
    if (!json) return std::nullopt;
    try {
        return jsonDecode<T>(*json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

const Logger& usageLog() {
    static const Logger logger = log::category("account");
    return logger;
}

}  // namespace

UsageModel::UsageModel(UsageAccount& account, UsageSettings& settings, UserDefaults& defaults, Clock& clock,
                       Executor& loop, TimeSaved::Calendar calendar)
    : account_(account),
      settings_(settings),
      defaults_(defaults),
      clock_(clock),
      calendar_(std::move(calendar)),
      tasks_(loop) {
    // This can already write: a signed-in account without a readable ledger gets a new one stored.
    load();
}

UsageModel::~UsageModel() = default;

// Issuer "acme" and subject "u1" give "orvan.usage.v2.acme|u1".
std::string UsageModel::storageKey(const CachedSession& session) { return perAccountKey(kLedgerPrefix, session); }

std::string UsageModel::formerKey(const CachedSession& session, std::string_view month) {
    return perAccountKey(kFormerPrefix, session) + "|" + std::string(month);
}

std::optional<std::string> UsageModel::currentKey() const {
    const std::optional<CachedSession> session = account_.session();
    if (!session) return std::nullopt;
    return storageKey(*session);
}

std::string UsageModel::today() const { return TimeSaved::day(clock_.wallNow(), calendar_); }

// Counts as on until the person has chosen.
bool UsageModel::countOnlyWhenUsed() const { return defaults_.boolValue(kCountOnlyWhenUsedKey).value_or(true); }

void UsageModel::setCountOnlyWhenUsed(bool on) {
    defaults_.set(kCountOnlyWhenUsedKey, on);
    changes_.notify();
}

void UsageModel::record(const TimeSaved::Event& event) {
    // The callers count a use on their way and go on: nothing of this may reach them.
    try {
        add(event);
    } catch (const std::exception& error) {
        usageLog().error("time saved: a use was not counted: %{public}s", error.what());
    }
}

void UsageModel::add(const TimeSaved::Event& event) {
    const bool onlyWhenUsed = countOnlyWhenUsed();
    if (std::holds_alternative<TimeSaved::Event::AnswerUsed>(event.value) && !onlyWhenUsed) return;
    TimeSaved::Event counted = event;
    if (auto* finished = std::get_if<TimeSaved::Event::ChatFinished>(&counted.value)) {
        // The event is copied so that the current setting can travel with it into
        // TimeSaved::count, whatever the caller had filled in.
        finished->countOnlyWhenUsed = onlyWhenUsed;
    }
    const auto kindCount = TimeSaved::count(counted);
    if (!kindCount) return;
    const std::optional<std::string> key = currentKey();
    if (!key) return;
    // The ledger in memory may still be that of an earlier sign-in; after this it belongs to
    // `key`, and the count is added to the right account.
    load();
    // Changed as a copy, so setLedger can compare it with the old ledger and notify only when they
    // differ.
    TimeSaved::Ledger ledger = ledger_;
    ledger.record(kindCount->first, kindCount->second, today());
    setLedger(std::move(ledger), key);
    save();
    scheduleSend(*key);
}

void UsageModel::setLedger(TimeSaved::Ledger ledger, std::optional<std::string> key) {
    // Set before the comparison, because two accounts can have equal ledgers, both empty for
    // instance: the owner changes then although there is nothing to announce.
    ledgerKey_ = std::move(key);
    if (ledger == ledger_) return;
    ledger_ = std::move(ledger);
    changes_.notify();
}

void UsageModel::load() {
    const std::optional<CachedSession> session = account_.session();
    if (!session) {
        // Empties the ledger in memory only; what is stored for the account stays for its next
        // sign-in.
        setLedger({}, std::nullopt);
        return;
    }
    const std::string key = storageKey(*session);
    if (auto stored = decodeData<TimeSaved::Ledger>(defaults_.data(key))) {
        setLedger(std::move(*stored), key);
        return;
    }
    TimeSaved::Ledger fresh;
    // The former counts are looked up by the month in UTC, whereas they are adopted under today's
    // day in the model's own calendar.
    const std::string former = formerKey(*session, TimeSaved::month(TimeSaved::day(clock_.wallNow(), {"UTC", ""})));
    if (auto counts = decodeData<TimeSaved::Counts>(defaults_.data(former))) {
        fresh.adopt(*counts, today());
        // Removed so that the same counts are not adopted a second time.
        defaults_.remove(former);
    }
    setLedger(std::move(fresh), key);
    save();
}

void UsageModel::save() {
    if (ledgerKey_) store(*ledgerKey_, ledger_);
}

void UsageModel::store(const std::string& key, const TimeSaved::Ledger& ledger) {
    try {
        const std::string text = nlohmann::json(ledger).dump();
        defaults_.set(key, Bytes(text.begin(), text.end()));
    } catch (const std::exception&) {
        // Nothing is written; the ledger in memory keeps the counts.
    }
}

void UsageModel::scheduleSend(std::string key) {
    // Each new use restarts the wait, so a quick run of uses leads to one send. Counts of a
    // cancelled send are still in the ledger's unsent part and go with the next one.
    if (sending_.valid()) sending_.cancel();
    sending_ = tasks_.spawn(sendLater(std::move(key)));
}

Task<void> UsageModel::sendLater(std::string key) {
    try {
        co_await sleepFor(clock_, seconds(kSendDelaySeconds), ClockKind::continuous);
    } catch (const std::exception&) {
        // An early end counts as the end of the wait; a cancelled send stops below.
    }
    if (co_await isCancelled()) co_return;
    co_await send(std::move(key));
}

Task<void> UsageModel::send(std::string key) {
    const std::optional<CachedSession> session = account_.session();
    // `key` is the account the use was counted for. After a switch the send stops here, and the
    // counts remain stored under their own key.
    if (!session || !session->deviceID || storageKey(*session) != key) co_return;
    const std::optional<std::string> token = co_await account_.deviceToken();
    if (!token || currentKey() != key) co_return;
    if (ledgerKey_ != key) load();
    if (ledger_.unsent.empty()) co_return;

    // Uses recorded while the call runs enter ledger_ but not this copy, which fixes what was
    // actually sent.
    const TimeSaved::Ledger snapshot = ledger_;
    auto call = account_.backend().sendTimeSaved(snapshot, *session->deviceID, *token);
    auto [result, outcome] = co_await std::move(call);
    (void)outcome;
    // The account changed while the counts were on their way: they are not this account's to keep.
    if (currentKey() != key || ledgerKey_ != key) co_return;

    // Starts from the current ledger, not from the snapshot, so uses counted during the call are
    // kept.
    TimeSaved::Ledger merged = ledger_;
    merged.apply(result, snapshot);
    if (const auto cutoff = daysBefore(today(), kKeptDays)) merged.prune(*cutoff);
    setLedger(std::move(merged), key);
    // Must come before refresh, which loads the stored ledger again and would otherwise bring back
    // the one from before the merge.
    save();
    co_await refresh();
}

Task<void> UsageModel::refresh() {
    load();
    co_await fetchMonth();
}

Task<void> UsageModel::fetchMonth() {
    // Taken before the waits, so that the month is compared with the account it was asked for.
    const std::optional<std::string> key = currentKey();
    const std::optional<std::string> token = co_await account_.deviceToken();
    if (!token) co_return;
    auto call = account_.backend().timeSaved(TimeSaved::month(today()), *token);
    std::optional<OrvanBackend::TimeSavedMonth> month = (co_await attemptUnlessCancelled(std::move(call))).value;
    if (!month) co_return;               // the month keeps its last value
    if (currentKey() != key) co_return;  // another account's month
    if (month_ == *month) co_return;
    month_ = std::move(*month);
    changes_.notify();
}

Task<void> UsageModel::reset() {
    // The problem of an earlier attempt disappears as soon as a new one starts, even if this one
    // then ends for want of a token.
    if (problem_) {
        problem_.reset();
        changes_.notify();
    }
    // Fixes whose counts are being reset; the sign-in may be another by the time the backend has
    // answered.
    const std::optional<std::string> key = currentKey();
    const std::optional<std::string> token = co_await account_.deviceToken();
    if (!token || !key) co_return;
    auto call = account_.backend().resetTimeSaved(UUID::random().lowercase(), *token);
    // The local counts are untouched until the backend has agreed, so a failed reset loses nothing
    // here.
    if (!(co_await attemptUnlessCancelled(std::move(call))).succeeded()) {
        problem_ = kResetProblem;
        changes_.notify();
        co_return;
    }
    if (sending_.valid()) sending_.cancel();
    if (currentKey() == key) {
        setLedger({}, key);
        // Stores the empty ledger before refresh loads it, or the old counts would return.
        save();
    } else {
        // Signed in as another account meanwhile: the reset account's stored counts go all the same.
        store(*key, {});
    }
    co_await refresh();
}

TimeSaved::Counts UsageModel::monthCounts() const {
    // Summed as the counts of one day of a scratch ledger: it adds without overflowing and leaves out counts
    // below 1.
    TimeSaved::Ledger sum;
    // Read once, so both parts of the sum use the same day and month even when midnight passes.
    const std::string day = today();
    const std::optional<CachedSession> session = account_.session();
    std::optional<std::string> thisDevice;
    if (session && session->deviceID) thisDevice = text::asciiLowercased(*session->deviceID);
    if (month_) {
        for (const auto& device : month_->devices) {
            // This device's counts come from the ledger below, which also has the unsent ones.
            // With 5 in the ledger, 4 reported for this device and 2 for another, the sum is 7;
            // without the skip it would be 11.
            if (thisDevice && text::asciiLowercased(device.deviceID) == *thisDevice) continue;
            sum.adopt(device.counts, day);
        }
    }
    sum.adopt(ledger_.countsOfMonth(TimeSaved::month(day)), day);
    return sum.counts(day);
}

std::string UsageModel::summary() const {
    // Both figures come from the same month counts, and the estimates are read anew at each call,
    // so a changed estimate also alters the time shown for earlier uses.
    const auto [actions, secondsSaved] = TimeSaved::total(monthCounts(), settings_.estimates());
    return TimeSaved::shown(secondsSaved) + " saved \u00B7 " + std::to_string(actions) + " actions";
}

}  // namespace orvan
