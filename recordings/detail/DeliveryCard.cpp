#include "recordings/detail/DeliveryCard.h"

#include <QGridLayout>
#include <QResizeEvent>

#include "recordings/detail/DeliveryCardModel.h"
#include "recordings/detail/DetailWidgets.h"
#include "ui/design/ViewKit.h"
#include "recordings/detail/StepBox.h"
#include "ui/qt/Retire.h"

namespace orvan {

using namespace detailwidgets;
using namespace ui::kit;

DeliveryCard::DeliveryCard(DeliveryCardModel& model, bool compact, const CopyTable* copy, QWidget* parent)
    : QWidget(parent), model_(model), compact_(compact), copy_(copy) {
    setObjectName("deliveryCard");
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(12, 12, 12, 12);
    grid_->setHorizontalSpacing(6);
    grid_->setVerticalSpacing(6);
    // Left-aligned, but not to the top: a layout aligned vertically keeps the height it asks for without wrapping,
    // and the boxes whose words wrap in a narrow card would be cut (the card itself is as tall as they need).
    grid_->setAlignment(Qt::AlignLeft);
    watch_ = model_.rows().observe([this] { render(); });
    render();
}

void DeliveryCard::render() {
    const std::vector<DeliveryRow>& rows = model_.rows().get();
    const bool shape = rows.size() != rows_.size();
    rows_ = rows;
    if (shape) {
        for (StepBox* box : boxes_) {
            grid_->removeWidget(box);
            ui::retire(box);
        }
        boxes_.clear();
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            std::function<void()> retry;
            if (i == deliveryRetryBox(rows_.size())) retry = [this] { model_.retryUpload(); };
            boxes_.push_back(new StepBox(rows_[i], copy_, retry, this));
        }
        columns_ = 0;
        placeBoxes();
    } else {
        for (std::size_t i = 0; i < rows_.size(); ++i) boxes_[i]->setRow(rows_[i]);
    }
}
void DeliveryCard::placeBoxes() {
    const QMargins margins = grid_->contentsMargins();
    const int inner = width() - margins.left() - margins.right();
    // Until the card has its width it is laid out for the width it asks for, as wide as its boxes side by side.
    const int columns = deliveryColumns(compact_, boxes_.size(), testAttribute(Qt::WA_Resized) ? inner : 0);
    if (columns == columns_) return;
    columns_ = columns;
    for (StepBox* box : boxes_) grid_->removeWidget(box);
    for (int c = 0; c < 4; ++c) grid_->setColumnStretch(c, c < columns ? 1 : 0);
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        grid_->addWidget(boxes_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns, Qt::AlignTop);
}

void DeliveryCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBoxes();
}

void DeliveryCard::paintEvent(QPaintEvent*) { paintCard(*this, 12); }

}  // namespace orvan
