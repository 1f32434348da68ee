#pragma once

// The words and choices of the Clipboard tab's view, decided from the models' state (no Qt).

#include <optional>
#include <string>
#include <string_view>

#include "ui/design/OrvanTone.h"

namespace orvan::ClipboardTabTexts {

inline constexpr std::string_view bannerText =
    "Cloud clipboard is off — what you copy stays on this computer, and your other devices’ clips are not shown.";
inline constexpr std::string_view bannerButton = "Turn on in Settings";
inline constexpr std::string_view waylandNote =
    "On Wayland, Orvan keeps what is on the clipboard when it comes to the front";
inline constexpr std::string_view placeholder = "Search what you copied…";
inline constexpr std::string_view searchLabel = "Search the clipboard";
inline constexpr std::string_view allDevices = "All devices";
inline constexpr std::string_view thisComputer = "This computer";
inline constexpr std::string_view selectToPreview = "Select an item to preview";
inline constexpr std::string_view paste = "Paste";
inline constexpr std::string_view pastePlain = "Paste as plain text";
inline constexpr std::string_view copy = "Copy";
inline constexpr std::string_view remove = "Delete";
inline constexpr std::string_view removeEverywhere = "Delete everywhere";
inline constexpr std::string_view settingsLink = "Clipboard settings";
inline constexpr std::string_view close = "Close";
inline constexpr std::string_view pasteKey = "↩";
inline constexpr std::string_view plainKey = "Alt+↩";
inline constexpr std::string_view deleteKey = "Ctrl+⌫";
inline constexpr std::string_view chatKey = "Ctrl+8";
inline constexpr std::string_view chatLabel = "Chat about it";
inline constexpr std::string_view plainLabel = "Plain text";
inline constexpr std::string_view escapeKey = "esc";

// "Newest first · from every device", "On this computer", or "On this computer · local history is off"; on
// Wayland the last two say that only what is on the clipboard when Orvan comes to the front is kept.
std::string eyebrow(bool showsAllDevices, bool historyEnabled, bool wayland = false);
// "Nothing you copied matches.", or what appears here.
std::string emptyText(bool hasQuery, bool showsAllDevices);
// The preview's storage line: the row's note, else where it is kept.
std::string storageLine(bool cloudEnabled, const std::optional<std::string>& note);
// Neutral for "Sending…" and notes that say a kind is never sent; saffron for every other note.
OrvanTone noteTone(std::string_view note);
// "iphone", "globe" or "laptopcomputer" for a row's device text.
std::string_view deviceSymbol(std::string_view device);

}  // namespace orvan::ClipboardTabTexts
