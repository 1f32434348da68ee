#pragma once

// The desktop clipboard on X11: what other programs copy is read by an XcbClipboardReader (its own connection
// and thread, told of each new owner by XFixes), and the main thread answers from the last reading, so it never
// waits on another program. This app's own writes go through `writer` (the toolkit's clipboard, which serves
// them to other programs); they count as one change each, and readings begun before them are dropped.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "os/log/Log.h"
#include "os/pasteboard/Pasteboard.h"
#include "os/x11/XcbClipboardReader.h"

namespace orvan {

class RunLoop;

class XcbPasteboard final : public Pasteboard {
public:
    // Starts reading (does not block). `writer` must outlive this pasteboard. The clipboard owned by
    // `ownProcess` (default this one) is this app's own.
    XcbPasteboard(RunLoop& loop, Pasteboard& writer, std::optional<std::string> display = std::nullopt,
                  std::optional<std::int32_t> ownProcess = std::nullopt, XcbClipboardReader::Limits limits = {});
    // The same, owning its writer.
    XcbPasteboard(RunLoop& loop, std::unique_ptr<Pasteboard> writer);
    ~XcbPasteboard() override;

    std::int64_t changeCount() const override;
    std::vector<std::string> types() override;
    std::vector<PasteboardItem> items() override;
    std::optional<Bytes> data(std::string_view type) override;
    void clearContents() override;
    void writeItems(std::vector<PasteboardItem> items) override;

    // A reading of the reader (main thread): taken unless an own write came after it was begun.
    void take(ClipboardReading reading);

    // Owner changes of another selection, reported on the reader's connection and thread (see
    // XcbClipboardReader::watchOwner); empty when the reader could not start.
    XcbClipboardReader::OwnerWatcher selectionOwnerWatcher() const;

    struct Held;

private:
    void wrote(ClipboardReading contents);

    std::unique_ptr<Pasteboard> ownedWriter_;
    Pasteboard& writer_;
    std::shared_ptr<Held> held_;
    std::unique_ptr<XcbClipboardReader> reader_;
};

}  // namespace orvan
