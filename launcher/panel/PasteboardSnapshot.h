#pragma once

// One read of the clipboard as the context capture and the clipboard history take it, and the one test of
// whether a copy is secret: a secret copy is kept in no history and offered as no context.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "os/pasteboard/Pasteboard.h"

namespace orvan {

struct PasteboardSnapshot {
    // Password managers on Linux mark their copies with this format holding "secret".
    static constexpr std::string_view passwordHintType = Pasteboard::passwordHintType;
    // The mark of the clipboard history's own writes.
    static constexpr std::string_view historyMarkerType = Pasteboard::historyMarkerType;
    // The formats whose presence makes a copy secret, in order: concealed, transient, auto-generated and
    // restored copies, a password manager's, and the history's own writes (this one's and its predecessor's).
    static const std::vector<std::string>& secretMarkerTypes();
    // Whether the clipboard, offering `types`, holds a secret copy: one of the marker types is there, or the
    // password hint holds "secret" or cannot be read (a password manager that does not answer in time).
    static bool isSecret(const std::vector<std::string>& types, Pasteboard& pasteboard);

    std::int64_t changeCount = 0;
    std::optional<std::string> text;
    std::optional<Bytes> imageData;  // the first raster picture on offer (Pasteboard::rasterImageTypes)
    std::optional<std::string> imageMime;
    bool secret = false;  // a secret copy: nothing of its content is read

    // None when the change count is still `lastChangeCount`, when the clipboard is empty, or when it changed
    // during the read.
    static std::optional<PasteboardSnapshot> read(std::int64_t lastChangeCount, Pasteboard& pasteboard);
    // The snapshot of saved clipboard contents (their first item, as the clipboard offers it), with change count 0;
    // none when they hold nothing.
    static std::optional<PasteboardSnapshot> of(const std::vector<PasteboardItem>& items);

    bool operator==(const PasteboardSnapshot&) const = default;
};

}  // namespace orvan
