#pragma once

// The rules of the settings pane "Integrations", without Qt: the seven switches (the one table of
// IntegrationSwitches), whether the desktop lets Orvan read each source (the automation status of the four
// target apps, refreshed one after the other off the main loop, and asked for by "Allow…", which leaves a
// problem text when the ask fails), and the texts the rows show. This desktop offers no scripting of other
// apps, so those sources are not offered there. Main thread only.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/async/Task.h"
#include "base/async/TaskScope.h"
#include "os/automation/AppAutomation.h"

namespace orvan {

class Clock;
class Executor;
class UserDefaults;

class IntegrationsPaneModel {
public:
    static constexpr std::string_view finderID = "com.apple.finder";
    static constexpr std::string_view safariID = "com.apple.Safari";
    static constexpr std::string_view chromeID = "com.google.Chrome";
    static constexpr std::string_view mailID = "com.apple.mail";

    struct Services {
        UserDefaults& defaults;
        AppAutomation& automation;
        Clock& clock;
        Executor& loop;
        std::function<bool()> accessibilityTrusted;
        // Opens the desktop's page where a refused consent is given back; none here.
        std::function<void()> openAutomationSettings;
    };

    explicit IntegrationsPaneModel(Services services);

    bool switchOn(std::string_view name) const;
    void setSwitch(std::string_view name, bool on);
    bool trusted() const { return trusted_; }
    // Whether the file manager, browser and mail sources can be read on this desktop at all (they are offered
    // only then).
    bool readsOtherApps() const { return services_.automation.scriptsOtherApps(); }
    AutomationStatus status(std::string_view bundleID) const;
    bool installed(std::string_view bundleID) const { return status(bundleID) != AutomationStatus::notInstalled; }
    std::optional<std::string> problem(std::string_view bundleID) const;

    // The row texts.
    std::string finderSubtitle() const;
    std::string browserSubtitle() const;
    std::string mailSubtitle() const;
    // "Allow…" shows for an installed target that is not allowed.
    bool offersAllow(std::string_view bundleID) const;

    // Trust read again and every status refreshed, one after the other (the pane shows, the app comes back).
    void refreshNow();
    Task<void> refresh();
    // "Allow…": asks for the target's consent, retrying while it does not answer, and notes what went wrong.
    void ask(std::string bundleID);
    Task<void> askTask(std::string bundleID);

    const Observable& changes() const { return changes_; }

    static std::string appName(std::string_view bundleID);

private:
    Services services_;
    bool trusted_ = false;
    std::map<std::string, AutomationStatus, std::less<>> statuses_;
    std::map<std::string, std::string, std::less<>> problems_;
    Observable changes_;
    TaskScope tasks_;  // last
};

}  // namespace orvan
