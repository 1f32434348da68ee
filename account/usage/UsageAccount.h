#pragma once

// What the time-saved statistics read of the signed-in account, and what they use of the account settings.
// The account object and the settings model implement these; tests give fakes.

#include <optional>
#include <string>

#include "account/session/CachedSession.h"
#include "base/Observable.h"
#include "base/async/Task.h"
#include "core/service/TimeSaved.h"

namespace orvan {

class OrvanBackend;

// The signed-in account as the statistics see it. Main thread.
class UsageAccount {
public:
    virtual ~UsageAccount() = default;
    // The cached session of the signed-in account; none while nobody is signed in.
    virtual std::optional<CachedSession> session() const = 0;
    // The device token held now; none when there is none.
    virtual Task<std::optional<std::string>> deviceToken() = 0;
    // The account backend, on which the time-saved calls are made. Lives as long as the account.
    virtual const OrvanBackend& backend() const = 0;
};

// The account settings as the statistics, their pane and the estimates editor use them. Main thread.
class UsageSettings {
public:
    virtual ~UsageSettings() = default;
    // The estimates (kind → whole seconds) of the held settings' time-saved part; empty when the settings or
    // that part are absent.
    virtual TimeSaved::Counts estimates() const = 0;
    // Announced after the held settings change.
    virtual const Observable& changes() const = 0;
    // Writes the estimates (kind → whole seconds) to the account settings. Returns when the attempt has
    // ended; never throws (a failure is the settings model's own problem text).
    virtual Task<void> saveEstimates(TimeSaved::Counts estimates) = 0;
    // Refreshes the person's access; the time-saved pane awaits it each time it is shown.
    virtual Task<void> refreshAccess() = 0;
};

}  // namespace orvan
