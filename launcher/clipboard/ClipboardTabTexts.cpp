/*
 * Picks the tab's wording, note tone and device symbol from plain flags and strings, keeping no
 * state; where several conditions hold, the order of the tests decides.
 */
#include "launcher/clipboard/ClipboardTabTexts.h"

namespace orvan::ClipboardTabTexts {

std::string eyebrow(bool showsAllDevices, bool historyEnabled, bool wayland) {
    if (showsAllDevices) return "Newest first · from every device";
    std::string text = historyEnabled ? "On this computer" : "On this computer · local history is off";
    // The Wayland note describes what history keeps, so it is left out while history is off.
    if (wayland && historyEnabled) text += " · " + std::string(waylandNote);
    return text;
}

std::string emptyText(bool hasQuery, bool showsAllDevices) {
    if (hasQuery) return "Nothing you copied matches.";
    if (showsAllDevices) return "What you copy on any of your devices appears here.";
    return "What you copy on this computer appears here.";
}

std::string storageLine(bool cloudEnabled, const std::optional<std::string>& note) {
    // Cloud being off is tested first, so a note is not shown then even if the row has one.
    if (!cloudEnabled) return "Stays on this computer — cloud clipboard is off";
    if (note) return *note;
    return "On all devices · the newest 100 MB are kept";
}

OrvanTone noteTone(std::string_view note) {
    // "never sent" counts anywhere in the note, "Sending" only at its start, as rfind from
    // position 0 can match nowhere else.
    if (note.find("never sent") != std::string_view::npos || note.rfind("Sending", 0) == 0) return OrvanTone::neutral;
    return OrvanTone::saffron;
}

std::string_view deviceSymbol(std::string_view device) {
    // Matching is exact and case-sensitive: "iPhone" or an empty string falls through to the
    // laptop.
    if (device == "iphone") return "iphone";
    if (device == "browser") return "globe";
    return "laptopcomputer";
}

}  // namespace orvan::ClipboardTabTexts
