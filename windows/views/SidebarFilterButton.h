#pragma once

#include <QToolButton>

#include <memory>

#include "base/Observable.h"
#include "windows/views/SidebarFilterMenu.h"

class QMenu;

namespace orvan {

// The filter button at the end of the library list's header: the "slider.horizontal.3" symbol at 12 points,
// in the secondary text colour while the filter is unrefined and in the accent colour otherwise; its menu is
// built afresh each time it opens. objectName "filterButton".
class SidebarFilterButton : public QToolButton {
public:
    SidebarFilterButton(WindowScene& scene, SidebarServices services, QWidget* parent = nullptr);
    ~SidebarFilterButton() override;

    SidebarFilterMenu& model() { return model_; }
    QMenu* filterMenu() const { return menu_.get(); }
    // Rebuilds the menu from the filter and the library as they are now (done when it opens).
    void rebuildMenu();
    // Repaints when its colour changes (the sidebar changes with every tick of a live recording's clock).
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    SidebarFilterMenu model_;
    std::unique_ptr<QMenu> menu_;
    Observable::Subscription subscription_;
    bool accented_ = false;
};

}  // namespace orvan
