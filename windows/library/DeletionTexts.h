#pragma once

// The words of Recently deleted shared by the deleted item banner, the Recently deleted page and the delete
// dialog: the days an item has left, the status line of a deleted item, the kind words.

#include <optional>
#include <string>
#include <string_view>

#include "base/Time.h"
#include "windows/scene/LibraryRecords.h"

namespace orvan {

// Whole days from now until the purge time, rounded toward minus infinity.
long long daysUntil(TimePoint purgeAt, TimePoint now);
// "less than a day left" (0 or fewer), "1 day left", "<n> days left".
std::string daysLeftText(long long days);
// "Chat", "Canvas", "Recording".
std::string_view kindWord(LibraryItem::Kind kind);
// Parts joined with " · ".
std::string joinedWithDots(const std::vector<std::string>& parts);

// "deleted Mar 3" and the days left, as far as the item has them, joined with " · ".
std::string deletedStatus(const LibraryItem& item, TimePoint now, std::string_view locale);

struct DeletedBannerTexts {
    static constexpr const char* chatRule = "Send, Regenerate and Rename are off; Copy and Find work.";
    static constexpr const char* recordingRule =
        "Chat about this, Translate, Share, Rename or pin and Rename speaker are off; Play, Copy, Export and Find "
        "work.";
    static constexpr const char* lead = "In Recently deleted";
    static constexpr const char* restore = "Restore";
    static constexpr const char* deleteNow = "Delete now…";
};

// What follows the banner's lead: " · ", the status, " · read-only until you restore it: " and the rule.
std::string deletedBannerTail(const LibraryItem& item, std::string_view rule, TimePoint now, std::string_view locale);

}  // namespace orvan
