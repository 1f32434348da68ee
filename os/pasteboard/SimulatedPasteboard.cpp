/*
 * Keeps the clipboard as a list of items in memory and imitates slow or changing owners through
 * two hooks, `unreadable` and `onRead`. Both ways of changing the contents replace the list, raise
 * the counter and then notify, so an observer that asks for the count already sees the new one.
 */
#include "os/pasteboard/SimulatedPasteboard.h"

#include <algorithm>

namespace orvan {

std::vector<std::string> SimulatedPasteboard::types() {
    std::vector<std::string> all;
    for (const PasteboardItem& item : items_) {
        for (const auto& [type, bytes] : item.data) {
            // Two items that both hold text list that format once, at its first place.
            if (std::find(all.begin(), all.end(), type) == all.end()) all.push_back(type);
        }
    }
    return all;
}

std::vector<PasteboardItem> SimulatedPasteboard::items() {
    std::vector<PasteboardItem> read;
    // onRead may write to the clipboard in the middle of this loop; the copy keeps the iteration
    // valid and the result from one state.
    const std::vector<PasteboardItem> held = items_;
    for (const PasteboardItem& item : held) {
        PasteboardItem copy;
        for (const auto& [type, bytes] : item.data) {
            if (unreadable.contains(type)) continue;
            copy.data[type] = bytes;
            if (onRead) onRead(type);
        }
        // An item whose formats are all unreadable is still returned, with no data.
        read.push_back(std::move(copy));
    }
    return read;
}

std::optional<Bytes> SimulatedPasteboard::data(std::string_view type) {
    std::optional<Bytes> found;
    if (!unreadable.contains(std::string(type))) {
        for (const PasteboardItem& item : items_) {
            auto it = item.data.find(std::string(type));
            if (it != item.data.end()) {
                found = it->second;
                break;
            }
        }
    }
    // Called for missing and unreadable formats too, and only after the bytes are copied out, so a
    // write from the hook cannot alter this result.
    if (onRead) onRead(type);
    return found;
}

void SimulatedPasteboard::clearContents() {
    items_.clear();
    ++changeCount_;
    notifyChanged();
}

void SimulatedPasteboard::writeItems(std::vector<PasteboardItem> items) {
    items_ = std::move(items);
    ++changeCount_;
    notifyChanged();
}

void SimulatedPasteboard::externalWrite(std::vector<PasteboardItem> items) { writeItems(std::move(items)); }

}  // namespace orvan
