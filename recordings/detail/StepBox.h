#pragma once

// One box of a delivery card: a step's icon, its name, its detail line and, on the box that offers it, "Retry
// upload". It renders the step's rules of DetailModels.h from the row it is given.
//
// objectNames: "step:<label>", "stepRetry".

#include <QWidget>

#include <functional>
#include <optional>

#include "recordings/detail/DetailModels.h"

class QHBoxLayout;

namespace orvan::ui {
class TextView;
class OrvanButton;
}  // namespace orvan::ui

namespace orvan {

class CopyTable;

class StepBox : public QWidget {
public:
    StepBox(const DeliveryRow& row, const CopyTable* copy, std::function<void()> retry, QWidget* parent = nullptr);
    void setRow(const DeliveryRow& row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const CopyTable* copy_;
    std::function<void()> retry_;
    QHBoxLayout* header_;
    QWidget* icon_ = nullptr;
    ui::TextView* label_;
    ui::TextView* detail_;
    ui::OrvanButton* retryButton_;
    std::optional<DeliveryRow> row_;
};

}  // namespace orvan
