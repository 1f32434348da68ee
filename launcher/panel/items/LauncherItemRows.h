#pragma once

// The rows of the launcher's item list, apart from their widgets: its host hands it the list's content whole at each
// render (the visible items, the highlight, the tab, the message line, the actions' shortcuts), and the rows here
// work out what changed, which the list view applies. No Qt here.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Observable.h"
#include "launcher/panel/items/LauncherItem.h"
#include "ui/design/KeyedRows.h"

namespace orvan {

// What the list shows, read from the launcher state by its host.
struct LauncherItemListContent {
    std::vector<LauncherItem> items;  // the visible items, in order
    int selectedIndex = 0;            // the highlighted position (may lie outside the list)
    std::string selectedTab;
    std::optional<std::string> launcherError;
    std::map<std::string, std::string> shortcuts;  // action id → its shortcut as people read it ("Ctrl+Shift+K")
    bool operator==(const LauncherItemListContent&) const = default;
};

// A row as it shows its item: at its position, highlighted or not, with its action's shortcut. Keyed by the item.
struct LauncherItemLine {
    LauncherItem item;
    int position = 0;
    bool highlighted = false;
    std::string shortcut;
    bool operator==(const LauncherItemLine&) const = default;
};

namespace LauncherItemListTexts {
inline constexpr std::string_view noApplications = "No matching applications";
inline constexpr std::string_view noActions = "No matching actions \u2014 keep typing to Ask Orvan";
inline constexpr std::string_view application = "Application";
inline constexpr std::string_view returnKey = "\u23CE";
// The empty-list text for the selected tab.
std::string_view empty(const std::string& selectedTab);
}  // namespace LauncherItemListTexts

class LauncherItemRows {
public:
    LauncherItemRows() = default;
    LauncherItemRows(const LauncherItemRows&) = delete;
    LauncherItemRows& operator=(const LauncherItemRows&) = delete;

    // Takes the list's content. The rows are told first, then the highlight, then the texts under the rows, so
    // that whoever follows the highlight finds its row in place.
    void set(LauncherItemListContent content);

    // One line per visible item, keyed by the item: a line changes with its position, its highlight or its
    // shortcut.
    const ui::KeyedRows<LauncherItemLine>& rows() const { return rows_; }
    // The highlighted position; told when it moves.
    const ObservableValue<int>& selected() const { return selected_; }
    // The text shown in place of the rows when there are none (empty while there are rows).
    const ObservableValue<std::string>& emptyText() const { return emptyText_; }
    // The launcher's message line under the rows; none: no line.
    const ObservableValue<std::optional<std::string>>& message() const { return message_; }

private:
    ui::KeyedRows<LauncherItemLine> rows_{[](const LauncherItemLine& line) { return line.item.id(); }};
    ObservableValue<int> selected_{0};
    ObservableValue<std::string> emptyText_;
    ObservableValue<std::optional<std::string>> message_;
};

}  // namespace orvan
