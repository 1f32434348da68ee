#pragma once

// What the launcher captured from the app it was opened over, as the launcher tools hand it over: the app,
// its selection or the clipboard's text or image, its keyboard focus, and where the text came from.

#include <cstdint>
#include <optional>
#include <string>

#include "base/Bytes.h"
#include "base/Time.h"
#include "windows/scene/FrontApp.h"

namespace orvan {

// Image bytes and their media type.
struct ImagePayload {
    Bytes data;
    std::string mime;
    bool operator==(const ImagePayload&) const = default;
};

// The keyboard focus inside another app: its focused element, that element's window and the selected range,
// as the desktop's restorer names them. Under X11 `window` is the X window; `element` numbers the caret capture
// that the restorer started with the snapshot and keeps (the accessibility bus is read off the main loop, after
// the snapshot is taken), and `selection` stays empty.
struct FocusSnapshot {
    std::optional<std::uint64_t> element;
    std::optional<std::uint64_t> window;
    std::optional<std::pair<std::int64_t, std::int64_t>> selection;  // location, length
    bool operator==(const FocusSnapshot&) const = default;
};

// Where a captured text or image came from.
struct CapturePickup {
    bool fromSelection = false;
    TimePoint seenAt{};
    std::optional<std::int64_t> clipboardChange;
    bool excluded = false;
    std::optional<std::string> app;
    std::optional<std::string> appID;
    bool operator==(const CapturePickup&) const = default;
};

struct CaptureSnapshot {
    std::optional<RunningApplication> sourceApp;
    std::optional<std::string> selectedText;
    std::optional<ImagePayload> image;
    std::optional<FocusSnapshot> focus;
    std::optional<CapturePickup> pickup;
    TimePoint takenAt{};
    bool screenArea = false;

    // No app, text, image, focus or pickup.
    static CaptureSnapshot empty(TimePoint now) { return CaptureSnapshot{.takenAt = now}; }
    bool operator==(const CaptureSnapshot&) const = default;
};

}  // namespace orvan
