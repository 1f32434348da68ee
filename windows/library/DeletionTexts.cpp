/*
 * Builds the phrases for deleted items from plain values, with the current time passed in by the
 * caller. The banner text wraps the status line, which in turn joins a date and a day count when
 * the item has them.
 */
#include "windows/library/DeletionTexts.h"

#include <cmath>
#include <vector>

#include "base/LocaleTexts.h"

namespace orvan {

long long daysUntil(TimePoint purgeAt, TimePoint now) {
    const double seconds = std::chrono::duration<double>(purgeAt - now).count();
    // floor also rounds negative spans down: 36 hours give 1.5 and so 1, while 30 hours past the
    // purge give -1.25 and so -2, which daysLeftText treats like 0.
    return static_cast<long long>(std::floor(seconds / 86400.0));
}

std::string daysLeftText(long long days) {
    if (days <= 0) return "less than a day left";
    if (days == 1) return "1 day left";
    return std::to_string(days) + " days left";
}

std::string_view kindWord(LibraryItem::Kind kind) {
    switch (kind) {
        case LibraryItem::Kind::chat: return "Chat";
        case LibraryItem::Kind::canvas: return "Canvas";
        case LibraryItem::Kind::recording: return "Recording";
    }
    // Reached only by a value outside the three enumerators.
    return "Chat";
}

std::string joinedWithDots(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += " · ";
        out += part;
    }
    return out;
}

std::string deletedStatus(const LibraryItem& item, TimePoint now, std::string_view locale) {
    std::vector<std::string> parts;
    if (item.deletedAt) parts.push_back("deleted " + dayMonthText(*item.deletedAt, locale));
    if (item.purgeAt) parts.push_back(daysLeftText(daysUntil(*item.purgeAt, now)));
    return joinedWithDots(parts);
}

std::string deletedBannerTail(const LibraryItem& item, std::string_view rule, TimePoint now, std::string_view locale) {
    return " · " + deletedStatus(item, now, locale) + " · read-only until you restore it: " + std::string(rule);
}

}  // namespace orvan
