#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "launcher/foundation/ClipboardRecord.h"

#include "base/ByteCountText.h"

namespace orvan {

// The short texts the launcher's clipboard tab shows for an item, from this computer's history or the
// account's cloud clipboard alike: the kind label ("Text · 12 words", "Image · 1920 × 1080", "Link"), the
// symbol of the kind, the detail line ("Laptop · 5 min ago · 12 KB") and the relative time.
namespace launcher_clipboard {

using Kind = ClipboardRecord::Kind;
using Date = std::chrono::system_clock::time_point;

// The time zone id that stands for the user's own zone (the host's).
inline const std::string userTimeZone;

// A web address alone: after trimming white space at both ends, no white space is left inside and it
// parses as an http or https URL (the scheme in any case).
bool looksLikeLink(std::string_view text);
// "Link", "Text · N word(s)" (white-space separated runs; a missing text counts none), "Image" or
// "Image · W × H".
std::string subtitle(Kind kind, const std::optional<std::string>& text,
                     std::optional<std::pair<std::int64_t, std::int64_t>> pixelSize);
// "link", "textformat" or "photo".
std::string_view symbolName(Kind kind, const std::optional<std::string>& text);
// "just now" (under a minute, or in the future), "N min ago" (under an hour), else the short time of day
// when on the same calendar day, "yesterday", or the day and abbreviated month, in `locale` and `timeZone`
// (an Olson id, or userTimeZone).
std::string relativeTime(Date date, Date now, const std::string& locale, const std::string& timeZone);
// The day of the month and the abbreviated month ("17 Dec", "Dec 17"), in `locale` and `timeZone`.
std::string dayAndMonth(Date date, const std::string& locale, const std::string& timeZone);
// A size as file sizes are shown, in decimal units: "512 bytes", "12 KB", "1.5 MB".
using ::orvan::byteCountText;
// device · relative time · size.
std::string detail(std::string_view device, Date time, Date now, std::int64_t bytes, const std::string& locale,
                   const std::string& timeZone);

}  // namespace launcher_clipboard
}  // namespace orvan
