#pragma once

// SidebarLibraryListModel: what the sidebar's library list shows, as keyed rows: the running capture's row, the
// pinned items and the titled sections for the filter and the search, or the empty state. It follows the
// library, the window's sidebar state and the recordings; each change publishes which rows were inserted,
// removed, moved or changed, so the list touches only those. The capture's clock, once a second, changes the
// live row alone, and waits while the list cannot be seen. No Qt here. Main thread only.

#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "core/jobs/JobManager.h"
#include "ui/design/KeyedRows.h"
#include "windows/views/SidebarServices.h"

namespace orvan {

class WindowScene;

// What the library list shows for the filter, the search and the capture that runs.
struct LibraryListContent {
    bool liveRow = false;  // the running capture's row, first
    LibrarySections sections;
    // Shown when nothing is listed: the text, and whether the filter is unrefined (then a picture goes first).
    std::optional<std::string> empty;
    bool emptyUnrefined = false;

    // The header's title for the kinds ("Chats and canvases" for all).
    static std::string title(LibraryFilter::Kinds kinds);
    static LibraryListContent make(const SidebarLibrary& library, const std::string& search,
                                   const LibraryFilter& filter, bool capturing);
};

// One row of the list as shown: the live row, a section's caption, an item, or the empty state. Keyed by the
// objectName its widget carries ("liveRow", "section:<title>", "row:<id>", "emptyText").
struct LibraryListRow {
    enum class Kind { live, caption, item, picture, empty };
    Kind kind = Kind::item;
    std::string key;
    std::string text;  // the caption, the empty text, or the capture's title
    LibraryItem item;
    std::optional<std::string> badge;
    bool mixed = false;
    std::optional<SidebarRecordings::Capture> capture;
    bool operator==(const LibraryListRow&) const = default;
};

class SidebarLibraryListModel {
public:
    SidebarLibraryListModel(WindowScene& scene, SidebarServices services);
    SidebarLibraryListModel(const SidebarLibraryListModel&) = delete;
    SidebarLibraryListModel& operator=(const SidebarLibraryListModel&) = delete;

    void setSearch(std::string search);
    // The jobs of this machine by item, for the chats' badges.
    void setJobs(JobGroups jobs);
    // Brings the rows in line with the library, the filter and the capture as they are now.
    void refresh();
    // Whether the list can be seen (default yes). While it cannot, the capture's clock moves on unread; the live
    // row is brought up to it as the list can be seen again.
    void setSeen(bool seen);

    const LibraryListContent& content() const { return content_; }
    // The header's title.
    const std::string& title() const { return title_; }
    // The rows, top to bottom; an item listed twice is shown once. Their observers read rows().lastDiff().
    const ui::KeyedRows<LibraryListRow>& rows() const { return rows_; }
    // Told after every refresh, once the rows are in line (the title and the filter may have changed).
    const Observable& changes() const { return changes_; }

private:
    // The capture's clock moved on: the live row alone reads it again (nothing while the list cannot be seen).
    void showClock();

    WindowScene& scene_;
    SidebarServices services_;
    std::string search_;
    JobGroups jobs_;
    LibraryListContent content_;
    std::string title_;
    ui::KeyedRows<LibraryListRow> rows_{[](const LibraryListRow& row) { return row.key; }};
    Observable changes_;
    bool seen_ = true;
    bool behind_ = false;  // a tick of the clock waited while the list could not be seen
    std::vector<Observable::Subscription> subscriptions_;
};

}  // namespace orvan
