#pragma once

// The body of the launcher's actions screen: one row per launcher item (icon, title, subtitle, badges), the
// highlighted row on the accent, an empty-list text and the launcher's message line under the rows.

#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "launcher/panel/items/LauncherItem.h"
#include "ui/design/KeyedRows.h"

class QVBoxLayout;

namespace orvan::ui {
class RowStack;
class TextView;
}  // namespace orvan::ui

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
// The rows of the first `count` items of the content.
std::vector<LauncherItemLine> launcherItemLines(const LauncherItemListContent& content, std::size_t count);

namespace LauncherItemListTexts {
inline constexpr std::string_view noApplications = "No matching applications";
inline constexpr std::string_view noActions = "No matching actions \u2014 keep typing to Ask Orvan";
inline constexpr std::string_view application = "Application";
inline constexpr std::string_view returnKey = "\u23CE";
// The empty-list text for the selected tab.
std::string_view empty(const std::string& selectedTab);
}  // namespace LauncherItemListTexts

// One row, 56 high, drawn from its item; the highlight and its position change in place.
class LauncherItemRow final : public QWidget {
public:
    LauncherItemRow(LauncherItem item, int position, bool highlighted, std::string shortcut = {},
                    QWidget* parent = nullptr);

    // `shortcut`: the action's shortcut as shown, empty for none.
    void setItem(LauncherItem item, int position, bool highlighted, std::string shortcut = {});
    const LauncherItem& item() const { return item_; }
    int position() const { return position_; }
    bool isHighlighted() const { return highlighted_; }
    // What the row shows, for tests: the icon symbol of an action row ("rectangle" for an unknown one), the
    // badge word, and the key caps in order (the shortcut, the alias, the return key).
    std::string iconSymbol() const;
    std::string badge() const;
    std::vector<std::string> keyCaps() const;

    std::function<void(int)> onHover;
    std::function<void(const LauncherItem&)> onClick;

    static constexpr double kHeight = 56;

    // Draws the printable ASCII characters in the rows' title and subtitle fonts into an image that is thrown
    // away, at each of the quarter-pixel offsets Qt renders glyphs at: their glyphs are then rendered at idle
    // rather than under the first rows a query brings.
    static void warmGlyphs();
    // Shapes the title and subtitle of the application rows of these names ahead, over the next turns of the
    // event loop (ShapedTexts), so that their rows' first paint draws them without shaping them.
    static void prepareApplicationTexts(const std::vector<std::string>& names);
    static bool applicationTextsPrepared(const std::string& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();

    LauncherItem item_;
    int position_;
    bool highlighted_;
    std::string shortcut_;
    std::optional<QIcon> appIcon_;  // an application's icon, looked up when no prepared picture draws it
};

class LauncherItemListView final : public QScrollArea {
public:
    // `run`: a row was clicked; `hover`: the pointer entered the row at that position.
    LauncherItemListView(std::function<void(const LauncherItem&)> run, std::function<void(int)> hover,
                         QWidget* parent = nullptr);

    // Brings the rows to the content: only rows whose item or highlight changed are touched; a valid new
    // selected index scrolls its row into view with the least movement.
    void setContent(LauncherItemListContent content);

    LauncherItemRow* row(std::size_t position) const;
    std::size_t rowCount() const;
    ui::TextView* emptyText() const { return empty_; }
    ui::TextView* messageText() const { return message_; }

private:
    void scrollToSelected();
    void buildRows();

    std::function<void(const LauncherItem&)> run_;
    std::function<void(int)> hover_;
    ui::RowStack* rows_;
    QWidget* emptyBox_;
    ui::TextView* empty_;
    QWidget* messageBox_;
    ui::TextView* message_;
    LauncherItemListContent shown_;
    bool hasContent_ = false;
    std::optional<int> hoveredIndex_;
    std::size_t built_ = 0;  // how many items have rows (more are built as they come near view)
    ui::KeyedRows<LauncherItemLine> lines_{[](const LauncherItemLine& line) { return line.item.id(); }};
};

}  // namespace orvan
