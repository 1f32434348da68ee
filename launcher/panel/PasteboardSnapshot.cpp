/*
 * Turns the clipboard, live or saved, into one snapshot of its text and a raster picture, deciding
 * on secrecy before it reads either. Live and saved contents share the same path: each caller
 * supplies the list of offered types and a function that reads one type, so the rules cannot
 * differ between them. The live read also brackets this work with two looks at the change count.
 * Its caller passes in the count of the last snapshot it took.
 */
#include "launcher/panel/PasteboardSnapshot.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "os/pasteboard/Pasteboard.h"

namespace orvan {

const std::vector<std::string>& PasteboardSnapshot::secretMarkerTypes() {
    // Built on the first call and kept for the life of the program, so references and pointers
    // into the list stay valid.
    static const std::vector<std::string> types(std::begin(Pasteboard::secretMarkerTypes),
                                                std::end(Pasteboard::secretMarkerTypes));
    return types;
}

namespace {

using ReadData = std::function<std::optional<Bytes>(std::string_view type)>;

// The marker types are judged by name alone, without reading data. The hint's data is requested
// only when no marker is present and the hint itself is on offer.
bool secretAmong(const std::vector<std::string>& types, const ReadData& data) {
    const auto present = [&](std::string_view type) {
        return std::find(types.begin(), types.end(), type) != types.end();
    };
    const std::vector<std::string>& markers = PasteboardSnapshot::secretMarkerTypes();
    if (std::any_of(markers.begin(), markers.end(), present)) return true;
    if (!present(PasteboardSnapshot::passwordHintType)) return false;
    const std::optional<Bytes> hint = data(PasteboardSnapshot::passwordHintType);
    // An unreadable hint counts as secret, so doubt hides the copy. A readable one must equal
    // "secret" exactly: "other" leaves the copy open.
    return !hint || toString(*hint) == "secret";
}

// The snapshot of a copy offering `types`, whose data `data` reads.
PasteboardSnapshot snapshotOf(std::int64_t count, const std::vector<std::string>& types, const ReadData& data) {
    PasteboardSnapshot snapshot{.changeCount = count};
    snapshot.secret = secretAmong(types, data);
    // Leaving here keeps the content of a secret copy from being requested at all; the snapshot
    // carries just the count and the flag.
    if (snapshot.secret) return snapshot;
    std::optional<Bytes> text = data(Pasteboard::textType);
    if (!text) text = data("text/plain");
    if (text) snapshot.text = std::string(text->begin(), text->end());
    // The first raster picture on offer; a vector one is never read.
    for (std::string_view type : Pasteboard::rasterImageTypes) {
        if (std::find(types.begin(), types.end(), type) == types.end()) continue;
        // A type that is offered but cannot be read gives way to the next raster type, and data
        // and MIME type are set together.
        if (auto picture = data(type)) {
            snapshot.imageData = std::move(picture);
            snapshot.imageMime = std::string(type);
            break;
        }
    }
    return snapshot;
}

}  // namespace

bool PasteboardSnapshot::isSecret(const std::vector<std::string>& types, Pasteboard& pasteboard) {
    return secretAmong(types, [&](std::string_view type) { return pasteboard.data(type); });
}

std::optional<PasteboardSnapshot> PasteboardSnapshot::read(std::int64_t lastChangeCount, Pasteboard& pasteboard) {
    // Taken before the types and the data, so that the comparison after the read notices a change
    // at any point in between.
    const std::int64_t count = pasteboard.changeCount();
    if (count == lastChangeCount) return std::nullopt;
    const std::vector<std::string> types = pasteboard.types();
    if (types.empty()) return std::nullopt;
    PasteboardSnapshot snapshot =
        snapshotOf(count, types, [&](std::string_view type) { return pasteboard.data(type); });
    // A change during the read may have put another copy's hint or content in: read again next time.
    if (pasteboard.changeCount() != count) return std::nullopt;
    return snapshot;
}

std::optional<PasteboardSnapshot> PasteboardSnapshot::of(const std::vector<PasteboardItem>& items) {
    if (items.empty() || items.front().data.empty()) return std::nullopt;
    const PasteboardItem& item = items.front();
    std::vector<std::string> types;
    for (const auto& [type, bytes] : item.data) types.push_back(type);
    // An absent type answers as an unreadable one does. The function refers to the caller's item,
    // which outlives it because it is used only during this call.
    return snapshotOf(0, types, [&](std::string_view type) -> std::optional<Bytes> {
        const auto found = item.data.find(std::string(type));
        if (found == item.data.end()) return std::nullopt;
        return found->second;
    });
}

}  // namespace orvan
