#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>

#include "windows/views/SidebarItemRowModel.h"
#include "windows/views/SidebarRowMenu.h"

class QMenu;
class QToolButton;

namespace orvan::ui {
class TextView;
}

namespace orvan {

// One library item in the sidebar's list: its kind symbol while the list mixes kinds, its title, and at the
// end its activity badge, or the "More" button while the pointer is over the row. Highlighted while its
// window shows the item. A click shows the item in this window, a Ctrl-click in a window of its own; the
// row menu is its context menu; dragging the row offers the item's link (and the row type with the item's
// id) and starts the drag-out watch. Tab reaches the row (drawing the focus ring); Return or Space shows the
// item, Ctrl+Return in a window of its own, and the menu key opens the row menu. objectName "row:<id>". The list keeps
// a row while its item stays and shows the item's changes in it (setContent), so its hover, focus and open menu survive
// them.
class SidebarItemRow : public QWidget {
public:
    // `badge`: the activity badge text (SidebarItemRowModel::badge), none for none.
    SidebarItemRow(LibraryItem item, std::optional<std::string> badge, bool mixed, WindowScene& scene,
                   SidebarServices services, QWidget* parent = nullptr);
    ~SidebarItemRow() override;

    // Shows the item (its id unchanged), its badge text and whether the list mixes kinds.
    void setContent(LibraryItem item, std::optional<std::string> badge, bool mixed);

    static constexpr const char* dragType = "ai.orvan.sidebar-row";

    const LibraryItem& item() const { return menu_.item(); }
    bool hovered() const { return hovered_; }
    bool isSelected() const;
    // What the trailing end shows now: the badge text, or empty.
    QString badgeText() const;
    // The row menu's entries, also offered to assistive technologies as the row's actions.
    std::vector<MenuEntry> menuEntries() { return menu_.entries(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setHovered(bool hovered);
    void hoverWherePointerIs();
    void click(Qt::KeyboardModifiers modifiers);
    void startDrag();

    SidebarRowMenu menu_;
    WindowScene& scene_;
    SidebarServices services_;
    QWidget* kind_ = nullptr;
    ui::TextView* title_ = nullptr;
    ui::TextView* badge_ = nullptr;
    QToolButton* more_ = nullptr;
    std::unique_ptr<QMenu> moreMenu_;
    std::optional<std::string> badgeText_;
    bool hovered_ = false;
    std::optional<QPoint> pressedAt_;
};

// Asks for a new title in a window-modal dialog ("Rename “title”", the buttons "Rename" and "Cancel") and
// returns at once; `answer` gets the title when the person renames, none when they cancel or close it.
void askTitleInDialog(QWidget* parent, const LibraryItem& item, std::function<void(std::optional<std::string>)> answer);

}  // namespace orvan
