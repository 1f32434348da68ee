/*
 * Turns device records and usage figures into the words, symbol names and bar share of a settings
 * page, and carries out the clearing of one computer's items. The text functions keep no state and
 * take the current time as an argument, so fixed inputs can be used to check them.
 */
#include "launcher/clipboard/ClipboardPaneModel.h"

#include <algorithm>
#include <chrono>

#include "base/ByteCountText.h"
#include "base/Text.h"
#include "launcher/clipboard/ClipboardHistoryModel.h"
#include "launcher/clipboard/CloudClipboard.h"
#include "launcher/clipboard/LauncherClipboardTexts.h"

namespace orvan::clipboard_pane {

std::optional<PlatformAccount::Device> thisDevice(const std::vector<PlatformAccount::Device>& devices,
                                                  const std::optional<std::string>& deviceID) {
    if (!deviceID) return std::nullopt;
    // The fixed locale keeps the comparison the same for every user; under Turkish rules "I" would
    // lower to a dotless letter and ids could fail to match.
    const std::string mine = text::lowercased(*deviceID, "en_US");
    for (const auto& device : devices) {
        // The first match wins and is returned as a copy, with the id in the list's own case.
        if (text::lowercased(device.id, "en_US") == mine) return device;
    }
    return std::nullopt;
}

std::string thisComputerName(const std::optional<PlatformAccount::Device>& device,
                             const std::optional<std::string>& hostName) {
    if (device) return device->name;
    if (hostName && !hostName->empty()) return *hostName;
    return "This computer";
}

std::string platformLabel(std::string_view platform) {
    if (platform == "macos" || platform == "linux") return "Orvan for Linux";
    if (platform == "ios") return "Orvan for iPhone";
    if (platform == "web" || platform == "extension") return "Web";
    return std::string(platform);
}

std::string deviceTitle(const PlatformAccount::Device& device) {
    return device.platform == "web" ? "Web · " + device.name : device.name;
}

std::string_view deviceSymbol(std::string_view platform) {
    if (platform == "macos" || platform == "linux") return "laptopcomputer";
    if (platform == "ios") return "iphone";
    return "globe";
}

std::string deviceActivity(const PlatformAccount::Device& device, bool isThisComputer, TimePoint now,
                           const std::string& webHost, const std::string& locale, const std::string& timeZone) {
    const std::string label = device.platform == "web" ? (webHost.empty() ? std::string("the web") : webHost)
                                                       : platformLabel(device.platform);
    if (isThisComputer) return label + " · active now";
    if (!device.lastSeenAt) return label;
    // The cast cuts towards zero: 30 seconds give 0 and 59 min 59 s give 59. A time 5 minutes
    // ahead of `now` gives -5, which also reads "active now".
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(now - *device.lastSeenAt).count();
    std::string when;
    if (minutes < 1) {
        when = "active now";
    } else if (minutes < 60) {
        when = std::to_string(minutes) + " min ago";
    } else {
        // The time of day today, else the day and month (the launcher's rows say the same).
        when = launcher_clipboard::relativeTime(*device.lastSeenAt, now, locale, timeZone);
        // This compares with the exact word relativeTime() returns, so the two must change
        // together.
        if (when == "yesterday") when = launcher_clipboard::dayAndMonth(*device.lastSeenAt, locale, timeZone);
    }
    return label + " · " + when;
}

std::string usageText(const ClipboardUsage& usage) {
    return byteCountText(usage.bytes) + " of " + byteCountText(usage.limitBytes) +
           " · the newest 100 MB are kept, older items go by themselves, on every device";
}

double usageShare(const ClipboardUsage& usage) {
    // Raising the limit to 1 avoids dividing by zero. 52428800 of 104857600 gives 0.5, and 200 of
    // 100 gives 2, which is cut to 1.
    const double limit = static_cast<double>(std::max<std::int64_t>(usage.limitBytes, 1));
    return std::clamp(static_cast<double>(usage.bytes) / limit, 0.0, 1.0);
}

void clearThisComputer(ClipboardHistoryModel& history, CloudClipboard& cloud) {
    history.forgetClipboard();
    history.perform(ClipboardHistoryModel::clear());
    // With the cloud clipboard off, no request goes to the account.
    if (cloud.enabled()) cloud.clear(false);
}

}  // namespace orvan::clipboard_pane
