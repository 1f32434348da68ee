#pragma once

// The delivery card of one entry, on a recording's page and in its preview: a step box for each row of its model
// (DeliveryCardModel.h), as many to a row as the card's width gives room for, drawn again when the rows change.
//
// objectNames: "deliveryCard" (its boxes: StepBox.h).

#include <QWidget>

#include <vector>

#include "base/Observable.h"
#include "recordings/detail/DetailModels.h"

class QGridLayout;

namespace orvan {

class CopyTable;
class DeliveryCardModel;
class StepBox;

// The model outlives the card.
class DeliveryCard : public QWidget {
public:
    DeliveryCard(DeliveryCardModel& model, bool compact, const CopyTable* copy, QWidget* parent = nullptr);
    const std::vector<DeliveryRow>& rows() const { return rows_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    // Puts the boxes in the grid, as many to a row as the card's width gives room for.
    void placeBoxes();

    DeliveryCardModel& model_;
    bool compact_;
    const CopyTable* copy_;
    std::vector<DeliveryRow> rows_;
    QGridLayout* grid_;
    std::vector<StepBox*> boxes_;
    int columns_ = 0;  // of the grid as the boxes were last placed
    Observable::Subscription watch_;
};

}  // namespace orvan
