/*
 * Turns network, disk, sleep and wake events into calls on the account's connections. MacMonitors
 * applies each event to one record of conditions and compares the state before and after, so it
 * acts on the change to online and not on repeated reports. SleepWakeHandlers feeds sleep and wake
 * into the same record but restarts the connections itself after a drawn delay, so one wake does
 * not restart them twice.
 */
#include "app/monitors/MacMonitors.h"

#include <algorithm>
#include <variant>

#include "base/Random.h"
#include "base/async/Cancellation.h"
#include "base/async/Sleep.h"

namespace orvan {

MacMonitors::MacMonitors(RunLoop& loop, NetworkPathMonitor& path, FreeSpace& space, std::filesystem::path home,
                         LauncherState& launcher, AccountConnections& account)
    : loop_(loop), path_(path), space_(space), home_(std::move(home)), launcher_(launcher), account_(account) {}

void MacMonitors::startMonitors() {
    // The path handler may run on any thread; the record is touched on the main loop only.
    ExecutorRef loop = loop_.ref();
    path_.start([this, loop](bool available, bool expensive) {
        loop.post([this, available, expensive] { send(MonitorEvent::network(available, expensive)); });
    });
    tasks_.spawn(diskLoop());
}

Task<void> MacMonitors::diskLoop() {
    for (;;) {
        if (co_await isCancelled()) co_return;
        // Reading before the wait gives the first value at once. The test is for a value, not for
        // nonzero: 0 free bytes is sent, an unreadable volume is not.
        if (const auto bytes = space_.availableBytes(home_)) send(MonitorEvent::disk(*bytes));
        try {  // a catch of its own: a cancelled wait is checked at the top of the loop
            co_await sleepFor(loop_.clock(), diskInterval, ClockKind::continuous);
        } catch (const CancellationError&) {
            // checked at the top of the loop
        }
    }
}

void MacMonitors::send(const MonitorEvent& event) {
    // Both are taken before apply() changes the record, as the change cannot be seen afterwards.
    const bool wasOnline = conditions_.online;
    const bool wasOnlineAndAwake = conditions_.online && !conditions_.asleep;
    conditions_.apply(event);

    if (const auto* network = std::get_if<MonitorEvent::Network>(&event.value)) {
        if (!network->available) return;
    } else if (!wasOnline) {
        return;
    }
    // Offline and awake before, online now: goes on. A second online report finds
    // wasOnlineAndAwake true and ends here.
    if (wasOnlineAndAwake || conditions_.asleep) return;
    if (!launcher_.signedIn()) return;
    if (std::holds_alternative<MonitorEvent::Wake>(event.value)) return;

    account_.stopPersonStream();
    account_.startPersonStream();
    if (account_.cloudClipboardEnabled() && account_.accountSignedIn()) {
        account_.refreshCloudClipboard();
        account_.sendPendingClipboard();
    }
}

SleepWakeHandlers::SleepWakeHandlers(RunLoop& loop, MacMonitors& monitors, LauncherState& launcher,
                                     AccountConnections& account, DelayDraw delay)
    : loop_(loop), monitors_(monitors), launcher_(launcher), account_(account), delay_(std::move(delay)) {}

SleepWakeHandlers::DelayDraw SleepWakeHandlers::defaultDelay() {
    // A random value of 0.25 gives 5.5 seconds.
    return [] { return 5.0 + 2.0 * secureRandomUnit(); };
}

void SleepWakeHandlers::handleSleep() {
    monitors_.send(MonitorEvent::sleep());
    account_.setGatewaySleeping(true);
    // Posted, so the account's flag changes only after this handler has stopped the person stream.
    // The lambda refers to the account, not to this object.
    loop_.post([&account = account_] { account.setAccountSleeping(true); });
    account_.stopPersonStream();
}

void SleepWakeHandlers::handleWake() {
    monitors_.send(MonitorEvent::wake());
    account_.setGatewaySleeping(false);
    loop_.post([&account = account_] { account.setAccountSleeping(false); });
    tasks_.spawn(wakeAfterDelay());
}

Task<void> SleepWakeHandlers::wakeAfterDelay() {
    // A supplied draw outside the range is pulled in: 9 becomes 7.
    const double seconds = std::clamp(delay_(), 5.0, 7.0);
    try {  // a catch of its own: an interrupted wait goes on
        co_await sleepFor(loop_.clock(), std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)),
                          ClockKind::continuous);
    } catch (const CancellationError&) {
        // an interrupted wait goes on
    }
    // Asked after the wait, so a sign-out during the delay counts.
    if (!launcher_.signedIn()) co_return;
    // Runs once this coroutine gives up the loop: during the reload if that waits, otherwise after
    // the last step here.
    loop_.post([&account = account_] { account.wakeFolderWork(); });
    account_.connectAccountEvents();
    co_await account_.refreshActivity();
    account_.startPersonStream();
    account_.refreshCloudClipboard();
}

}  // namespace orvan
