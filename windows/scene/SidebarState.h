#pragma once

// SidebarState: the sidebar's part of one main window's state: collapsed or not, the search focus request,
// the library filter (kept across launches and windows under one key) and the pending delete request.
// Main thread only.

#include <optional>
#include <string_view>

#include "base/Observable.h"
#include "windows/scene/LibraryRecords.h"

namespace orvan {

class UserDefaults;

class SidebarState {
public:
    // The same key in every environment.
    static constexpr std::string_view filterKey = "orvan.sidebar.filter.v1";

    // The filter is read from `defaults`: a stored filter that does not read gives the default one, and a
    // stored Recently deleted status reads as all.
    explicit SidebarState(UserDefaults& defaults);
    SidebarState(const SidebarState&) = delete;
    SidebarState& operator=(const SidebarState&) = delete;

    bool collapsed() const { return collapsed_; }
    void setCollapsed(bool collapsed);
    bool focusingSearch() const { return focusingSearch_; }
    void setFocusingSearch(bool focusing);
    const LibraryFilter& filter() const { return filter_; }
    // Does not store the filter: call saveFilter() after.
    void setFilter(const LibraryFilter& filter);
    const std::optional<DeleteRequest>& deleting() const { return deleting_; }
    void setDeleting(std::optional<DeleteRequest> request);

    // The filter's status becomes Recently deleted (the other fields stay) and the filter is stored.
    void filterRecentlyDeleted();

    // Stores the filter, with a Recently deleted status written as all (the filter here keeps its status).
    void saveFilter();

    // Told after each change of any of the four values.
    const Observable& changes() const { return changes_; }

private:
    UserDefaults& defaults_;
    bool collapsed_ = false;
    bool focusingSearch_ = false;
    LibraryFilter filter_;
    std::optional<DeleteRequest> deleting_;
    Observable changes_;
};

}  // namespace orvan
