#pragma once

// The body of the launcher's actions screen: one row per launcher item (icon, title, subtitle, badges), the
// highlighted row on the accent, an empty-list text and the launcher's message line under the rows. The rows are
// the list's model's (LauncherItemRows); their widgets are built only in and near the part on screen.

#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "launcher/panel/items/LauncherItemRows.h"

namespace orvan::ui {
class LazyList;
class TextView;
}  // namespace orvan::ui

namespace orvan {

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
    // Shows `rows` and follows them. `run`: a row was clicked; `hover`: the pointer entered the row at that position.
    LauncherItemListView(const LauncherItemRows& rows, std::function<void(const LauncherItem&)> run,
                         std::function<void(int)> hover, QWidget* parent = nullptr);
    ~LauncherItemListView() override;

    // The built widget of the row at `position`; null while it is not built (far from view).
    LauncherItemRow* row(std::size_t position) const;
    // How many rows the list has, and how many of them are built.
    std::size_t rowCount() const;
    std::size_t builtRowCount() const;
    ui::TextView* emptyText() const { return empty_; }
    ui::TextView* messageText() const { return message_; }

private:
    void applyRows(const ui::RowDiff& diff);
    void hovered(int position);
    // A highlight moved by a key or a new list is scrolled into view with the least movement; one the pointer
    // moved is where the pointer is.
    void followSelection();
    void showTexts();

    const LauncherItemRows& model_;
    std::function<void(const LauncherItem&)> run_;
    std::function<void(int)> hover_;
    ui::LazyList* rows_;
    QWidget* emptyBox_;
    ui::TextView* empty_;
    QWidget* messageBox_;
    ui::TextView* message_;
    std::optional<int> hoveredIndex_;
    std::vector<Observable::Subscription> watches_;
};

}  // namespace orvan
