/*
 * Builds the text helpers and the format checks on top of the virtual reads and writes that each
 * clipboard supplies.
 */
#include "os/pasteboard/Pasteboard.h"

#include <algorithm>
#include <iterator>

namespace orvan {

Pasteboard::~Pasteboard() = default;

bool Pasteboard::isRasterImageType(std::string_view type) {
    return std::find(std::begin(rasterImageTypes), std::end(rasterImageTypes), type) != std::end(rasterImageTypes);
}

bool Pasteboard::isMarkerType(std::string_view type) {
    return type == passwordHintType ||
           std::find(std::begin(secretMarkerTypes), std::end(secretMarkerTypes), type) != std::end(secretMarkerTypes);
}

std::optional<std::string> Pasteboard::string() {
    std::optional<Bytes> bytes = data(textType);
    // Falls back to the bare name for owners that offer text without a charset; the bytes are
    // taken as they are, with no conversion. Present but empty data gives an empty string, not
    // none.
    if (!bytes) bytes = data("text/plain");
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

void Pasteboard::setString(std::string_view text) {
    PasteboardItem item;
    item.data[std::string(textType)] = Bytes(text.begin(), text.end());
    writeItems({std::move(item)});
}

}  // namespace orvan
