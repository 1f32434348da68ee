/*
 * Keeps the last automation status and problem text of each app and derives the row texts and the
 * Allow buttons from them. Refreshes and asks run as coroutines on tasks_; they write the maps and
 * then notify changes_, so listeners can simply read everything again. As the last member, tasks_
 * is destroyed first, before the maps and the services its coroutines use.
 */
#include "windows/settings/IntegrationsPaneModel.h"

#include <chrono>

#include "base/async/Sleep.h"
#include "windows/settings/IntegrationSwitches.h"

namespace orvan {

IntegrationsPaneModel::IntegrationsPaneModel(Services services)
    : services_(std::move(services)), tasks_(services_.loop) {
    // Read through services_, since the parameter was moved from. An unset function counts as not
    // trusted; no app status is asked for yet.
    trusted_ = services_.accessibilityTrusted && services_.accessibilityTrusted();
}

bool IntegrationsPaneModel::switchOn(std::string_view name) const {
    return integrationEnabled(services_.defaults, name);
}

void IntegrationsPaneModel::setSwitch(std::string_view name, bool on) {
    // Stored before the notification, so a listener that reads the switch at once gets the new
    // value.
    setIntegrationEnabled(services_.defaults, name, on);
    changes_.notify();
}

AutomationStatus IntegrationsPaneModel::status(std::string_view bundleID) const {
    const auto found = statuses_.find(bundleID);
    // An app without an answer is unknown, which installed() takes as installed.
    return found == statuses_.end() ? AutomationStatus::unknown : found->second;
}

std::optional<std::string> IntegrationsPaneModel::problem(std::string_view bundleID) const {
    const auto found = problems_.find(bundleID);
    if (found == problems_.end()) return std::nullopt;
    return found->second;
}

std::string IntegrationsPaneModel::appName(std::string_view bundleID) {
    if (bundleID == finderID) return "Finder";
    if (bundleID == safariID) return "Safari";
    if (bundleID == chromeID) return "Chrome";
    if (bundleID == mailID) return "Mail";
    return "The app";
}

std::string IntegrationsPaneModel::finderSubtitle() const {
    if (auto p = problem(finderID)) return *p;
    if (!installed(finderID)) return "Finder isn\u2019t on this computer";
    return "Files and folders selected in the front Finder window";
}

std::string IntegrationsPaneModel::browserSubtitle() const {
    // A problem replaces the whole text, and Chrome's hides Safari's when both have one.
    if (auto p = problem(chromeID)) return *p;
    if (auto p = problem(safariID)) return *p;
    const auto phrase = [this](std::string_view id) {
        const AutomationStatus s = status(id);
        if (s == AutomationStatus::allowed) return appName(id) + " allowed";
        if (s == AutomationStatus::notInstalled) return appName(id) + " isn\u2019t on this computer";
        // Covers unknown, notRunning, notAsked and denied alike.
        return appName(id) + " not yet";
    };
    return "Title, text and link of the front tab \u00b7 " + phrase(safariID) + ", " + phrase(chromeID);
}

std::string IntegrationsPaneModel::mailSubtitle() const {
    if (auto p = problem(mailID)) return *p;
    return installed(mailID) ? "Needs permission to read Mail" : "Mail isn\u2019t on this computer";
}

bool IntegrationsPaneModel::offersAllow(std::string_view bundleID) const {
    return installed(bundleID) && status(bundleID) != AutomationStatus::allowed;
}

void IntegrationsPaneModel::refreshNow() {
    trusted_ = services_.accessibilityTrusted && services_.accessibilityTrusted();
    changes_.notify();
    tasks_.spawn(refresh());
}

Task<void> IntegrationsPaneModel::refresh() {
    for (std::string_view id : {finderID, safariID, chromeID, mailID}) {
        // Passing false reads the status without asking for consent. The apps are taken in turn,
        // so a slow answer delays those after it.
        const AutomationStatus status = co_await services_.automation.status(std::string(id), false);
        statuses_[std::string(id)] = status;  // each answer stands as it comes; the last stored wins
        changes_.notify();
    }
}

void IntegrationsPaneModel::ask(std::string bundleID) { tasks_.spawn(askTask(std::move(bundleID))); }

// Taken by value so that the coroutine owns the id across its suspensions.
Task<void> IntegrationsPaneModel::askTask(std::string bundleID) {
    problems_.erase(bundleID);
    changes_.notify();
    AutomationStatus status = co_await services_.automation.status(bundleID, true);
    // Only notRunning is retried: one ask plus nine retries makes ten, with 9 × 300 ms = 2.7 s of
    // waiting.
    for (int retry = 0; retry < 9 && status == AutomationStatus::notRunning; ++retry) {
        co_await sleepFor(services_.clock, std::chrono::milliseconds(300));
        status = co_await services_.automation.status(bundleID, true);
    }
    const std::string name = appName(bundleID);
    switch (status) {
        case AutomationStatus::unknown:
        case AutomationStatus::notRunning:
            problems_[bundleID] = "Orvan couldn\u2019t open " + name + " to ask. Open it, then try again.";
            break;
        case AutomationStatus::notInstalled: problems_[bundleID] = name + " isn\u2019t on this computer"; break;
        case AutomationStatus::denied:
            if (services_.openAutomationSettings) services_.openAutomationSettings();
            break;
        case AutomationStatus::allowed:
        case AutomationStatus::notAsked: break;
    }
    trusted_ = services_.accessibilityTrusted && services_.accessibilityTrusted();
    changes_.notify();
    // The ask's own answer is not put into statuses_; this refresh reads it again and updates the
    // rows.
    tasks_.spawn(refresh());
}

}  // namespace orvan
