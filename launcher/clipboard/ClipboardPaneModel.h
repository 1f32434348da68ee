#pragma once

// The clipboard settings pane's words and actions, without Qt: how this computer is named, each device's line,
// the storage line and bar, and the two clear sequences.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Time.h"
#include "core/platform/PlatformAccount.h"
#include "core/platform/PlatformClipboard.h"

namespace orvan {

class ClipboardHistoryModel;
class CloudClipboard;

namespace ClipboardPaneTexts {
inline constexpr std::string_view cloudTitle = "Cloud clipboard";
inline constexpr std::string_view cloudSubtitle =
    "What you copy on this computer is sent to your Orvan Account and appears on your other devices; what you "
    "copy there appears here. Text and images only. Passwords, one-time codes and files are never sent; formatted "
    "text is sent as plain text.";
inline constexpr std::string_view thisComputerTitle = "This computer";
inline constexpr std::string_view namedSuffix = " · how this computer is named on your other devices";
inline constexpr std::string_view rename = "Rename";
inline constexpr std::string_view storage = "Storage";
inline constexpr std::string_view devices = "Devices";
inline constexpr std::string_view manage = "Manage in your Orvan Account";
inline constexpr std::string_view thisComputerTag = "this computer";
inline constexpr std::string_view historyTitle = "Keep a local history on this computer";
inline constexpr std::string_view historySubtitle =
    "The last 200 items for the launcher, also when cloud clipboard is off";
inline constexpr std::string_view waylandSubtitle =
    "On Wayland, Orvan keeps what is on the clipboard when it comes to the front";
inline constexpr std::string_view clearTitle = "Clear";
inline constexpr std::string_view clearSubtitle = "Items are gone at once, on every device";
inline constexpr std::string_view clearHere = "Clear this computer’s items";
inline constexpr std::string_view clearAll = "Clear all devices…";
inline constexpr std::string_view confirmTitle = "Clear every device’s clips?";
inline constexpr std::string_view confirmButton = "Clear all devices";
inline constexpr std::string_view confirmMessage = "Items are gone at once, on every device.";
inline constexpr std::string_view footnote = "A team’s owner never sees a member’s clipboard. Storage is free for now.";
}  // namespace ClipboardPaneTexts

namespace clipboard_pane {

// The device whose id is this computer's (ignoring case), if listed.
std::optional<PlatformAccount::Device> thisDevice(const std::vector<PlatformAccount::Device>& devices,
                                                  const std::optional<std::string>& deviceID);
// Its name, else the host's name, else "This computer".
std::string thisComputerName(const std::optional<PlatformAccount::Device>& device,
                             const std::optional<std::string>& hostName);
// "Orvan for Linux" ("macos" and "linux": this app's own kinds of device), "Orvan for iPhone", "Web", or the
// platform text itself.
std::string platformLabel(std::string_view platform);
// "Web · <name>" for the platform "web", else the name.
std::string deviceTitle(const PlatformAccount::Device& device);
// "laptopcomputer", "iphone" or "globe".
std::string_view deviceSymbol(std::string_view platform);
// "<label> · active now" for this computer; else the label and when it was last seen ("active now", "N min
// ago", the time of day today, else the day and month), or the label alone. `webHost` names the web's label.
std::string deviceActivity(const PlatformAccount::Device& device, bool isThisComputer, TimePoint now,
                           const std::string& webHost, const std::string& locale, const std::string& timeZone);
// "<bytes> of <limit> · the newest 100 MB are kept, older items go by themselves, on every device".
std::string usageText(const ClipboardUsage& usage);
// The share of the bar in use: bytes over the limit (a limit below 1 counts as 1), at most 1.
double usageShare(const ClipboardUsage& usage);

// Clears this computer's items: the local history (keeping what is on the clipboard now from coming back) and,
// with the cloud clipboard on, this computer's items in the account.
void clearThisComputer(ClipboardHistoryModel& history, CloudClipboard& cloud);

}  // namespace clipboard_pane
}  // namespace orvan
