#pragma once

// The rules that turn the library's merged list into what one window's sidebar shows: the status rule, the
// search and the filter, the ordering, the pinned split and the grouping, and the counts of the status menu.
// Pure functions: the time, the time zone (the process's) and the locale come in.

#include <string>
#include <string_view>
#include <vector>

#include "base/Time.h"
#include "windows/scene/LibraryRecords.h"
#include "windows/views/SidebarServices.h"

namespace orvan {

// The service's activity state of an item: its activity's, else "working" while an operation runs, else "idle".
std::string activityStateOf(const LibraryItem& item);

// Whether the status admits the item (recentlyDeleted admits none: that list is apart).
bool statusAdmits(LibraryFilter::Status status, const LibraryItem& item);
bool kindsAdmit(LibraryFilter::Kinds kinds, LibraryItem::Kind kind);

struct LibraryQueryContext {
    TimePoint now;
    std::string locale;  // the person's, for the search and the title order
};

// Filtered by the search (trimmed of spaces and tabs, matched case-insensitively) and the filter, ordered by
// its sorting (stable), the pinned apart, the rest in the filter's groups (empty groups left out).
LibrarySections librarySections(const std::vector<LibraryItem>& items, std::string_view search,
                                const LibraryFilter& filter, const LibraryQueryContext& context);

// How many items of the filter's kinds the status admits.
int libraryCount(const std::vector<LibraryItem>& items, LibraryFilter::Status status, const LibraryFilter& filter);

}  // namespace orvan
