#include "launcher/panel/PasteboardSnapshot.h"

#include <algorithm>

#include "os/pasteboard/Pasteboard.h"

namespace orvan {

std::optional<PasteboardSnapshot> PasteboardSnapshot::read(std::int64_t lastChangeCount,
                                                           const std::vector<std::string>& ignore,
                                                           const std::vector<std::string>& mark,
                                                           Pasteboard& pasteboard) {
    const std::int64_t count = pasteboard.changeCount();
    if (count == lastChangeCount) return std::nullopt;
    const std::vector<std::string> types = pasteboard.types();
    if (types.empty()) return std::nullopt;
    const auto present = [&](const std::string& type) {
        return std::find(types.begin(), types.end(), type) != types.end();
    };
    if (std::any_of(ignore.begin(), ignore.end(), present)) {
        return PasteboardSnapshot{.changeCount = count, .ignored = true};
    }
    PasteboardSnapshot snapshot{.changeCount = count};
    snapshot.text = pasteboard.string();
    if (auto png = pasteboard.data(Pasteboard::pngType)) {
        snapshot.imageData = std::move(png);
        snapshot.imageMime = std::string(Pasteboard::pngType);
    } else if (auto tiff = pasteboard.data(Pasteboard::tiffType)) {
        snapshot.imageData = std::move(tiff);
        snapshot.imageMime = std::string(Pasteboard::tiffType);
    }
    if (pasteboard.changeCount() != count) return std::nullopt;
    snapshot.marked = std::any_of(mark.begin(), mark.end(), present);
    return snapshot;
}

}  // namespace orvan
