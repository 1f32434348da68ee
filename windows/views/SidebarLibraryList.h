#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "base/Observable.h"
#include "base/async/Spawn.h"
#include "windows/views/SidebarLibraryListModel.h"

namespace orvan {

namespace ui {
class OnScreen;
class RowStack;
class TextView;
}  // namespace ui
class SidebarFilterButton;

// The lower part of the sidebar: a header naming what is listed with the filter button, then in a scrolling
// area the rows of its SidebarLibraryListModel: the running capture's row, the pinned items and the titled
// sections of the library, or the empty state. It loads the library while on screen and again when the app
// becomes active. Rows update in place from the model's row changes: a change to one item touches its row
// alone, and the capture's clock its row's clock alone, only while the list can be seen (it catches up before
// the list is drawn again). objectName "libraryList"; the header title "listTitle", the rows "row:<id>", the
// live row "liveRow".
class SidebarLibraryList : public QWidget {
public:
    SidebarLibraryList(WindowScene& scene, SidebarServices services, QWidget* parent = nullptr);
    ~SidebarLibraryList() override;

    void setSearch(std::string search) { model_.setSearch(std::move(search)); }
    void setJobs(JobGroups jobs) { model_.setJobs(std::move(jobs)); }
    // Brings the list in line with the library as it is now.
    void rebuild() { model_.refresh(); }

    const SidebarLibraryListModel& model() const { return model_; }
    const LibraryListContent& content() const { return model_.content(); }
    // The rows as shown, top to bottom.
    const std::vector<LibraryListRow>& rows() const { return model_.rows().rows(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Brings the row widgets in line with the model's rows, given what changed since they were last applied.
    void applyRows(const ui::RowDiff& diff);
    // The header: the title and the filter button.
    void showHeader();
    // Reads the library again, unless a reading is still under way (a window shown as the app becomes active
    // asks once).
    void reloadLibrary();

    WindowScene& scene_;
    SidebarServices services_;
    SidebarLibraryListModel model_;
    ui::TextView* title_ = nullptr;
    SidebarFilterButton* filter_ = nullptr;
    ui::RowStack* body_ = nullptr;
    ui::OnScreen* onScreen_ = nullptr;  // a child: whether the list can be seen
    std::optional<TaskHandle<void>> loading_;
    std::vector<Observable::Subscription> subscriptions_;
};

}  // namespace orvan
