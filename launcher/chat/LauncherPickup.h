#pragma once

// The rules of the launcher chat's automatic context chip: from what the launcher captured, which piece of
// context (a selection, a copied text or image, a screen area) is a candidate, what names it, and which
// pieces were already used, so that the same selection or copy is never offered twice. A plain value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "base/Time.h"
#include "launcher/panel/CaptureSnapshot.h"

namespace orvan {

// What the pickup reads of the launcher's capture: the selected (or copied) text, the copied image or captured
// screen area, where the context came from (`pickup`), when the snapshot was taken and whether its image is a
// screen area the user just captured.
using PickupSnapshot = CaptureSnapshot;

class LauncherPickup {
public:
    enum class Kind { selection, copiedText, copiedImage, screenArea };

    // How much older than the snapshot a copy may be and still be picked up.
    static constexpr double copyFreshnessSeconds = 300;
    // How many used identities are remembered.
    static constexpr std::size_t consumedLimit = 16;

    struct Source {
        Kind kind = Kind::selection;
        std::string identity;            // names this very piece of context
        std::optional<std::string> app;  // the source app's display name
        std::size_t characters = 0;      // user-perceived characters of the text; 0 for images
        bool operator==(const Source&) const = default;
    };

    struct Capture {
        bool fromSelection = false;
        std::optional<std::string> text;
        bool hasImage = false;
        TimePoint seenAt{};
        std::optional<std::int64_t> clipboardChange;
        bool excluded = false;
        std::optional<std::string> app;
        std::optional<std::string> appID;
        TimePoint takenAt{};
        bool screenArea = false;
        bool operator==(const Capture&) const = default;

        // None when the snapshot has no pickup.
        static std::optional<Capture> of(const PickupSnapshot& snapshot);
    };

    std::optional<Source> attached;     // whose chip is attached now, or whose image is being read
    std::vector<std::string> consumed;  // identities already used, oldest first
    bool operator==(const LauncherPickup&) const = default;

    // The candidate of a capture, given whether selection and clipboard pickups are allowed.
    static std::optional<Source> source(const std::optional<Capture>& capture, bool selection, bool clipboard);
    // Moves the attached identity to the end of `consumed` (keeping the last 16) and clears `attached`.
    void consume();
    bool isConsumed(const std::string& identity) const;

    // The identity texts: "area:<seconds since 1970>", "selection:<app id>:<hash of the text>", "copy:<count>".
    static std::string areaIdentity(TimePoint seenAt);
    static std::string selectionIdentity(const std::optional<std::string>& appID, const std::string& text);
    static std::string copyIdentity(std::int64_t changeCount);
};

}  // namespace orvan
