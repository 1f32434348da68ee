#pragma once

// One read of the clipboard as the context capture and the clipboard history take it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Bytes.h"

namespace orvan {

class Pasteboard;

struct PasteboardSnapshot {
    std::int64_t changeCount = 0;
    std::optional<std::string> text;
    std::optional<Bytes> imageData;  // PNG, else TIFF
    std::optional<std::string> imageMime;
    bool marked = false;   // one of the caller's mark types was there
    bool ignored = false;  // one of the caller's ignore types was there: no content is read

    // None when the change count is still `lastChangeCount`, when the clipboard is empty, or when it changed
    // during the read.
    static std::optional<PasteboardSnapshot> read(std::int64_t lastChangeCount, const std::vector<std::string>& ignore,
                                                  const std::vector<std::string>& mark, Pasteboard& pasteboard);

    bool operator==(const PasteboardSnapshot&) const = default;
};

}  // namespace orvan
