#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/Time.h"
#include "core/platform/ClipboardItem.h"
#include "launcher/foundation/ClipboardRecord.h"

namespace orvan {

// One entry of the launcher's clipboard tab, from the account's cloud clipboard or this computer's history,
// with the short texts the tab shows for it. A plain value; the texts are computed on demand.
struct LauncherClipboardItem {
    using PixelSize = std::pair<std::int64_t, std::int64_t>;

    // Where the entry comes from. The cloud item or local record is shared, never changed, by every copy of
    // the row, so rows are cheap to copy and compare. Two origins are equal only when both are cloud items or
    // both local records, with all their fields equal: the same copied text from both places is two different
    // origins.
    struct Origin {
        // An empty cloud item until one is given.
        std::variant<std::shared_ptr<const ClipboardItem>, std::shared_ptr<const ClipboardRecord>> value{emptyItem()};

        static Origin cloud(ClipboardItem item) {
            return cloud(std::make_shared<const ClipboardItem>(std::move(item)));
        }
        static Origin cloud(std::shared_ptr<const ClipboardItem> item) { return Origin{std::move(item)}; }
        static Origin local(ClipboardRecord record) {
            return local(std::make_shared<const ClipboardRecord>(std::move(record)));
        }
        static Origin local(std::shared_ptr<const ClipboardRecord> record) { return Origin{std::move(record)}; }
        const ClipboardItem* cloudItem() const;
        const ClipboardRecord* localRecord() const;

        // What the texts read, whichever the origin: the copied text, the size in bytes and the pixel size
        // (when both width and height are known).
        const std::optional<std::string>& text() const;
        std::int64_t byteCount() const;
        std::optional<PixelSize> imageSize() const;

        bool operator==(const Origin& other) const;

    private:
        static const std::shared_ptr<const ClipboardItem>& emptyItem();
    };

    std::string id;
    Origin origin;
    std::string title;
    ClipboardRecord::Kind kind = ClipboardRecord::Kind::text;
    // Where the item was copied.
    std::string device;
    // When it was copied.
    TimePoint time{};
    std::optional<std::string> note;

    bool operator==(const LauncherClipboardItem&) const = default;

    // After the item's own kind (not the origin's): "Link", "Text · 12 words", "Image" or
    // "Image · 1920 × 1080".
    std::string subtitle() const;
    // "link", "textformat" or "photo".
    std::string_view symbolName() const;
    std::optional<PixelSize> imageSize() const { return origin.imageSize(); }
    // "<device> · <relative time> · <size>", in the user's locale and time zone.
    std::string detail(TimePoint now) const;
    // The same in `locale` (an ICU id) and `timeZone` (an Olson id).
    std::string detail(TimePoint now, const std::string& locale, const std::string& timeZone) const;

    // A single web address: http or https, white space allowed only around it.
    static bool looksLikeLink(std::string_view text);
    // "just now", "N min ago", the time of day, "yesterday" or day and month, in the user's locale and zone.
    static std::string relativeTime(TimePoint date, TimePoint now);
};

}  // namespace orvan
