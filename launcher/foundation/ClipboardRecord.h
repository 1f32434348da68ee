#pragma once

// ClipboardRecord: one item of the local clipboard history (text or image), as the clipboard archive keeps it
// and as the history's window, launcher tab, cloud outbox, chat context offers and Shortcuts action read it.
// A plain value: made whole by the capturer and never changed in place.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/Time.h"

namespace orvan {

struct ClipboardRecord {
    enum class Kind { text, image };

    // 64 lowercase hexadecimal characters (the SHA-256 of the content behind a kind prefix); names the PNG.
    std::string id;
    Kind kind = Kind::text;
    // The copied text; absent for images.
    std::optional<std::string> text;
    // UTF-8 bytes of the text, or bytes of the PNG.
    std::int64_t byteCount = 0;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    // Display name of the app the item was copied from.
    std::string source;
    // When the item was copied, or last pasted from the history.
    TimePoint copiedAt{};

    bool operator==(const ClipboardRecord&) const = default;

    bool isImage() const noexcept { return kind == Kind::image; }

    // The one-line label: the first 180 characters of the text with every run of whitespace made one space
    // and the ends trimmed; for an item without text "Image (640×480)" or "Image".
    std::string title() const;

    // The history's filter: an empty query matches everything; otherwise the text, the source or (images
    // only) the title contains the query, ignoring case, under the locale's rules. The one-argument form uses
    // the user's locale.
    bool matches(std::string_view query) const;
    bool matches(std::string_view query, std::string_view locale) const;

    // The fields a search looks in, and the rule itself: whether `contains(field's text, field)` holds for the
    // text, the source or (images only) the title. For searches that prepare the query or the fields their way.
    enum class SearchedField { text, source, title };
    template <class Contains>
    bool matchesBy(Contains&& contains) const {
        if (contains(text ? std::string_view(*text) : std::string_view(), SearchedField::text)) return true;
        if (contains(std::string_view(source), SearchedField::source)) return true;
        return isImage() && contains(std::string_view(title()), SearchedField::title);
    }

    // Whether `id` may name a file: exactly 64 characters, each one of "0123456789abcdef".
    bool hasSafeID() const noexcept;
};

std::string_view toString(ClipboardRecord::Kind kind) noexcept;
// "text" or "image" exactly; anything else is nullopt.
std::optional<ClipboardRecord::Kind> parseClipboardRecordKind(std::string_view text) noexcept;

// The archive index's object: lower camel case keys ("byteCount", "copiedAt"), "copiedAt" as seconds since
// 2001-01-01T00:00:00Z with fraction, "text"/"width"/"height" left out when absent. Reading is strict (JsonError)
// except that those three may be missing or null; unknown keys are ignored.
void to_json(nlohmann::json& j, const ClipboardRecord& record);
void from_json(const nlohmann::json& j, ClipboardRecord& record);

}  // namespace orvan
