/*
 * Provides two implementations of app automation: a desktop one that answers with fixed refusals,
 * and a simulated one that answers from tables a test fills in. The simulated one logs status
 * requests and script runs in the same list, so their relative order can be checked.
 */
#include "os/automation/AppAutomation.h"

#include <algorithm>
#include <chrono>

#include "base/Error.h"
#include "base/async/Sleep.h"

namespace orvan {

std::string_view toString(AutomationStatus status) noexcept {
    switch (status) {
        case AutomationStatus::allowed: return "allowed";
        case AutomationStatus::denied: return "denied";
        case AutomationStatus::notAsked: return "notAsked";
        case AutomationStatus::unknown: return "unknown";
        case AutomationStatus::notRunning: return "notRunning";
        case AutomationStatus::notInstalled: return "notInstalled";
    }
    // Reached only by a value outside the enumeration, such as one made by a cast; the switch has
    // no default.
    return "unknown";
}

AppAutomation::~AppAutomation() = default;

namespace {

class DesktopAppAutomation final : public AppAutomation {
public:
    bool scriptsOtherApps() const override { return false; }
    bool isRunning(std::string_view) override { return false; }
    Task<AutomationStatus> status(std::string, bool) override { co_return AutomationStatus::notInstalled; }
    Task<std::optional<std::string>> run(std::string) override { co_return std::nullopt; }
};

}  // namespace

std::unique_ptr<AppAutomation> makeSystemAppAutomation() { return std::make_unique<DesktopAppAutomation>(); }

bool SimulatedAppAutomation::isRunning(std::string_view bundleID) { return running.contains(bundleID); }

Task<AutomationStatus> SimulatedAppAutomation::status(std::string bundleID, bool ask) {
    calls.push_back("status:" + bundleID + (ask ? ":ask" : ":quiet"));
    const auto found = statuses.find(bundleID);
    co_return found == statuses.end() ? AutomationStatus::unknown : found->second;
}

Task<std::optional<std::string>> SimulatedAppAutomation::run(std::string source) {
    calls.push_back(source);
    ++active;
    mostActive = std::max(mostActive, active);
    // Lowers the count however the run ends: by returning, by throwing, or when the coroutine is
    // destroyed while suspended in the endless wait below.
    struct Leave {
        int& active;
        ~Leave() { --active; }
    } leave{active};
    if (hanging.contains(source)) {
        if (clock == nullptr) throw Error("a hanging script needs a clock");
        // The loop has no exit of its own; only an exception out of the wait or destruction of the
        // coroutine ends it.
        for (;;) co_await sleepFor(*clock, std::chrono::hours(1));
    }
    const auto found = outputs.find(source);
    // The stored value is itself optional, so a listed script can also yield no text.
    co_return found == outputs.end() ? std::nullopt : found->second;
}

}  // namespace orvan
