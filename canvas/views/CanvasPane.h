#pragma once

// The settings window's "Canvas" pane: the rows of its model (canvas/model/CanvasPaneModel.h), drawn again at each
// of its changes.

#include <QWidget>

#include "base/Observable.h"
#include "canvas/model/CanvasPaneModel.h"

namespace orvan {

namespace ui {
class OrvanCardRow;
class OrvanSegments;
class OrvanSelect;
class OrvanSwitch;
}  // namespace ui

class CanvasPane final : public QWidget {
public:
    using Services = CanvasPaneModel::Services;

    explicit CanvasPane(Services services, QWidget* parent = nullptr);

private:
    void render();

    CanvasPaneModel model_;
    ui::OrvanSwitch* readFolders_ = nullptr;
    ui::OrvanSelect* atOnce_ = nullptr;
    ui::OrvanCardRow* atOnceRow_ = nullptr;
    ui::OrvanSwitch* showSources_ = nullptr;
    ui::OrvanSegments* textSize_ = nullptr;
    ui::OrvanSelect* visuals_ = nullptr;
    ui::OrvanCardRow* visualsRow_ = nullptr;
    Observable::Subscription changes_;
};

}  // namespace orvan
