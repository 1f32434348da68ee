#pragma once

// The rule that turns a clipboard image into the PNG the launcher carries: PNG bytes are kept as they are,
// other raster pictures (TIFF, JPEG, BMP, GIF) are decoded and written again as PNG, anything else is none. Decoding
// and encoding are Qt's; the header stays free of Qt. Safe on any thread; called off the main thread.

#include <optional>

#include "launcher/panel/CaptureSnapshot.h"
#include "launcher/panel/PasteboardSnapshot.h"

namespace orvan {

// Pictures that claim more pixels than this (from their header) are refused before they are decoded.
inline constexpr std::int64_t kCaptureImageMaximumPixels = 120'000'000;

// None without image bytes, or when the bytes do not decode or encode.
std::optional<ImagePayload> imagePayloadFromPasteboard(const PasteboardSnapshot& snapshot);

}  // namespace orvan
