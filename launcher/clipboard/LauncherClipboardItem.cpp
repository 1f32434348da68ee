/*
 * Gives a row one set of answers whether it holds a cloud item or a local record. Fields with the
 * same name in both are read through one visitor, and the byte count, named differently in each,
 * by a branch. The display texts combine the item's own kind, device and time with what the origin
 * holds, and are worded by the launcher_clipboard functions. Reading an origin dereferences its
 * pointer, so it must never hold a null one.
 */
#include "launcher/clipboard/LauncherClipboardItem.h"

#include "launcher/clipboard/LauncherClipboardTexts.h"
#include "launcher/foundation/BuildStamp.h"

namespace orvan {

namespace {

// decltype(auto) passes a reference through unchanged. With plain auto, text() would return a
// reference to a temporary copy.
template <class Read>
decltype(auto) either(const LauncherClipboardItem::Origin& origin, Read read) {
    return std::visit([&](const auto& shared) -> decltype(auto) { return read(*shared); }, origin.value);
}

}  // namespace

// Default origins share this one item, so even an origin nobody has filled can be read without a
// null check.
const std::shared_ptr<const ClipboardItem>& LauncherClipboardItem::Origin::emptyItem() {
    static const auto empty = std::make_shared<const ClipboardItem>();
    return empty;
}

const ClipboardItem* LauncherClipboardItem::Origin::cloudItem() const {
    const auto* item = std::get_if<std::shared_ptr<const ClipboardItem>>(&value);
    return item ? item->get() : nullptr;
}

const ClipboardRecord* LauncherClipboardItem::Origin::localRecord() const {
    const auto* record = std::get_if<std::shared_ptr<const ClipboardRecord>>(&value);
    return record ? record->get() : nullptr;
}

// The index check comes first, so std::get below cannot throw. Copies of a row share their pointer
// and compare equal at once; only separate objects are compared field by field.
bool LauncherClipboardItem::Origin::operator==(const Origin& other) const {
    if (value.index() != other.value.index()) return false;
    return std::visit(
        [&](const auto& mine) {
            const auto& theirs = std::get<std::decay_t<decltype(mine)>>(other.value);
            return mine == theirs || *mine == *theirs;
        },
        value);
}

// The reference points into the shared item or record, so it must not outlive the last origin
// holding that object.
const std::optional<std::string>& LauncherClipboardItem::Origin::text() const {
    return either(*this, [](const auto& item) -> const std::optional<std::string>& { return item.text; });
}

std::int64_t LauncherClipboardItem::Origin::byteCount() const {
    if (const ClipboardItem* item = cloudItem()) return item->sizeBytes;
    return localRecord()->byteCount;
}

std::optional<LauncherClipboardItem::PixelSize> LauncherClipboardItem::Origin::imageSize() const {
    return either(*this, [](const auto& item) -> std::optional<PixelSize> {
        if (!item.width || !item.height) return std::nullopt;
        return PixelSize{*item.width, *item.height};
    });
}

std::string LauncherClipboardItem::subtitle() const {
    return launcher_clipboard::subtitle(kind, origin.text(), imageSize());
}

std::string_view LauncherClipboardItem::symbolName() const {
    return launcher_clipboard::symbolName(kind, origin.text());
}

std::string LauncherClipboardItem::detail(TimePoint now) const {
    return detail(now, currentLocaleIdentifier(), launcher_clipboard::userTimeZone);
}

std::string LauncherClipboardItem::detail(TimePoint now, const std::string& locale, const std::string& timeZone) const {
    return launcher_clipboard::detail(device, time, now, origin.byteCount(), locale, timeZone);
}

bool LauncherClipboardItem::looksLikeLink(std::string_view text) { return launcher_clipboard::looksLikeLink(text); }

std::string LauncherClipboardItem::relativeTime(TimePoint date, TimePoint now) {
    return launcher_clipboard::relativeTime(date, now, currentLocaleIdentifier(), launcher_clipboard::userTimeZone);
}

}  // namespace orvan
