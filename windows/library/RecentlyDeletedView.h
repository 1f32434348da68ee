#pragma once

// RecentlyDeletedView: the page of a main window that lists Recently deleted, with Restore and Delete now on
// each row and "Delete all now…" for everything. Rows are built only near the viewport and updated in place.
// Named parts: "countLine", "backToAll", "deleteAllNow", "emptyState", "deletedCard", "retentionNote",
// "problem", rows "row:<key>" with "restore" and "deleteNow" in them.

#include <QWidget>

#include <memory>

#include "windows/library/RecentlyDeletedModel.h"

class QVBoxLayout;

namespace orvan {

namespace ui {
class LazyList;
class OrvanButton;
class TextView;
}  // namespace ui

class RecentlyDeletedView : public QWidget {
public:
    RecentlyDeletedView(LibraryModel& library, SidebarState& sidebar, MainNavigation& navigation,
                        RecentlyDeletedModel::Actions actions, std::string locale, QWidget* parent = nullptr);
    ~RecentlyDeletedView() override;

    RecentlyDeletedModel& model() { return *model_; }
    ui::LazyList* list() const { return list_; }
    // Asks before emptying (an application-modal box, opened without waiting).
    void confirmEmptyAll();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void applyRows(const ui::RowDiff& diff);

    std::unique_ptr<RecentlyDeletedModel> model_;
    ui::TextView* count_ = nullptr;
    ui::OrvanButton* deleteAll_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* card_ = nullptr;
    QWidget* note_ = nullptr;
    ui::TextView* problem_ = nullptr;
    ui::LazyList* list_ = nullptr;
    bool started_ = false;
    Observable::Subscription watchingRows_;
    Observable::Subscription watching_;
};

}  // namespace orvan
