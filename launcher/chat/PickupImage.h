#pragma once

// Turning a copied image or a captured screen area into a chat attachment with a small preview. Runs off the
// main thread.

#include <filesystem>
#include <memory>
#include <optional>

#include "base/Bytes.h"
#include "launcher/gateway/LauncherChats.h"

namespace orvan {

// A small preview of an image: PNG bytes and their pixel size.
struct PickupThumbnail {
    int width = 0;
    int height = 0;
    Bytes png;
    bool operator==(const PickupThumbnail&) const = default;
};

struct PickupImage {
    ChatAttachment attachment;
    std::shared_ptr<const PickupThumbnail> thumbnail;  // none when no preview could be made
};

// The largest side of a preview, in pixels.
inline constexpr int pickupThumbnailSide = 64;

// Writes the bytes as "Clipboard.png" into a new private folder made with mkdtemp inside `temporaryRoot`
// (this user's own temporary folder), reads that file as a chat image (decoded, sent as JPEG of quality 80
// and at most 2 MiB) and makes a preview no larger than 64 pixels on its long side, from the full image and
// turned upright. The folder is removed in every case. None when the folder, the write or the decoding fails.
std::optional<PickupImage> loadImageAttachment(const Bytes& data, const std::filesystem::path& temporaryRoot);

// The chat's reading of an image file (at most 8 MiB) into an attachment named after the file: decoded
// (bounded in memory), turned upright, at most 2048 pixels on its long side, scaled down further until its
// JPEG of quality 80 fits in 2 MiB. None when it cannot be read or does not decode.
std::optional<ChatAttachment> readChatImage(const std::filesystem::path& file);

}  // namespace orvan
