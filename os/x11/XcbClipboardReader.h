#pragma once

// Reads the X11 CLIPBOARD on an xcb connection and a thread of its own: XFixes tells it of every new owner
// (nothing runs while the clipboard stays as it is), and it then reads the owner's formats that the app uses:
// the text, the picture (PNG, else the first other image/* format), the file list (text/uri-list) and every
// mark of a secret or unrecorded copy (Pasteboard::secretMarkerTypes and the password managers' hint), so that
// a copy saved and put back keeps its marks. Each read ends after a second, and takes at most kMaxBytes + 1
// bytes: a format that reaches that many is too large and is handed on cut there. An owner that does not answer
// leaves its format out (a mark is kept all the same: it counts by being offered). Readings go to the handler
// on the reader's thread; it never blocks on the caller. The same connection and thread can report other
// selections' owner changes (watchOwner), which read nothing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Bytes.h"

namespace orvan {

// What the clipboard held at one moment.
struct ClipboardReading {
    // The barrier (see XcbClipboardReader::barrier) the reader had passed when it began this reading.
    std::uint64_t barrier = 0;
    // The owner's process, when the server tells; `own`: this process owns the clipboard.
    std::optional<std::int32_t> ownerProcess;
    bool own = false;
    // Every format offered, in the owner's order (UTF8_STRING is named "text/plain;charset=utf-8"); empty when
    // the clipboard has no owner.
    std::vector<std::string> types;
    // The formats read, by name.
    std::map<std::string, Bytes> data;
    // The formats that reached the size limit (their data is cut one byte past it).
    std::vector<std::string> tooLarge;
};

// How long each read of the clipboard may take, and how many bytes it takes (tests make them small).
struct ClipboardReadLimits {
    std::chrono::milliseconds time{1000};
    std::size_t bytes = 20u * 1024 * 1024;
};

class XcbClipboardReader {
public:
    static constexpr std::chrono::milliseconds kTimeLimit = ClipboardReadLimits{}.time;
    static constexpr std::size_t kMaxBytes = ClipboardReadLimits{}.bytes;
    // Owners that offer more formats than this have the rest ignored.
    static constexpr std::size_t kMaxTypes = 256;

    using Handler = std::function<void(ClipboardReading)>;
    using Limits = ClipboardReadLimits;

    // Starts the reader's thread, which connects to `display` (nullopt: $DISPLAY), reads the clipboard as it
    // is and then every change. `unavailable` is called (on that thread) when no X server with XFixes answers.
    // Does not block.
    static std::unique_ptr<XcbClipboardReader> start(std::optional<std::string> display, std::int32_t ownProcess,
                                                     Handler handler, std::function<void()> unavailable = {},
                                                     Limits limits = {});
    // Ends a read in hand, stops the thread and closes the connection.
    ~XcbClipboardReader();
    XcbClipboardReader(const XcbClipboardReader&) = delete;
    XcbClipboardReader& operator=(const XcbClipboardReader&) = delete;

    // This process has just taken or cleared the clipboard. Readings begun before are stale: the reader
    // makes one round trip to the server (so every owner change up to now has reached it), drops the owner
    // changes it has queued, and reads again only when another process owns the clipboard by then. Readings
    // from then on carry `serial` (which goes up with each call).
    void barrier(std::uint64_t serial);

    // Reports the owner changes of another selection ("PRIMARY") on the reader's connection and thread, so that
    // one thread serves both: `changed` is called on that thread (once for changes read together; keep it
    // short and never drop the handle from it) until the handle is dropped. Owners taken before the reader
    // listens go unseen. Null when the reader has stopped.
    std::shared_ptr<void> watchOwner(std::string selection, std::function<void()> changed);
    // watchOwner as a function that outlives the reader (and then answers null).
    using OwnerWatcher = std::function<std::shared_ptr<void>(std::string selection, std::function<void()> changed)>;
    OwnerWatcher ownerWatcher() const;

    struct State;

private:
    explicit XcbClipboardReader(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace orvan
