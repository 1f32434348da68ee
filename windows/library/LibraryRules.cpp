/*
 * Turns a flat list of library items into a pinned list and titled sections, and counts the items
 * under a status. librarySections copies the items that pass the filter, sorts the copies once,
 * and only then splits off the pinned ones and deals out the rest, so both the split and the
 * groups inherit the sorted order. libraryCount shares the kind and status tests with it. The
 * caller's items are left unchanged.
 */
#include "windows/library/LibraryRules.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "base/Collation.h"
#include "base/LocaleTexts.h"
#include "base/Text.h"

namespace orvan {
namespace {

using Filter = LibraryFilter;
constexpr std::chrono::seconds kWeek{604800};
constexpr std::chrono::seconds kMonth{30 * 86400};

// An item without activity gets the earliest time, so it sorts last among newest-first items and
// fails the week and month tests. Only compare this value: subtracting a span from it would
// overflow.
TimePoint lastActivityOf(const LibraryItem& item) { return item.lastActivity.value_or(TimePoint::min()); }

bool activityAdmits(Filter::Activity activity, const LibraryItem& item, TimePoint now) {
    const TimePoint last = lastActivityOf(item);
    switch (activity) {
        case Filter::Activity::all: return true;
        case Filter::Activity::today: return item.lastActivity && calendarDaysBefore(last, now) == 0;
        // Strictly later: activity exactly 7 days old is out, while a time after now is admitted.
        case Filter::Activity::week: return last > now - kWeek;
        case Filter::Activity::month: return last > now - kMonth;
    }
    return true;
}

// The index of the date group: Today, Yesterday, Previous 7 days, Older.
int dateGroup(const LibraryItem& item, TimePoint now) {
    // Calendar days decide the first two groups: at 12:00, activity 20 hours ago was at 16:00 the
    // day before, so it is Yesterday although under 24 hours old.
    if (item.lastActivity) {
        const int days = calendarDaysBefore(*item.lastActivity, now);
        if (days == 0) return 0;
        if (days == 1) return 1;
    }
    // What is left falls to the rolling week, including a time later than now that is on neither
    // day.
    if (lastActivityOf(item) > now - kWeek) return 2;
    return 3;
}

void order(std::vector<LibraryItem>& items, Filter::Sorting sorting, const std::string& locale) {
    switch (sorting) {
        case Filter::Sorting::lastActivity:
            std::stable_sort(items.begin(), items.end(), [](const LibraryItem& a, const LibraryItem& b) {
                return lastActivityOf(a) > lastActivityOf(b);
            });
            return;
        case Filter::Sorting::created: {
            const auto created = [](const LibraryItem& i) { return i.created ? *i.created : lastActivityOf(i); };
            std::stable_sort(items.begin(), items.end(),
                             [&](const LibraryItem& a, const LibraryItem& b) { return created(a) > created(b); });
            return;
        }
        case Filter::Sorting::title: {
            // Secondary strength ignores case but keeps accents apart; numeric compares digit runs
            // as numbers, so "Notes 2" comes before "Notes 10".
            const auto collator =
                text::Collator::shared(locale, {.strength = text::CollationStrength::secondary, .numeric = true});
            std::vector<std::string> keys;
            keys.reserve(items.size());
            // One key per item is built up front, since a comparison sort would otherwise collate
            // the same title many times.
            for (const LibraryItem& item : items) keys.push_back(collator->sortKey(item.title));
            std::vector<std::size_t> index(items.size());
            std::iota(index.begin(), index.end(), 0);
            // The indexes are sorted instead of the items, so keys[i] still belongs to items[i]
            // throughout.
            std::stable_sort(index.begin(), index.end(),
                             [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
            std::vector<LibraryItem> sorted;
            sorted.reserve(items.size());
            for (std::size_t i : index) sorted.push_back(std::move(items[i]));
            items = std::move(sorted);
            return;
        }
    }
}

}  // namespace

std::string activityStateOf(const LibraryItem& item) {
    if (item.activityState) return *item.activityState;
    if (item.runningOperationID) return "working";
    return "idle";
}

bool statusAdmits(Filter::Status status, const LibraryItem& item) {
    // Archived is settled first: an archived item shows under this status alone, whatever its
    // activity state.
    if (status == Filter::Status::archived) return item.archived;
    if (status == Filter::Status::recentlyDeleted || item.archived) return false;
    const std::string state = activityStateOf(item);
    switch (status) {
        case Filter::Status::all: return true;
        case Filter::Status::running: return state == "working" || state == "waiting";
        case Filter::Status::recording: return state == "recording";
        case Filter::Status::needsAttention: return state == "needs_attention";
        case Filter::Status::done:
            // Done is what the other states leave over, so idle and a state not named here, such
            // as "uploading", both count.
            return state != "working" && state != "waiting" && state != "recording" && state != "needs_attention";
        default: return false;
    }
}

bool kindsAdmit(Filter::Kinds kinds, LibraryItem::Kind kind) {
    switch (kinds) {
        case Filter::Kinds::all: return true;
        case Filter::Kinds::chats: return kind == LibraryItem::Kind::chat;
        case Filter::Kinds::canvases: return kind == LibraryItem::Kind::canvas;
        case Filter::Kinds::recordings: return kind == LibraryItem::Kind::recording;
    }
    return true;
}

LibrarySections librarySections(const std::vector<LibraryItem>& items, std::string_view search,
                                const LibraryFilter& filter, const LibraryQueryContext& context) {
    const std::string_view needle = text::trimAscii(search, text::spacesAndTabs);
    // Stays empty for a blank search, which then admits every title; otherwise one finder serves
    // the whole loop.
    std::optional<text::Collator::Finder> finder;
    if (!needle.empty()) {
        finder.emplace(*text::Collator::shared(context.locale, {.strength = text::CollationStrength::secondary}),
                       needle);
    }
    std::vector<LibraryItem> kept;
    for (const LibraryItem& item : items) {
        if (!kindsAdmit(filter.kinds, item.kind)) continue;
        if (filter.publishedOnly && !item.published) continue;
        if (filter.withFolder && !item.folder) continue;
        if (!activityAdmits(filter.activity, item, context.now)) continue;
        if (!statusAdmits(filter.status, item)) continue;
        if (finder && !finder->contains(item.title)) continue;
        kept.push_back(item);
    }
    order(kept, filter.sorting, context.locale);

    LibrarySections out;
    std::vector<LibraryItem> rest;
    for (LibraryItem& item : kept) (item.pinned ? out.pinned : rest).push_back(std::move(item));

    // which must return an index into titles, because it is used unchecked; the sections keep the
    // order of titles.
    const auto group = [&](auto which, std::vector<std::string> titles) {
        std::vector<LibrarySection> sections(titles.size());
        for (std::size_t i = 0; i < titles.size(); ++i) sections[i].title = titles[i];
        for (LibraryItem& item : rest) sections[which(item)].items.push_back(std::move(item));
        for (LibrarySection& section : sections) {
            if (!section.items.empty()) out.sections.push_back(std::move(section));
        }
    };
    switch (filter.grouping) {
        case Filter::Grouping::date:
            group([&](const LibraryItem& i) { return dateGroup(i, context.now); },
                  {"Today", "Yesterday", "Previous 7 days", "Older"});
            break;
        case Filter::Grouping::type:
            // The number of the kind is the index, so these titles must follow the order of
            // LibraryItem::Kind and grow with it.
            group([](const LibraryItem& i) { return static_cast<int>(i.kind); }, {"Chats", "Canvases", "Recordings"});
            break;
        case Filter::Grouping::none: group([](const LibraryItem&) { return 0; }, {""}); break;
    }
    return out;
}

// Takes the status as an argument and ignores filter.status, so one filter can be counted under
// several statuses.
int libraryCount(const std::vector<LibraryItem>& items, LibraryFilter::Status status, const LibraryFilter& filter) {
    return static_cast<int>(std::count_if(items.begin(), items.end(), [&](const LibraryItem& item) {
        return kindsAdmit(filter.kinds, item.kind) && statusAdmits(status, item);
    }));
}

}  // namespace orvan
