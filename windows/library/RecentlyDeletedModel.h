#pragma once

// The Recently deleted page's state and rules: its rows (keyed by item, following the library's list live),
// the selection and the keys that move it, the words of each row, the header and the confirmation of
// emptying, and the actions. No Qt here.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/Time.h"
#include "base/async/TaskScope.h"
#include "ui/design/KeyedRows.h"
#include "ui/design/OrvanTone.h"
#include "ui/qt/Hook.h"
#include "windows/scene/LibraryRecords.h"

namespace orvan {

class LibraryModel;
class MainNavigation;
class SidebarState;

// The words of one row, from the item alone.
std::optional<std::string> deletedBadge(const LibraryItem& item);
std::string deletedDetailLine(const LibraryItem& item, TimePoint now, std::string_view locale);
struct DaysLeftTag {
    std::string text;
    OrvanTone tone = OrvanTone::neutral;
    bool operator==(const DaysLeftTag&) const = default;
};
std::optional<DaysLeftTag> daysLeftTag(const LibraryItem& item, TimePoint now);

class RecentlyDeletedModel {
public:
    struct Row {
        LibraryItem item;
        bool first = false;
        std::optional<std::string> badge;
        std::string detail;
        std::optional<DaysLeftTag> tag;
        bool selected = false;
        bool operator==(const Row&) const = default;
    };

    struct Actions {
        ui::HookSet hooks;  // before the hooks
        // Shows the item in this window.
        ui::Hook<void(const LibraryItem&)> open{hooks, "open"};
    };

    RecentlyDeletedModel(LibraryModel& library, SidebarState& sidebar, MainNavigation& navigation, Actions actions,
                         std::string locale);
    ~RecentlyDeletedModel();

    // The page is shown: Recently deleted reloads once (the reload ends with the page).
    void start();

    const Actions& actions() const { return actions_; }
    // Their observers are told with each change; rows().lastDiff() says which.
    const ui::KeyedRows<Row>& rows() const { return rows_; }
    const Observable& changes() const { return changes_; }  // anything else than the rows
    bool showsEmptyState() const;
    bool canEmpty() const;
    std::string countLine() const;
    const std::optional<std::string>& problem() const;

    // The key of the selected row, which may have left the list.
    const std::optional<std::string>& selection() const { return selection_; }
    std::optional<LibraryItem> selectedItem() const;
    void select(const LibraryItem& item);
    void moveSelection(int step);

    void open(const LibraryItem& item);
    void restore(const LibraryItem& item);
    void deleteNow(const LibraryItem& item);
    // The confirmation of emptying, with the count as it is now, and emptying itself.
    std::string emptyAllQuestion() const;
    static constexpr const char* emptyAllDetail =
        "They leave Recently deleted now, with their audio, transcripts, action results and attached chats. This "
        "can’t be undone.";
    void emptyAll();
    // The filter's status back to all; the window leaves the page for the chats.
    void backToAll();

private:
    void rebuild();

    LibraryModel& library_;
    SidebarState& sidebar_;
    MainNavigation& navigation_;
    Actions actions_;
    std::string locale_;
    std::optional<std::string> selection_;
    ui::KeyedRows<Row> rows_{[](const Row& row) { return row.item.key(); }};
    Observable changes_;
    Observable::Subscription watching_;
    std::unique_ptr<TaskScope> tasks_;
};

}  // namespace orvan
