#pragma once

// The desktop's clipboard as the launcher and the clipboard history use it: items of typed data and a change
// counter that goes up on every change (the app's own writes included), and a signal of those changes. Main
// thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Bytes.h"
#include "base/Observable.h"

namespace orvan {

// One item of the clipboard: its formats (MIME types, or marker names) and each format's data. A marker
// format has no data; it travels in the same write as the content it marks, so that no reader ever sees that
// content unmarked.
struct PasteboardItem {
    std::map<std::string, Bytes> data;
    bool operator==(const PasteboardItem&) const = default;
};

class Pasteboard {
public:
    // The formats of plain text and of images.
    static constexpr std::string_view textType = "text/plain;charset=utf-8";
    static constexpr std::string_view pngType = "image/png";
    static constexpr std::string_view tiffType = "image/tiff";
    // The picture formats taken from the clipboard, in order of preference: raster ones only, never a vector
    // picture (SVG), whose reader loads the files and addresses it names.
    static constexpr std::string_view rasterImageTypes[] = {pngType, tiffType, "image/jpeg", "image/bmp", "image/gif"};
    static bool isRasterImageType(std::string_view type);

    virtual ~Pasteboard();

    // Raised by one on every change of the contents, whoever made it.
    virtual std::int64_t changeCount() const = 0;
    // The formats on offer, in the owner's order; empty for an empty clipboard.
    virtual std::vector<std::string> types() = 0;
    // Each item with the formats whose data could be read in time; a format whose owner does not answer in
    // time is left out.
    virtual std::vector<PasteboardItem> items() = 0;
    // The data of one format, none when it is not on offer or cannot be read in time.
    virtual std::optional<Bytes> data(std::string_view type) = 0;
    // The plain text, none when there is no text.
    std::optional<std::string> string();

    // Empties the clipboard.
    virtual void clearContents() = 0;
    // Replaces the clipboard's contents with the items, as one change.
    virtual void writeItems(std::vector<PasteboardItem> items) = 0;
    // Replaces the clipboard's contents with the text, as one change.
    void setString(std::string_view text);

    // Calls `changed` on the main thread after the counter went up (possibly once for several changes). A
    // clipboard whose desktop does not report changes (Wayland while another app has the focus) calls it
    // only for what it sees.
    [[nodiscard]] Observable::Subscription observeChanges(std::function<void()> changed) {
        return changes_.observe(std::move(changed));
    }

protected:
    void notifyChanged() { changes_.notify(); }

private:
    Observable changes_;
};

}  // namespace orvan
