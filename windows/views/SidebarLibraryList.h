#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/async/Spawn.h"
#include "windows/views/SidebarItemRowModel.h"

namespace orvan {

namespace ui {
class RowStack;
class TextView;
}  // namespace ui
class SidebarFilterButton;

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

// The lower part of the sidebar: a header naming what is listed with the filter button, then in a scrolling
// area the running capture's row, the pinned items and the titled sections of the library, or the empty
// state. It loads the library while on screen and again when the app becomes active. Rows update in place:
// a change to one item touches its row alone. objectName "libraryList"; the header title "listTitle", the
// rows "row:<id>", the live row "liveRow".
class SidebarLibraryList : public QWidget {
public:
    SidebarLibraryList(WindowScene& scene, SidebarServices services, QWidget* parent = nullptr);
    ~SidebarLibraryList() override;

    void setSearch(std::string search);
    void setJobs(JobGroups jobs);
    // Brings the list in line with the library as it is now.
    void rebuild();

    const LibraryListContent& content() const { return content_; }
    // The rows as shown, top to bottom.
    const std::vector<LibraryListRow>& rows() const { return shown_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    WindowScene& scene_;
    SidebarServices services_;
    std::string search_;
    JobGroups jobs_;
    LibraryListContent content_;
    ui::TextView* title_ = nullptr;
    SidebarFilterButton* filter_ = nullptr;
    ui::RowStack* body_ = nullptr;
    std::vector<LibraryListRow> shown_;
    std::optional<TaskHandle<void>> loading_;
    std::vector<Observable::Subscription> subscriptions_;
};

}  // namespace orvan
