/*
 * Turns a clipboard item into the words and symbol its row shows. An item's origin is a variant, a
 * ClipboardItem or a ClipboardRecord, and the Origin readers hide which one it holds. The item's
 * own methods add its kind, device and time and leave the wording to the launcher_clipboard
 * functions.
 */
#include "app/clipboard/LauncherClipboardItem.h"

#include "app/clipboard/LauncherClipboardTexts.h"
#include "launcher/foundation/BuildStamp.h"

namespace orvan {

namespace {

// Keeps the reader's exact return type, so text() hands out a reference into the origin instead of
// a copy; that reference lasts no longer than the origin.
template <class Read>
decltype(auto) either(const LauncherClipboardItem::Origin& origin, Read read) {
    return std::visit(read, origin.value);
}

}  // namespace

const std::optional<std::string>& LauncherClipboardItem::Origin::text() const {
    return either(*this, [](const auto& item) -> const std::optional<std::string>& { return item.text; });
}

std::int64_t LauncherClipboardItem::Origin::byteCount() const {
    // The two types name their size differently, so either() can't serve here; without a cloud
    // item the variant must hold a record, or std::get throws.
    if (const ClipboardItem* item = cloudItem()) return item->sizeBytes;
    return std::get<ClipboardRecord>(value).byteCount;
}

std::optional<LauncherClipboardItem::PixelSize> LauncherClipboardItem::Origin::pixelSize() const {
    return either(*this, [](const auto& item) -> std::optional<PixelSize> {
        // Half a size counts as none: a width of 800 with no height gives nullopt.
        if (!item.width || !item.height) return std::nullopt;
        return PixelSize{*item.width, *item.height};
    });
}

std::string LauncherClipboardItem::kindLabel() const {
    return launcher_clipboard::kindLabel(kind, origin.text(), pixelSize());
}

std::string_view LauncherClipboardItem::symbolName() const {
    return launcher_clipboard::symbolName(kind, origin.text());
}

std::string LauncherClipboardItem::detailLine(TimePoint now) const {
    return detailLine(now, currentLocaleIdentifier(), launcher_clipboard::userTimeZone);
}

std::string LauncherClipboardItem::detailLine(TimePoint now, const std::string& locale,
                                              const std::string& timeZone) const {
    return launcher_clipboard::detailLine(device, time, now, origin.byteCount(), locale, timeZone);
}

bool LauncherClipboardItem::isLink(std::string_view text) { return launcher_clipboard::isLink(text); }

std::string LauncherClipboardItem::relativeTime(TimePoint date, TimePoint now) {
    return launcher_clipboard::relativeTime(date, now, currentLocaleIdentifier(), launcher_clipboard::userTimeZone);
}

}  // namespace orvan
