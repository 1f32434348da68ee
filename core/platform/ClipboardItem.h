#pragma once

// ClipboardItem: one item of the account's cloud clipboard as the platform lists and returns it (a text or
// an image copied on one of the account's devices). Read from the platform's replies and compared; never
// written back as JSON.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/Time.h"

namespace orvan {

struct ClipboardItem {
    // The platform's id of the item.
    std::string id;
    // The id the sending device gave the item when it added it (on this computer: the local record's id).
    std::string clientItemID;
    // "text" or "image" from this app; other kinds are kept as sent.
    std::string kind;
    std::optional<std::string> text;
    // Preview text supplied by the platform.
    std::optional<std::string> preview;
    std::optional<std::string> mediaType;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    // Size of the item's content in bytes.
    std::int64_t sizeBytes = 0;
    std::string deviceID;
    std::optional<std::string> devicePlatform;
    // When the item was copied on its device.
    std::optional<TimePoint> copiedAt;
    // When the platform stored it.
    TimePoint createdAt{};

    bool operator==(const ClipboardItem&) const = default;
};

// Strict reader with the platform's snake_case keys ("client_item_id", "size_bytes", "copied_at", ...): a
// required key missing or null, or a present key of the wrong type (a date that is not RFC 3339 included),
// throws JsonError. Unknown keys are ignored.
void from_json(const nlohmann::json& j, ClipboardItem& item);

}  // namespace orvan
