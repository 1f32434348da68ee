/*
 * Keeps the sidebar values in memory and notifies only when a setter receives a different value.
 * Of these values only the filter is written to the defaults, and only by saveFilter(). The
 * constructor fills the filter directly, without a notification.
 */
#include "windows/scene/SidebarState.h"

#include "os/defaults/UserDefaults.h"

namespace orvan {

SidebarState::SidebarState(UserDefaults& defaults) : defaults_(defaults) {
    const std::optional<Bytes> stored = defaults_.data(filterKey);
    if (!stored) return;
    if (auto filter = LibraryFilter::decode(*stored)) {
        if (filter->status == LibraryFilter::Status::recentlyDeleted) filter->status = LibraryFilter::Status::all;
        filter_ = *filter;
    }
}

void SidebarState::setCollapsed(bool collapsed) {
    if (collapsed == collapsed_) return;
    collapsed_ = collapsed;
    changes_.notify();
}

void SidebarState::setFocusingSearch(bool focusing) {
    if (focusing == focusingSearch_) return;
    focusingSearch_ = focusing;
    changes_.notify();
}

void SidebarState::setFilter(const LibraryFilter& filter) {
    if (filter == filter_) return;
    filter_ = filter;
    changes_.notify();
}

void SidebarState::setDeleting(std::optional<DeleteRequest> request) {
    if (request == deleting_) return;
    deleting_ = std::move(request);
    changes_.notify();
}

void SidebarState::filterRecentlyDeleted() {
    // Works on a copy because setFilter() compares with filter_: a change made in place would look
    // equal and observers would not be told.
    LibraryFilter filter = filter_;
    filter.status = LibraryFilter::Status::recentlyDeleted;
    setFilter(filter);
    // Runs even when setFilter() found nothing to change, so the stored filter is brought up to
    // date either way.
    saveFilter();
}

void SidebarState::saveFilter() {
    LibraryFilter stored = filter_;
    if (stored.status == LibraryFilter::Status::recentlyDeleted) stored.status = LibraryFilter::Status::all;
    defaults_.set(filterKey, stored.encoded());
}

}  // namespace orvan
